// Running arj: found on PATH, started with fork and exec in the private directory, waited for.
#include "arj.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files.h"
#include "packet.h"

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

}  // namespace

PrivateDirectory::~PrivateDirectory() {
  if (!path_.empty()) removeTree(path_);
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
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/maildig-import-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    problem = systemProblem("a private directory to unpack the ARJ archive in");
    return false;
  }
  path_ = pattern;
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

bool unpackArj(const std::string& archive, const PrivateDirectory& directory, std::string& problem) {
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
  const pid_t pid = fork();
  if (pid < 0) {
    problem = systemProblem("starting arj");
    return false;
  }
  if (pid == 0) {
    const rlimit largest{MAX_MESSAGES_SIZE, MAX_MESSAGES_SIZE};
    const int null = open("/dev/null", O_RDWR);
    if (chdir(out.c_str()) != 0 || null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
        dup2(null, STDERR_FILENO) < 0 || setrlimit(RLIMIT_FSIZE, &largest) != 0 ||
        sigprocmask(SIG_SETMASK, &directory.callerMask(), nullptr) != 0) {
      _exit(127);
    }
    execv(arj.c_str(), const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      problem = systemProblem("waiting for arj");
      return false;
    }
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
