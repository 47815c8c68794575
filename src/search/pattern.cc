// Writing a term as the library's patterns: a small reader of the extended syntax that writes every
// character as the set of bytes it matches, in the raw text and in the text with its line ends swapped.
#include "search/pattern.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <string_view>

#include "base/cp437.h"
#include "qwk/cp437text.h"

namespace {

using ByteSet = std::bitset<256>;

// The largest count of a repeat: the library refuses larger ones, and no text holds that many of
// anything within one message.
constexpr int MAX_REPEAT = 32767;
// Repeats of repeats of one piece, each a group around it: the library's time to compile grows fast
// with their depth.
constexpr int MAX_NESTED_REPEATS = 3;

ByteSet range(int first, int last) {
  ByteSet set;
  for (int c = first; c <= last; c++) set.set(static_cast<size_t>(c));
  return set;
}

// The bytes a text can hold: a text ends at its first NUL.
ByteSet anyByte() { return range(1, 255); }

ByteSet wordBytes() {
  ByteSet set;
  for (int c = 1; c < 256; c++) set[static_cast<size_t>(c)] = CP437_WORD[c];
  return set;
}

ByteSet digits() { return range('0', '9'); }

ByteSet capitals() {
  ByteSet set = range('A', 'Z');
  for (const int c : {0x80, 0x8E, 0x8F, 0x90, 0x92, 0x99, 0x9A, 0xA5, 0xE2, 0xE4, 0xE8, 0xE9, 0xEA})
    set.set(static_cast<size_t>(c));
  return set;
}

ByteSet spaces() {
  ByteSet set = range(0x09, 0x0D);
  set.set(' ');
  set.set(LINE_END);
  set.set(0xFF);  // the no-break space
  return set;
}

ByteSet letters() { return wordBytes() & ~digits() & ~ByteSet().set('_'); }

bool namedSet(std::string_view name, ByteSet* set) {
  if (name == "alpha") *set = letters();
  else if (name == "digit") *set = digits();
  else if (name == "alnum") *set = letters() | digits();
  else if (name == "upper") *set = capitals();
  else if (name == "lower") *set = letters() & ~capitals();
  else if (name == "space") *set = spaces();
  else if (name == "blank") *set = ByteSet().set(' ').set('\t');
  else if (name == "punct") *set = range('!', '/') | range(':', '@') | range('[', '`') | range('{', '~');
  else if (name == "cntrl") *set = range(1, 0x1F) | ByteSet().set(0x7F);
  else if (name == "graph") *set = (range('!', '~') | range(0x80, 0xFE)) & ~ByteSet().set(LINE_END);
  else if (name == "print") *set = ((range('!', '~') | range(0x80, 0xFE)) & ~ByteSet().set(LINE_END)) | ByteSet().set(' ').set(0xFF);
  else if (name == "xdigit") *set = digits() | range('A', 'F') | range('a', 'f');
  else return false;
  return true;
}

// Every byte of the same letter in another case.
ByteSet withOtherCases(const ByteSet& set) {
  ByteSet folded;
  for (int c = 1; c < 256; c++)
    if (set[static_cast<size_t>(c)]) folded.set(foldCp437(static_cast<uint8_t>(c)));
  ByteSet all = set;
  for (int c = 1; c < 256; c++)
    if (folded[foldCp437(static_cast<uint8_t>(c))]) all.set(static_cast<size_t>(c));
  return all;
}

ByteSet swapped(const ByteSet& set) {
  ByteSet out;
  for (int c = 0; c < 256; c++)
    if (set[static_cast<size_t>(c)]) out.set(swapLineEnd(static_cast<uint8_t>(c)));
  return out;
}

void appendByte(std::string& out, int c) {
  char hex[8];
  snprintf(hex, sizeof hex, "\\x%02x", c);
  out += hex;
}

// A set as the library reads it: one byte, or a class of runs of bytes. No text holds a NUL, so the
// empty set, which nothing may match, is written as one.
std::string setText(const ByteSet& set) {
  if (set.none()) return "\\x00";
  if (set.count() == 1) {
    for (int c = 0; c < 256; c++)
      if (set[static_cast<size_t>(c)]) {
        std::string out;
        appendByte(out, c);
        return out;
      }
  }
  std::string out = "[";
  for (int c = 0; c < 256; c++) {
    if (!set[static_cast<size_t>(c)]) continue;
    int last = c;
    while (last + 1 < 256 && set[static_cast<size_t>(last + 1)]) last++;
    appendByte(out, c);
    if (last > c) {
      out += '-';
      appendByte(out, last);
    }
    c = last;
  }
  return out + "]";
}

// The glyph of a byte as the user typed it, for the error texts.
std::string shown(uint8_t c) {
  std::string out;
  appendUtf8(out, std::string_view(reinterpret_cast<const char*>(&c), 1));
  return out;
}

class Writer {
 public:
  Writer(const uint8_t* term, size_t length, const TermRules& rules, bool swap)
      : p_(term), n_(length), rules_(rules), swap_(swap) {}

