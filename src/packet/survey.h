// The first pass over a packet: CONTROL.DAT, the marks of HEADERS.DAT, and how many messages of each
// conference MESSAGES.DAT holds, with the parts of it that hold no whole record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "packet/charset.h"
#include "packet/messages.h"
#include "packet/packet.h"

// Damaged parts of MESSAGES.DAT kept to be reported one by one; those after them are counted.
constexpr size_t MAX_DAMAGE_SHOWN = 20;

struct ConferenceCount {
  size_t messages = 0;
  uint64_t bytes = 0;  // of their records
};

// What the survey tells of its way through MESSAGES.DAT, for a progress display.
class SurveyProgress {
 public:
  virtual ~SurveyProgress() = default;
  virtual void start(uint64_t total) = 0;
  virtual void advance(uint64_t bytes) = 0;
  virtual void finish() = 0;
};

class Survey : public MemberVisitor {
 public:
  // `progress`, when given, is told of the pass over MESSAGES.DAT. Without `countMessages` the pass
  // reads CONTROL.DAT and HEADERS.DAT alone, for a reader that goes through MESSAGES.DAT itself.
  explicit Survey(SurveyProgress* progress = nullptr, bool countMessages = true)
      : progress_(progress), countMessages_(countMessages) {}

  bool wants(Member member) const override { return countMessages_ || member != Member::MESSAGES; }
  bool visit(Member member, ByteSource& data, uint64_t size, std::string& problem) override;

  std::string control;  // CONTROL.DAT
  HeadersDat headers;
  std::map<uint16_t, ConferenceCount> conferences;
  std::vector<Damage> damage;  // the first MAX_DAMAGE_SHOWN damaged parts of MESSAGES.DAT
  size_t moreDamage = 0;       // and how many more there are
  size_t records = 0;          // of MESSAGES.DAT
  uint64_t recordBytes = 0;

 private:
  SurveyProgress* progress_;
  bool countMessages_;
};
