// Running arj: found on PATH, started with fork and exec in the private directory, waited for within a
// time limit, and stopped when the import is.
#include "packet/arj.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "packet/files.h"
#include "packet/packet.h"

namespace {

// Where arj runs and writes; the archive is reached through a link beside it, with an extension arj
// accepts, since arj adds ".arj" to a name without one.
constexpr const char* OUT_DIRECTORY = "/out";
constexpr const char* IN_LINK = "/in.arj";

const char* exitMeaning(int status) {
  switch (status) {
    case 2: return "a fatal error";
    case 3: return "a CRC error";
    case 5: return "disk full or a write error";
    case 6: return "the archive cannot be opened";
    case 8: return "not enough memory";
    case 9: return "not an ARJ archive";
    default: return "an error";
  }
}

// How long one wait for arj's end lasts at most: SIGCHLD ends it at once; the slice bounds it in a
// process where another thread, with SIGCHLD not blocked, takes the signal instead.
constexpr std::chrono::milliseconds WAIT_SLICE{100};

enum class Waited { EXITED, TIMED_OUT, SIGNALLED, FAILED };

// Waits for arj until it ends (`status` then says how), until `limit` has passed, or until one of
// `stopping` comes (its number then in `stoppedBy`). SIGCHLD and `stopping` must be blocked.
Waited waitForArj(pid_t pid, const sigset_t& stopping, std::chrono::seconds limit, int& status, int& stoppedBy) {
  sigset_t wake = stopping;
  sigaddset(&wake, SIGCHLD);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return Waited::EXITED;
    if (ended < 0 && errno != EINTR) return Waited::FAILED;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return Waited::TIMED_OUT;
    const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::min<std::chrono::steady_clock::duration>(left, WAIT_SLICE));
    const timespec wait{static_cast<time_t>(slice.count() / 1000000000), static_cast<long>(slice.count() % 1000000000)};
    siginfo_t info;
    const int got = sigtimedwait(&wake, &info, &wait);
    if (got > 0 && got != SIGCHLD) {
      stoppedBy = got;
      return Waited::SIGNALLED;
    }
  }
}

// Ends arj and whatever it started, at once: what they wrote goes with the private directory.
void stopArj(pid_t pid) {
  if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The private directories and the arj process groups of every thread, for endUnpacking.
struct Unpacking {
  std::mutex mutex;
  std::set<std::string> directories;
  std::set<pid_t> groups;
};

Unpacking& unpacking() {
  static Unpacking every;
  return every;
}

}  // namespace

sigset_t stoppingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action;
    if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN) sigaddset(&set, number);
  }
  return set;
}

void endUnpacking() {
  Unpacking& u = unpacking();
  // Held until the process ends: no directory is made or arj started after.
  u.mutex.lock();
  for (const pid_t group : u.groups) kill(-group, SIGKILL);
  for (const std::string& directory : u.directories) removeTree(directory);
}

PrivateDirectory::~PrivateDirectory() {
  if (!path_.empty()) {
    std::lock_guard<std::mutex> lock(unpacking().mutex);
    removeTree(path_);
    unpacking().directories.erase(path_);
  }
  if (masked_) sigprocmask(SIG_SETMASK, &callerMask_, nullptr);
}

bool PrivateDirectory::create(std::string& problem) {
  sigset_t waiting;
  sigemptyset(&waiting);
  sigaddset(&waiting, SIGINT);
  sigaddset(&waiting, SIGTERM);
  sigaddset(&waiting, SIGHUP);
  masked_ = sigprocmask(SIG_BLOCK, &waiting, &callerMask_) == 0;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + program_invocation_short_name +
                        "-XXXXXX";
  std::lock_guard<std::mutex> lock(unpacking().mutex);
  if (mkdtemp(pattern.data()) == nullptr) {
    problem = systemProblem("a private directory to unpack the ARJ archive in");
    return false;
  }
  path_ = pattern;
  unpacking().directories.insert(path_);
  return true;
}

std::string findArj() {
  const char* path = getenv("PATH");
  std::string directories = path != nullptr ? path : "/bin:/usr/bin";
  for (size_t at = 0; at <= directories.size();) {
    size_t end = directories.find(':', at);
    if (end == std::string::npos) end = directories.size();
    const std::string directory = end == at ? "." : directories.substr(at, end - at);
    const std::string candidate = directory + "/arj";
    struct stat status;
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    at = end + 1;
  }
  return {};
}

std::chrono::seconds arjTimeLimit(uint64_t bytes) {
  constexpr uint64_t MIB = uint64_t{1} << 20;
  return std::chrono::seconds(30 + static_cast<std::chrono::seconds::rep>(bytes / MIB));
}

