// Message composition for the demo board.
#include "composer.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "qwk/cp437text.h"
#include "qwk/layout.h"

namespace {

std::string firstName(const std::string& name) { return name.substr(0, name.find(' ')); }

void addLine(std::string& text, const std::string& line) {
  text += line;
  text += static_cast<char>(LINE_END);
}

// A paragraph of two to five sentences, mostly on the topic and now and then an aside. A sentence
// already in the message is drawn again, a few times at most, as nobody writes the same line twice.
std::vector<std::string> paragraphSentences(const Topic& topic, const Topic& aside, std::set<const char*>& used,
                                            Random& random) {
  std::vector<std::string> sentences;
  const int count = random.between(2, 5);
  for (int i = 0; i < count; i++) {
    const char* phrase = nullptr;
    // The set compares pointers, so a repeat is the same pointer drawn again, not equal wording.
    // The first unused draw ends the loop.
    for (int attempt = 0; attempt < 4 && (!phrase || used.count(phrase)); attempt++)
      phrase = random.pick(random.chance(0.85) ? topic.sentences : aside.sentences);
    // When the fourth draw is still a repeat, the insert fails and the sentence is left out, so a
    // paragraph can come out shorter than count, even empty.
    if (used.insert(phrase).second) sentences.push_back(expandPhrase(phrase, random));
  }
  return sentences;
}

// How many paragraphs: mostly one or two, sometimes a long post of many.
int paragraphCount(Random& random) {
  // One roll against cumulative limits: 70% give one or two paragraphs, 20% three or four, 8% six
  // to nine and 2% twelve to eighteen.
  const double roll = random.unit();
  if (roll < 0.70) return random.between(1, 2);
  if (roll < 0.90) return random.between(3, 4);
  if (roll < 0.98) return random.between(6, 9);
  return random.between(12, 18);
}

std::string join(const std::vector<std::string>& sentences) {
  std::string paragraph;
  for (const std::string& sentence : sentences) paragraph += (paragraph.empty() ? "" : " ") + sentence;
  return paragraph;
}

}  // namespace

// Copies plain text up to a brace, then adds a random filler of the slot whose name matches. An
// unknown name adds nothing, and each { needs a closing }, since the name is cut out between the
// two. Fillers are not expanded in turn. Conversion comes last, over the finished text.
std::string expandPhrase(const char* phrase, Random& random) {
  std::string text;
  for (const char* at = phrase; *at;) {
    const char* open = std::strchr(at, '{');
    if (!open) {
      text += at;
      break;
    }
    text.append(at, open);
    const char* close = std::strchr(open, '}');
    const std::string name(open + 1, close);
    for (const Slot& slot : slots)
      if (name == slot.name) text += random.pick(slot.fillers);
    at = close + 1;
  }
  return cp437(text);
}

std::vector<std::string> wrapParagraph(const std::string& paragraph, int width, const std::string& prefix) {
  std::vector<std::string> lines;
  std::string line = prefix;
  size_t start = 0;
  while (start < paragraph.size()) {
    size_t end = paragraph.find(' ', start);
    if (end == std::string::npos) end = paragraph.size();
    const std::string word = paragraph.substr(start, end - start);
    const bool lineHasWords = line.size() > prefix.size();
    // The limit includes the prefix and the joining space. At width 10, aaaa bbbb fills 9 and
    // stays, while cc would make 12 and starts a new line. A word too long for the width still
    // goes in whole, on a line of its own.
    if (lineHasWords && line.size() + 1 + word.size() > static_cast<size_t>(width)) {
      lines.push_back(line);
      line = prefix;
    }
    line += (line.size() > prefix.size() ? " " : "") + word;
    start = end + 1;
  }
  if (line.size() > prefix.size()) lines.push_back(line);
  return lines;
}

// The draws come from one shared generator, so adding, removing or moving one changes the text of
// all that is generated after it.
Composition composeMessage(const Author& author, const std::string& to, const Topic& topic,
                           const Topic& aside, const Quotable* quoted, const char* origin, Random& random) {
  Composition message;
  std::string& text = message.text;
  if (to == "All") {
    addLine(text, cp437(random.pick(allGreetings)));
  } else {
    std::string greeting = random.pick(greetings);
    // Every entry of greetings must contain {to}: replace throws when find returns npos. The 4 is
    // the length of the mark.
    greeting.replace(greeting.find("{to}"), 4, firstName(to));
    addLine(text, cp437(greeting));
  }
  addLine(text, "");

  if (quoted && !quoted->sentences.empty()) {
    if (random.chance(0.5)) addLine(text, cp437(quoted->from + " wrote:"));
    const size_t first = static_cast<size_t>(random.below(static_cast<int>(quoted->sentences.size())));
    // Clipped at the end of the list: with 5 sentences and a start at index 4, a draw of 3 quotes
    // one.
    const size_t count = std::min<size_t>(static_cast<size_t>(random.between(1, 3)), quoted->sentences.size() - first);
    const std::vector<std::string> excerpt(quoted->sentences.begin() + static_cast<long>(first),
                                           quoted->sentences.begin() + static_cast<long>(first + count));
    for (const std::string& line : wrapParagraph(join(excerpt), 72, "> ")) addLine(text, line);
    addLine(text, "");
  }

  const int paragraphs = paragraphCount(random);
  std::set<const char*> used;
  for (int i = 0; i < paragraphs; i++) {
    const std::vector<std::string> sentences = paragraphSentences(topic, aside, used, random);
    for (const std::string& line : wrapParagraph(join(sentences), author.width, "")) addLine(text, line);
    addLine(text, "");
    // Kept unwrapped, so that a reply can break them again at its own quote width.
    message.sentences.insert(message.sentences.end(), sentences.begin(), sentences.end());
  }
  if (random.chance(0.5)) {
    addLine(text, cp437(random.pick(closingLines)));
    addLine(text, "");
  }

  if (*author.signOff) addLine(text, cp437(author.signOff));
  // Without a signature the name stands in, first name or full at even odds.
  if (author.signature.empty()) {
    addLine(text, cp437(random.chance(0.5) ? firstName(author.name) : author.name));
  } else {
    for (const char* line : author.signature) addLine(text, cp437(line));
  }
  if (random.chance(author.taglineChance)) {
    addLine(text, "");
    addLine(text, cp437(random.pick(taglines)));
  }
  if (random.chance(0.4)) {
    addLine(text, "--- ");
    addLine(text, cp437(std::string(" * Origin: ") + origin));
  }
  return message;
}