  bool write(TermPattern* pattern, std::string* error) {
    if (!rules_.regex) {
      for (i_ = 0; i_ < n_; i_++) emitSet(ByteSet().set(p_[i_]));
    } else if (!alternation(0)) {
      *error = error_;
      return false;
    } else if (i_ < n_) {
      *error = "a ) without its (";
      return false;
    }
    pattern->spans = exact_;
    if (rules_.wholeWord) {
      // Not preceded or followed by a byte of a word; the bytes of a word are the same after the swap. A
      // line's start or end is a word's too, and the library takes an anchor only at a pattern's ends.
      const bool leading = leadingCaret_ && !alternated_, trailing = lastWasDollar_ && !alternated_;
      if (anchors_ > leading + trailing) {
        *error = "with -w, ^ and $ are taken only at the start and the end of a term";
        return false;
      }
      const std::string other = setText(anyByte() & ~wordBytes());
      const std::string before = leading ? "" : "(?:\\A|" + other + ")", after = trailing ? "" : "(?:" + other + "|\\z)";
      if (rules_.regex) pattern->spans = before + "(" + exact_ + ")" + after;
      exact_ = before + "(?:" + exact_ + ")" + after;
    }
    pattern->exact = exact_;
    pattern->prefilter = prefilter_;
    pattern->anchored = anchors_ > 0;
    pattern->literal = rules_.regex ? (alternated_ || stackedRepeats_ ? std::string() : best_)
                                    : std::string(reinterpret_cast<const char*>(p_), n_);
    return true;
  }

 private:
  bool fail(const std::string& text) {
    error_ = text;
    return false;
  }

  void emit(const char* text) {
    exact_ += text;
    prefilter_ += text;
    afterLineEnd_ = false;
    dollarAt_ = std::string::npos;
  }

  void emitSet(ByteSet set) {
    if (rules_.ignoreCase) set = withOtherCases(set);
    // A "$" right before a line end says no more than the line end: the library takes no anchor inside
    // a pattern.
    const bool lineEnd = set == ByteSet().set(LINE_END);
    if (lineEnd && dollarAt_ != std::string::npos && dollarAt_ + 1 == exact_.size()) {
      exact_.pop_back();
      anchors_--;
    }
    dollarAt_ = std::string::npos;
    afterLineEnd_ = lineEnd;
    exact_ += setText(swap_ ? swapped(set) : set);
    prefilter_ += setText(set);
  }

  bool alternation(int depth) {
    if (!sequence(depth)) return false;
    while (i_ < n_ && p_[i_] == '|') {
      if (depth == 0) alternated_ = true;
      i_++;
      emit("|");
      if (!sequence(depth)) return false;
    }
    return true;
  }

  // The literal bytes that every match holds in a row, at the term's own level (not in a group): a run
  // of single characters, each at most once unless a repeat requires it.
  void commitPending() {
    if (pending_ >= 0) run_ += static_cast<char>(pending_);
    pending_ = -1;
  }
  void endRun() {
    commitPending();
    if (run_.size() > best_.size()) best_ = run_;
    run_.clear();
  }

