// Worker threads over the files of a search, and the hand-over in file order.
#include "runner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/dospath.h"
#include "search/engine.h"
#include "viewer/matchlist.h"

namespace {

// How many files the workers may finish ahead of the one being handed over, per worker.
constexpr size_t AHEAD_PER_JOB = 4;

struct Collector {
  const BaseSearch* search;
  ConferenceResult* result;
};

bool collect(void* context, const ScanMatch& match) {
  const Collector& c = *static_cast<const Collector*>(context);
  ConferenceResult& result = *c.result;
  const FilterResult filtered = filterHeader(c.search->filter, match.header);
  if (filtered == FILTER_UNDATED) result.undated++;
  if (filtered != FILTER_PASS) return true;
  result.matches++;
  result.lastOffset = match.offset;
  if (c.search->keepOffsets) result.offsets.push_back(match.offset);
  if (c.search->firstOnly) return false;
  result.cut = result.matches >= MAX_MATCHES;
  return !result.cut;
}

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;       // the next file for a worker
  size_t delivered = 0;  // the files handed over
  std::vector<ConferenceResult> results;
  std::vector<bool> done;
};

void work(const BaseSearch& search, Shared& shared, size_t ahead) {
  const std::vector<Conference>& files = *search.conferences;
  for (;;) {
    size_t index;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] { return shared.next >= files.size() || shared.next < shared.delivered + ahead; });
      if (shared.next >= files.size()) return;
      index = shared.next++;
    }
    ConferenceResult result;
    const Conference& file = files[index];
    result.fd = file.fd >= 0 ? file.fd : openDosPath(file.path.c_str());
    if (result.fd >= 0) {
      Collector collector{&search, &result};
      scanMessageFile(result.fd, *search.expression, collect, nullptr, &collector);
      if (search.index && result.matches > 0) buildConferenceIndex(result.fd, &result.index);
      if (search.thread && result.matches > 0) {
        MatchThreads threads(result.index);
        for (const int64_t offset : result.offsets) threads.add(offset);
        result.offsets.clear();
        threads.visit([&](int64_t offset) { result.offsets.push_back(offset); });
        result.matches = static_cast<int64_t>(result.offsets.size());
      }
    }
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.results[index] = std::move(result);
      shared.done[index] = true;
    }
    shared.changed.notify_all();
  }
}

}  // namespace

void runBaseSearch(const BaseSearch& search, const std::function<void(size_t, ConferenceResult&)>& deliver) {
  const size_t count = search.conferences->size();
  Shared shared;
  shared.results.resize(count);
  shared.done.resize(count);
  const size_t jobs = std::min(static_cast<size_t>(search.jobs), count);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < jobs; i++) workers.emplace_back(work, std::cref(search), std::ref(shared), AHEAD_PER_JOB * jobs);
  for (size_t i = 0; i < count; i++) {
    ConferenceResult result;
    {
      std::unique_lock<std::mutex> lock(shared.mutex);
      shared.changed.wait(lock, [&] { return shared.done[i]; });
      result = std::move(shared.results[i]);
    }
    deliver(i, result);
    {
      std::lock_guard<std::mutex> lock(shared.mutex);
      shared.delivered = i + 1;
    }
    shared.changed.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
}
