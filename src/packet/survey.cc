// The survey reads CONTROL.DAT and HEADERS.DAT whole and MESSAGES.DAT record by record, keeping no
// record.
#include "packet/survey.h"


// Takes one member as a stream and adds what it learns to the object's fields: counts per
// conference and damage from MESSAGES.DAT, the parsed HEADERS.DAT, and the text of CONTROL.DAT.
// Nothing is cleared here, so a second pass would add to the first. A read failure ends the pass
// with the member's name before the reason.
bool Survey::visit(Member member, ByteSource& data, uint64_t size, std::string& problem) {
  const std::string name = memberName(member);
  uint8_t buffer[1 << 16];
  if (member == Member::MESSAGES) {
    if (progress_ != nullptr) progress_->start(size);
    RecordReader reader(data, size, true, [this](const Damage& d) {
      if (damage.size() < MAX_DAMAGE_SHOWN) {
        damage.push_back(d);
      } else {
        moreDamage++;
      }
    });
    uint64_t shown = 0;
    while (reader.next()) {
      ConferenceCount& count = conferences[headerConference(reader.header())];
      count.messages++;
      count.bytes += reader.length();
      records++;
      recordBytes += reader.length();
      // position() is a running total and advance() takes the step: positions 384 and then 896
      // report 384 and 512.
      if (progress_ != nullptr) progress_->advance(reader.position() - shown);
      shown = reader.position();
    }
    if (progress_ != nullptr) progress_->finish();
    if (reader.failed()) problem = name + ": " + reader.problem();
    return !reader.failed();
  }
  for (;;) {
    const ptrdiff_t n = data.read(buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      problem = name + ": " + data.problem();
      return false;
    }
    const std::string_view piece(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    if (member == Member::HEADERS) {
      headers.feed(piece);
    } else if (control.size() + piece.size() > MAX_CONTROL_SIZE) {
      problem = name + " is larger than " + std::to_string(MAX_CONTROL_SIZE >> 20) + " MiB";
      return false;
    } else {
      control.append(piece);
    }
  }
  // Called only after the last piece has been fed.
  if (member == Member::HEADERS) headers.finish();
  return true;
}
