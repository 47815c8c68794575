// The outputs of a search, match by match and conference by conference.
#include "output.h"

#include <cstdio>

#include "json.h"
#include "listing.h"
#include "mbox.h"
#include "qwk/cp437text.h"

void StandardSink::write(std::string& text) {
  fwrite(text.data(), 1, text.size(), stdout);
  // Output hands over the same buffer each time, so text left in it would be written again with
  // the next match.
  text.clear();
}

void StandardSink::problem(const std::string& line) {
  // Standard output is buffered, so it is flushed first to keep the problem after the results that
  // came before it.
  fflush(stdout);
  fprintf(stderr, "maildig-search: %s\n", line.c_str());
}

// Gives "path (board, name)". The conference must have a description, as both names are read from
// it unchecked.
std::string placeOf(const Conference& c) {
  std::string text;
  appendUtf8(text, c.path);
  text += " (";
  appendUtf8(text, c.description->boardName);
  text += ", ";
  appendUtf8(text, c.description->name);
  return text + ")";
}

Output::Output(const Options& options, const std::vector<Conference>& conferences, const Expression* highlight,
               bool namesFiles, TextSink& sink)
    : options_(options), conferences_(conferences), highlight_(highlight), namesFiles_(namesFiles), sink_(sink),
      header_(std::make_unique<MessageHeader>()), recordText_(std::make_unique<uint8_t[]>(MESSAGE_TEXT_SIZE)) {}

// The record refers to the bytes in header_ and holds no copy, which is why show can build it
// before it reads the header.
MatchRecord Output::recordOf(const Conference& c, int64_t offset) const {
  MatchRecord record{c.description ? &*c.description : nullptr, c.path, offset, header_->bytes, nullptr, nullptr};
  record.packet = c.packet;
  record.fileNamed = namesFiles_ && !c.description;
  return record;
}

void Output::match(size_t index, const ConferenceResult& result, int64_t offset) {
  const Conference& c = conferences_[index];
  // The exports' ids need the text too, for its kludges.
  const bool exported = options_.output == OUTPUT_MBOX || options_.output == OUTPUT_JSON;
  // Made at a conference's first match and kept until end() drops it, so a conference without
  // matches costs no index of ids.
  if (exported && !links_) {
    const IdPlace place = c.description ? idPlaceOf(*c.description) : idPlaceOfFile(result.fd, c.path);
    links_.emplace(result.fd, result.index, place);
  }
  show(index, result.fd, offset, offset);
}

void Output::show(size_t index, int fd, int64_t readAt, int64_t offset) {
  const Conference& c = conferences_[index];
  const bool exported = options_.output == OUTPUT_MBOX || options_.output == OUTPUT_JSON;
  const bool withText = options_.output == OUTPUT_PRINT || exported;
  MatchRecord record = recordOf(c, offset);
  uint8_t(&text)[MESSAGE_TEXT_SIZE] = *reinterpret_cast<uint8_t(*)[MESSAGE_TEXT_SIZE]>(recordText_.get());
  if (withText) {
    readRecord(fd, readAt, *header_, text);
    record.text = text;
  } else {
    readHeader(fd, readAt, *header_);  // the outputs that show no text need only the header
  }
  // Declared outside the block because the record points to it until the line or message has been
  // appended.
  MessageLinks messageLinks;
  if (links_) {
    // links_ is set only for the exports, so the text has been read by now. The lookup goes by the
    // place in fd, not by the offset shown.
    messageLinks = links_->linksOf(readAt, header_->bytes, text);
    record.links = &messageLinks;
  }
  if (options_.output == OUTPUT_LIST) appendListLine(text_, record);
  if (options_.output == OUTPUT_JSON) appendJson(text_, record, {options_.jsonText, options_.kludges});
  if (options_.output == OUTPUT_MBOX) appendMbox(text_, record);
  if (options_.output == OUTPUT_PRINT) {
    // The blank line goes before each printed message but the first, across conferences too, so
    // none trails the last.
    if (anyPrinted_) text_ += '\n';
    appendPrinted(text_, record, highlight_, options_.kludges);
  }
  anyPrinted_ = true;
  flush();
}

void Output::end(size_t index, const ConferenceResult& result) {
  // Dropped before the check for failure, since the ids belong to this conference's file and the
  // next match must build its own.
  links_.reset();
  const Conference& c = conferences_[index];
  if (result.fd < 0) {
    flush();
    sink_.problem(placeOf(c) + ": " + result.problem);
    totals_.failed = true;
    return;
  }
  totals_.undated += result.undated;
  endOf(index, result.matches);
}

void Output::endOf(size_t index, int64_t matches) {
  const Conference& c = conferences_[index];
  totals_.total += matches;
  const MatchRecord record = recordOf(c, 0);
  if (options_.output == OUTPUT_COUNT) {
    appendPlace(text_, record);
    text_ += std::to_string(matches) + '\n';
  }
  if (options_.output == OUTPUT_FILES && matches > 0) {
    if (c.description) {
      appendPlace(text_, record);
      // The place ends in a separator, which a count line needs before its number: "b.qwk, tab,
      // Harbour, tab, 2". Here nothing follows, so the last tab becomes the line feed.
      text_.back() = '\n';
    } else {
      text_ += c.path + '\n';
    }
  }
  flush();
}
