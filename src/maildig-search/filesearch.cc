// Expanding the FILE operands, and the workers that search them with their results held in order.
#include "filesearch.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

#include "conferences.h"
#include "packet/arj.h"
#include "packet/files.h"
#include "packet/packet.h"
#include "packetsearch.h"
#include "runner.h"

namespace {

// What a worker holds of its results before it waits for its file's turn.
constexpr size_t MOST_HELD = 4 << 20;
// How many files the workers may take ahead of the one being written, per worker.
constexpr size_t AHEAD_PER_JOB = 2;

void addPackets(const std::string& directory, std::vector<FileTarget>& targets) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = directory + (directory.ends_with('/') ? "" : "/") + name;
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode)) continue;
    const PacketForm form = packetFormOf(path);
    if (form == PacketForm::COMPRESSED) continue;
    if (form != PacketForm::NONE) targets.push_back({path, true, true});
    else if (S_ISDIR(status.st_mode)) addPackets(path, targets);
  }
}

// The results of one file on their way out.
struct Slot {
  std::string held;                                      // text not yet written
  std::vector<std::pair<size_t, std::string>> problems;  // and the problems, each after that much of it
  bool begun = false;                                    // some of its text was written
  bool done = false;
  OutputTotals totals;
};

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Slot> slots;
  size_t next = 0;         // the next file for a worker
  size_t writing = 0;      // the file whose results go out as they come
  bool separated = false;  // -p: a blank line between two messages, whichever files they are of
  bool anyText = false;    // some text was written
};

void writeText(Shared& shared, Slot& slot, std::string_view text) {
  if (text.empty()) return;
  // A file's output parts its own printed messages; the blank line before the first of a file after
  // others is written here.
  if (!slot.begun && shared.separated && shared.anyText) fputc('\n', stdout);
  fwrite(text.data(), 1, text.size(), stdout);
  slot.begun = shared.anyText = true;
}

// Writes out what the slot holds; under the lock.
void release(Shared& shared, Slot& slot) {
  size_t at = 0;
  for (const auto& [before, line] : slot.problems) {
    writeText(shared, slot, std::string_view(slot.held).substr(at, before - at));
    at = before;
    fflush(stdout);
    fprintf(stderr, "maildig-search: %s\n", line.c_str());
  }
  writeText(shared, slot, std::string_view(slot.held).substr(at));
  slot.held = std::string();
  slot.problems.clear();
}

class SlotSink final : public TextSink {
 public:
  SlotSink(Shared& shared, size_t index) : shared_(shared), index_(index) {}

  void write(std::string& text) override {
    std::unique_lock<std::mutex> lock(shared_.mutex);
    Slot& slot = shared_.slots[index_];
    slot.held += text;
    text.clear();
    if (shared_.writing == index_) {
      release(shared_, slot);
      return;
    }
    if (slot.held.size() < MOST_HELD) return;
    shared_.changed.wait(lock, [&] { return shared_.writing == index_; });
    release(shared_, slot);
  }

  void problem(const std::string& line) override {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    Slot& slot = shared_.slots[index_];
    slot.problems.emplace_back(slot.held.size(), line);
    if (shared_.writing == index_) release(shared_, slot);
  }

 private:
  Shared& shared_;
  size_t index_;
};

void searchTarget(const FileTarget& target, const FileSearch& search, PacketSearcher& packets, TextSink& sink,
                  OutputTotals& totals) {
  const Options& options = *search.options;
  if (target.packet) {
    std::string problem;
    const PacketQuery query{search.options, search.expression, search.filter};
    const PacketOutcome outcome = packets.search(target.path, query, search.highlight, sink, totals, problem);
    if (outcome == PacketOutcome::SEARCHED || (outcome == PacketOutcome::NO_PACKET && target.found)) return;
    sink.problem(target.path + ": " + problem);
    totals.failed = true;
    return;
  }
  // A message file has no board and no conference to be chosen by.
  if (!options.boards.empty() || !options.conferences.empty()) return;
  std::string error;
  const int fd = openMessageFile(target.path, &error);
  if (fd < 0) {
    sink.problem(target.path + ": " + error);
    totals.failed = true;
    return;
  }
  const std::vector<Conference> files{{std::nullopt, target.path, fd}};
  const BaseSearch base = baseSearchOf(options, &files, search.expression, search.filter, 1);
  Output output(options, files, search.highlight, search.namesFiles, sink);
  runBaseSearch(base, output);
  totals.total += output.totals().total;
  totals.undated += output.totals().undated;
}

void work(Shared& shared, const std::vector<FileTarget>& targets, const FileSearch& search, size_t ahead) {
  PacketSearcher packets;
  for (;;) {
    size_t index;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] { return shared.next >= targets.size() || shared.next < shared.writing + ahead; });
      if (shared.next >= targets.size()) return;
      index = shared.next++;
    }
    SlotSink sink(shared, index);
    OutputTotals totals;
    searchTarget(targets[index], search, packets, sink, totals);
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.slots[index].totals = totals;
      shared.slots[index].done = true;
    }
    shared.changed.notify_all();
  }
}

// While packets are searched, the ending signals wait in every thread but this one's, which removes
// every private directory of arj's before it ends the program as the signal would have.
void waitForEnding(sigset_t set) {
  int number = 0;
  if (sigwait(&set, &number) != 0) return;
  endUnpacking();
  signal(number, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(number);
  _exit(128 + number);
}

}  // namespace

std::vector<FileTarget> expandOperands(const std::vector<std::string>& operands) {
  std::vector<FileTarget> targets;
  for (const std::string& operand : operands) {
    // Found as a message file is, so that a packet named in DOS's way is read as a packet.
    const std::string onDisk = dosPathOnDisk(".", operand);
    const PacketForm form = packetFormOf(onDisk);
    struct stat status;
    if (form == PacketForm::NONE && stat(onDisk.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      addPackets(onDisk, targets);
    } else {
      targets.push_back({form == PacketForm::NONE ? operand : onDisk, form != PacketForm::NONE, false});
    }
  }
  return targets;
}

OutputTotals searchFiles(const std::vector<FileTarget>& targets, const FileSearch& search) {
  Shared shared;
  shared.slots.resize(targets.size());
  shared.separated = search.options->output == OUTPUT_PRINT;
  const size_t jobs = std::min<size_t>(static_cast<size_t>(std::max(1, search.jobs)), std::max<size_t>(1, targets.size()));
  const size_t ahead = AHEAD_PER_JOB * jobs;
  const bool packets = std::any_of(targets.begin(), targets.end(), [](const FileTarget& t) { return t.packet; });
  sigset_t ending = stoppingSignals(), before;
  if (packets && pthread_sigmask(SIG_BLOCK, &ending, &before) == 0) std::thread(waitForEnding, ending).detach();
  std::vector<std::thread> workers;
  for (size_t j = 0; j < jobs; j++) workers.emplace_back(work, std::ref(shared), std::cref(targets), std::cref(search), ahead);
  OutputTotals totals;
  for (size_t i = 0; i < targets.size(); i++) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    shared.writing = i;
    release(shared, shared.slots[i]);
    shared.changed.notify_all();
    shared.changed.wait(lock, [&] { return shared.slots[i].done; });
    release(shared, shared.slots[i]);
    const OutputTotals& mine = shared.slots[i].totals;
    totals.total += mine.total;
    totals.undated += mine.undated;
    totals.failed = totals.failed || mine.failed;
  }
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.writing = targets.size();
  }
  shared.changed.notify_all();
  for (std::thread& worker : workers) worker.join();
  if (packets) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return totals;
}