  bool sequence(int depth) {
    bool atom = false;  // a repeat mark after nothing is the mark itself
    while (i_ < n_ && p_[i_] != '|' && !(p_[i_] == ')' && depth > 0)) {
      if (atom && repeat()) {
        if (depth == 0) {
          if (repeatMin_ >= 1) commitPending();
          pending_ = -1;
          endRun();
        }
        continue;
      }
      if (!error_.empty()) return false;
      // An anchor is no atom: a repeat mark after it is the mark itself.
      const bool anchor = p_[i_] == '^' || p_[i_] == '$';
      if (depth == 0) {
        commitPending();
        lastWasDollar_ = p_[i_] == '$';
      }
      literalByte_ = -1;
      // Where the piece starts, for a second repeat of it; saved and restored around the atom, whose
      // groups hold pieces of their own.
      const size_t pieceExact = exact_.size(), piecePrefilter = prefilter_.size();
      if (!this->atom(depth)) return false;
      pieceExact_ = pieceExact;
      piecePrefilter_ = piecePrefilter;
      repeated_ = false;
      nestedRepeats_ = 0;
      anyAtom_ = true;
      if (depth == 0) {
        if (literalByte_ >= 0) pending_ = literalByte_;
        else endRun();
      }
      atom = !anchor;
    }
    if (depth == 0) endRun();
    return true;
  }

  // A repeat mark at i_, written out; false when there is none (or it is in error_).
  bool repeat() {
    const uint8_t c = p_[i_];
    if (c == '*' || c == '+' || c == '?') {
      repeatMin_ = c == '+' ? 1 : 0;
      const char text[2] = {static_cast<char>(c), 0};
      i_++;
      return emitRepeat(text);
    }
    if (c != '{') return false;
    size_t j = i_ + 1;
    int low = -1, high = -1;
    auto number = [&](int* value) {
      *value = -1;
      for (; j < n_ && p_[j] >= '0' && p_[j] <= '9'; j++)
        *value = std::min((*value < 0 ? 0 : *value) * 10 + (p_[j] - '0'), MAX_REPEAT + 1);
    };
    number(&low);
    bool comma = j < n_ && p_[j] == ',';
    if (comma) {
      j++;
      number(&high);
    }
    if (j >= n_ || p_[j] != '}' || (low < 0 && !comma) || (low < 0 && high < 0)) return false;
    if (low > MAX_REPEAT || high > MAX_REPEAT) {
      fail("a repeat count above " + std::to_string(MAX_REPEAT));
      return false;
    }
    if (high >= 0 && low > high) {
      fail("the repeat {" + std::to_string(low) + "," + std::to_string(high) + "} runs backwards");
      return false;
    }
    repeatMin_ = low < 0 ? 0 : low;
    std::string text = "{" + std::to_string(low < 0 ? 0 : low);
    if (comma) text += "," + (high >= 0 ? std::to_string(high) : std::string());
    text += "}";
    i_ = j + 1;
    return emitRepeat(text.c_str());
  }

  // A repeat of the piece just read; a second one repeats the piece with its first, as grep -E takes
  // a** and a+{2}, where the library would read a lazy or possessive repeat or refuse it. Marks of *, +
  // and ? after each other are one mark (a+* is a*, a?? is a?), so that a run of them costs nothing;
  // counts are nested, a few deep at the most.
  bool emitRepeat(const char* text) {
    const bool simple = text[1] == '\0';
    // The literal run took the piece by its first repeat: a second may make it optional.
    if (repeated_) stackedRepeats_ = true;
    if (repeated_ && simple && lastMark_ != 0) {
      const char mark = lastMark_ == text[0] ? text[0] : '*';
      exact_.back() = prefilter_.back() = mark;
      lastMark_ = mark;
      return true;
    }
    if (repeated_) {
      if (++nestedRepeats_ > MAX_NESTED_REPEATS) return fail("more repeats of one piece than " + std::to_string(MAX_NESTED_REPEATS + 1));
      exact_.insert(pieceExact_, "(?:");
      prefilter_.insert(piecePrefilter_, "(?:");
      emit(")");
    }
    emit(text);
    repeated_ = true;
    lastMark_ = simple ? text[0] : 0;
    return true;
  }

