// The writing out of a search's results in the output the options choose: each match as it is handed
// on, and each conference's end (its count, or its line with -l), into text for a sink, so that the
// results of a packet searched beside others may wait for their turn.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conferences.h"
#include "matchrecord.h"
#include "options.h"
#include "runner.h"
#include "search/expression.h"
#include "search/record.h"
#include "threads.h"

// Where the text goes.
class TextSink {
 public:
  // Takes the text of the output, which it leaves empty.
  virtual void write(std::string& text) = 0;
  // A line for standard error, "maildig-search: " and the line feed left out, after the text so far.
  virtual void problem(const std::string& line) = 0;

 protected:
  ~TextSink() = default;
};

// Standard output and standard error, at once.
class StandardSink final : public TextSink {
 public:
  void write(std::string& text) override;
  void problem(const std::string& line) override;
};

struct OutputTotals {
  int64_t total = 0;    // matches
  int64_t undated = 0;  // messages a date filter passed over for a date that does not parse
  bool failed = false;  // a conference or FILE could not be searched
};

class Output final : public SearchPrinter {
 public:
  // `highlight` is the expression whose matches are coloured, or nullptr; with `namesFiles`, a FILE is
  // named on each line, as one among several.
  Output(const Options& options, const std::vector<Conference>& conferences, const Expression* highlight,
         bool namesFiles, TextSink& sink);

  void match(size_t index, const ConferenceResult& result, int64_t offset) override;
  void end(size_t index, const ConferenceResult& result) override;

  // A match of conference `index` whose record `fd` holds at `readAt`, shown at `offset`: a packet's
  // record, read from the piece of MESSAGES.DAT that holds it.
  void show(size_t index, int fd, int64_t readAt, int64_t offset);
  // The end of conference `index` of a packet, with its matches.
  void endOf(size_t index, int64_t matches);

  const OutputTotals& totals() const { return totals_; }
  OutputTotals& totals() { return totals_; }

 private:
  MatchRecord recordOf(const Conference& c, int64_t offset) const;
  void flush() { sink_.write(text_); }

  const Options& options_;
  const std::vector<Conference>& conferences_;
  const Expression* highlight_;
  bool namesFiles_;
  TextSink& sink_;
  std::unique_ptr<MessageHeader> header_;  // the record being written out
  std::unique_ptr<uint8_t[]> recordText_;
  std::optional<ConferenceLinks> links_;  // the exports' ids, for the file being written out
  std::string text_;
  bool anyPrinted_ = false;
  OutputTotals totals_;
};

// A conference of the base as the messages on standard error name it: its path, then its board and its
// name.
std::string placeOf(const Conference& c);