bool unpackArj(const std::string& archive, const PrivateDirectory& directory, std::chrono::seconds limit,
               std::string& problem) {
  const std::string arj = findArj();
  if (arj.empty()) {
    problem = "an ARJ archive, and arj, the program that unpacks it, is not installed (Debian package arj)";
    return false;
  }
  char real[PATH_MAX];
  const std::string out = directory.path() + OUT_DIRECTORY, link = directory.path() + IN_LINK;
  if (realpath(archive.c_str(), real) == nullptr || mkdir(out.c_str(), 0700) != 0 ||
      symlink(real, link.c_str()) != 0) {
    problem = systemProblem("preparing to unpack the ARJ archive");
    return false;
  }
  // e: every member into the current directory by its name alone; -jo: a later member of a name already
  // unpacked under a name of its own, so that the first of each name counts, as in other archives;
  // -+: no switches from ARJ_SW; -y: no questions; -i: no progress display.
  const char* argv[] = {"arj", "e", "-jo", "-+", "-y", "-i", "../in.arj", nullptr};
  sigset_t childEnds, before;
  sigemptyset(&childEnds);
  sigaddset(&childEnds, SIGCHLD);
  const sigset_t stopping = stoppingSignals();
  // A caller that ignores SIGCHLD (or asks for SA_NOCLDWAIT) has its children reaped for it, and arj's
  // status would be lost: the default holds while arj runs, and the caller's is given back after.
  struct sigaction childDefault {}, callerChild {};
  childDefault.sa_handler = SIG_DFL;
  sigemptyset(&childDefault.sa_mask);
  if (sigprocmask(SIG_BLOCK, &childEnds, &before) != 0) {
    problem = systemProblem("starting arj");
    return false;
  }
  if (sigaction(SIGCHLD, &childDefault, &callerChild) != 0) {
    problem = systemProblem("starting arj");
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    problem = systemProblem("starting arj");
    sigaction(SIGCHLD, &callerChild, nullptr);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return false;
  }
  if (pid == 0) {
    const rlimit largest{MAX_MESSAGES_SIZE, MAX_MESSAGES_SIZE};
    const int null = open("/dev/null", O_RDWR);
    if (setpgid(0, 0) != 0 || chdir(out.c_str()) != 0 || null < 0 || dup2(null, STDIN_FILENO) < 0 ||
        dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0 || setrlimit(RLIMIT_FSIZE, &largest) != 0 ||
        sigprocmask(SIG_SETMASK, &directory.callerMask(), nullptr) != 0) {
      _exit(127);
    }
    execv(arj.c_str(), const_cast<char* const*>(argv));
    _exit(127);
  }
  // Here too, so that the group exists before it may be stopped; the child may have got there first.
  setpgid(pid, pid);
  {
    std::lock_guard<std::mutex> lock(unpacking().mutex);
    unpacking().groups.insert(pid);
  }
  int status = 0, stoppedBy = 0;
  const Waited waited = waitForArj(pid, stopping, limit, status, stoppedBy);
  if (waited == Waited::FAILED) problem = systemProblem("waiting for arj");
  if (waited != Waited::EXITED) stopArj(pid);
  {
    std::lock_guard<std::mutex> lock(unpacking().mutex);
    unpacking().groups.erase(pid);
  }
  sigaction(SIGCHLD, &callerChild, nullptr);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  switch (waited) {
    case Waited::EXITED:
      break;
    case Waited::TIMED_OUT:
      problem = "arj did not finish unpacking the ARJ archive in " + std::to_string(limit.count()) +
                (limit.count() == 1 ? " second" : " seconds") + "; it was stopped";
      return false;
    case Waited::SIGNALLED:
      // Blocked still: it ends the process once the private directory is gone, or is taken by the thread
      // that waits for it in a process of several.
      kill(getpid(), stoppedBy);
      problem = "unpacking the ARJ archive was interrupted";
      return false;
    case Waited::FAILED:
      return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
    problem = "arj could not unpack the ARJ archive: a member is larger than " +
              std::to_string(MAX_MESSAGES_SIZE >> 20) + " MiB";
  } else if (WIFEXITED(status)) {
    problem = "arj could not unpack the ARJ archive (exit status " + std::to_string(WEXITSTATUS(status)) + ": " +
              exitMeaning(WEXITSTATUS(status)) + ")";
  } else {
    problem = "arj could not unpack the ARJ archive: it was ended by signal " + std::to_string(WTERMSIG(status));
  }
  return false;
}