  bool atom(int depth) {
    const uint8_t c = p_[i_++];
    switch (c) {
      case '(': {
        if (i_ < n_ && p_[i_] == '?') return fail("(? is not taken: ( and ) group by themselves");
        emit("(?:");
        if (!alternation(depth + 1)) return false;
        if (i_ >= n_) return fail("a ( without its )");
        i_++;
        emit(")");
        literalByte_ = -1;  // a group is no single byte, whatever it ends with
        return true;
      }
      case ')': return fail("a ) without its (");
      case '[': return bracket();
      case '.': emitSet(anyByte() & ~ByteSet().set(LINE_END)); return true;
      case '^':
        // After a line end, a "^" says no more.
        if (afterLineEnd_) return true;
        if (depth == 0 && !anyAtom_) leadingCaret_ = true;
        anchors_++;
        exact_ += '^';
        return true;
      case '$':
        anchors_++;
        exact_ += '$';
        dollarAt_ = exact_.size() - 1;
        afterLineEnd_ = false;
        return true;
      case '\\': {
        ByteSet set;
        if (!escape(false, &set)) return false;
        if (set.count() == 1)
          for (int b = 1; b < 256; b++)
            if (set[static_cast<size_t>(b)]) literalByte_ = b;
        emitSet(set);
        return true;
      }
      default:
        literalByte_ = c;
        emitSet(ByteSet().set(c));
        return true;
    }
  }

  // The escape after a "\" at i_ - 1, as a set.
  bool escape(bool inClass, ByteSet* set) {
    if (i_ >= n_) return fail("a \\ at the end");
    const uint8_t c = p_[i_++];
    switch (c) {
      case 'w': *set = wordBytes(); return true;
      case 'W': *set = anyByte() & ~wordBytes(); return true;
      case 'd': *set = digits(); return true;
      case 'D': *set = anyByte() & ~digits(); return true;
      case 's': *set = spaces(); return true;
      case 'S': *set = anyByte() & ~spaces(); return true;
      case 'n': *set = ByteSet().set(LINE_END); return true;
      case 't': *set = ByteSet().set('\t'); return true;
      case 'x': {
        int value = 0;
        for (int k = 0; k < 2; k++) {
          const uint8_t h = i_ < n_ ? p_[i_] : 0;
          const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
          if (digit < 0) return fail("\\x takes two hexadecimal digits");
          value = value * 16 + digit;
          i_++;
        }
        if (value == 0) return fail("\\x00: a text holds no NUL");
        *set = ByteSet().set(static_cast<size_t>(value));
        return true;
      }
      case 'b':
      case 'B':
      case '<':
      case '>':
        if (!inClass) return fail(std::string("\\") + static_cast<char>(c) + " is not taken: -w matches whole words");
        break;
      default: break;
    }
    if (c >= '1' && c <= '9') return fail(std::string("\\") + static_cast<char>(c) + ": back-references are not taken");
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      return fail(std::string("\\") + static_cast<char>(c) + " is not a known escape");
    *set = ByteSet().set(c);
    return true;
  }

  // One member of a class at i_ as a single byte, for a range's ends; -1 when it is not one (or fails).
  int classByte() {
    if (p_[i_] != '\\') return p_[i_++];
    i_++;
    ByteSet set;
    if (!escape(true, &set)) return -1;
    if (set.count() != 1) {
      fail("a range ends in a class of several characters");
      return -1;
    }
    for (int c = 1; c < 256; c++)
      if (set[static_cast<size_t>(c)]) return c;
    return -1;
  }

  bool bracket() {
    const size_t open = i_ - 1;
    const bool negate = i_ < n_ && p_[i_] == '^';
    if (negate) i_++;
    ByteSet set;
    for (bool first = true;; first = false) {
      if (i_ >= n_) {
        i_ = open;
        return fail("a [ without its ]");
      }
      const uint8_t c = p_[i_];
      if (c == ']' && !first) {
        i_++;
        break;
      }
      if (c == '[' && i_ + 1 < n_ && (p_[i_ + 1] == ':' || p_[i_ + 1] == '=' || p_[i_ + 1] == '.')) {
        const uint8_t kind = p_[i_ + 1];
        size_t end = i_ + 2;
        while (end + 1 < n_ && !(p_[end] == kind && p_[end + 1] == ']')) end++;
        if (end + 1 >= n_) return fail("a [: without its :]");
        const std::string_view name(reinterpret_cast<const char*>(p_ + i_ + 2), end - i_ - 2);
        ByteSet named;
        if (kind != ':') return fail(std::string("[") + static_cast<char>(kind) + " classes are not taken");
        if (!namedSet(name, &named)) return fail("[:" + std::string(name) + ":] is not a class name");
        set |= named;
        i_ = end + 2;
        continue;
      }
      if (c == '\\' && i_ + 1 < n_ && std::string_view("wWdDsS").find(static_cast<char>(p_[i_ + 1])) != std::string_view::npos) {
        i_++;
        ByteSet named;
        if (!escape(true, &named)) return false;
        set |= named;
        continue;
      }
      const int low = classByte();
      if (low < 0) return false;
      if (i_ + 1 < n_ && p_[i_] == '-' && p_[i_ + 1] != ']') {
        i_++;
        const int high = classByte();
        if (high < 0) return false;
        // ASCII runs by its codes; the other characters by their Unicode order, as they are typed.
        const bool ascii = low < 0x80 && high < 0x80;
        const uint32_t from = ascii ? static_cast<uint32_t>(low) : cp437ToUnicode(static_cast<uint8_t>(low));
        const uint32_t to = ascii ? static_cast<uint32_t>(high) : cp437ToUnicode(static_cast<uint8_t>(high));
        if (from > to)
          return fail("the range " + shown(static_cast<uint8_t>(low)) + "-" + shown(static_cast<uint8_t>(high)) + " runs backwards");
        for (int b = 1; b < 256; b++) {
          const uint32_t u = ascii ? static_cast<uint32_t>(b) : cp437ToUnicode(static_cast<uint8_t>(b));
          if (u >= from && u <= to && (!ascii || b < 0x80)) set.set(static_cast<size_t>(b));
        }
      } else {
        set.set(static_cast<size_t>(low));
      }
    }
    if (rules_.ignoreCase) set = withOtherCases(set);
    if (negate) set = anyByte() & ~set;
    // The other cases are already in; emitSet must not add them to a negated class.
    const bool ignoreCase = rules_.ignoreCase;
    rules_.ignoreCase = false;
    emitSet(set);
    rules_.ignoreCase = ignoreCase;
    return true;
  }

  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
  TermRules rules_;
  bool swap_;
  std::string exact_, prefilter_, error_;
  size_t pieceExact_ = 0, piecePrefilter_ = 0;  // where the piece just read starts in each pattern
  bool repeated_ = false;        // it has a repeat already
  char lastMark_ = 0;            // the repeat written last, where it is *, + or ?
  int nestedRepeats_ = 0;        // the groups written around the piece for its repeats
  bool stackedRepeats_ = false;  // a piece has more than one: the literal run is not sure
  int anchors_ = 0;              // the "^" and "$" written
  bool leadingCaret_ = false;    // the term's first atom is "^"
  bool lastWasDollar_ = false;   // its last atom at its own level is "$"
  bool anyAtom_ = false;         // an atom has been read
  bool afterLineEnd_ = false;    // the last atom written matches only a line end
  size_t dollarAt_ = std::string::npos;  // where exact_ holds a "$" that nothing has followed yet
  bool alternated_ = false;  // a "|" outside any group: no literal is in every match
  int literalByte_ = -1;     // the atom just read was this one byte
  int pending_ = -1;         // the last atom's byte, until what follows it tells whether it counts
  int repeatMin_ = 0;        // the fewest times the repeat just read takes its atom
  std::string run_, best_;
};

}  // namespace

bool writeTermPattern(const uint8_t* term, size_t length, const TermRules& rules, bool swapLineEnds,
                      TermPattern* pattern, std::string* error) {
  Writer writer(term, length, rules, swapLineEnds);
  return writer.write(pattern, error);
}
