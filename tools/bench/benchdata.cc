// benchdata: writes the benchmark's message file, deterministic for a seed: English-like text with a
// Zipf word distribution in QWK records, planted terms of known frequency, and a line-feed copy.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "random.h"

namespace {

// The most frequent words first. None holds j, q, x or z, so that the planted terms, which do, occur
// only where they are planted.
const char* const COMMON_WORDS[] = {
    "the", "of", "and", "to", "a", "in", "is", "it", "you", "that", "he", "was", "for", "on", "are",
    "with", "as", "I", "his", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by",
    "not", "word", "but", "what", "some", "we", "can", "out", "other", "were", "all", "there", "when",
    "up", "use", "your", "how", "said", "an", "each", "she", "which", "do", "their", "time", "if",
    "will", "way", "about", "many", "then", "them", "write", "would", "like", "so", "these", "her",
    "long", "make", "thing", "see", "him", "two", "has", "look", "more", "day", "could", "go", "come",
    "did", "number", "sound", "no", "most", "people", "my", "over", "know", "water", "than", "call",
    "first", "who", "may", "down", "side", "been", "now", "find", "any", "new", "work", "part", "take",
    "get", "place", "made", "live", "where", "after", "back", "little", "only", "round", "man", "year",
    "came", "show", "every", "good", "me", "give", "our", "under", "name", "very", "through", "form",
    "sentence", "great", "think", "say", "help", "low", "line", "differ", "turn", "cause", "much",
    "mean", "before", "move", "right", "boy", "old", "too", "same", "tell", "does", "set", "three",
    "want", "air", "well", "also", "play", "small", "end", "put", "home", "read", "hand", "port",
    "large", "spell", "add", "even", "land", "here", "must", "big", "high", "such", "follow", "act",
    "why", "ask", "men", "change", "went", "light", "kind", "off", "need", "house", "picture", "try",
    "us", "again", "animal", "point", "mother", "world", "near", "build", "self", "earth", "father",
    "head", "stand", "own", "page", "should", "country", "found", "answer", "school", "grow", "study",
    "still", "learn", "plant", "cover", "food", "sun", "four", "between", "state", "keep", "eye",
    "never", "last", "let", "thought", "city", "tree", "cross", "farm", "hard", "start", "might",
    "story", "saw", "far", "sea", "draw", "left", "late", "run", "don't", "while", "press", "close",
    "night", "real", "life", "few", "north", "open", "seem", "together", "order", "white", "children",
    "begin", "got", "walk", "paper", "group", "always", "music", "those", "both", "mark", "often",
    "letter", "until", "mile", "river", "car", "feet", "care", "second", "book", "carry", "took",
    "modem", "board", "message", "file", "system", "sysop", "south", "download", "upload", "program",
    "computer", "disk", "drive", "software", "network", "mail", "reply", "thanks", "anyone", "problem",
};

const char* const ONSETS[] = {"b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "v", "w",
                              "br", "ch", "cl", "cr", "dr", "fl", "gr", "pl", "pr", "sh", "st", "th", "tr"};
const char* const VOWELS[] = {"a", "e", "i", "o", "u", "ai", "ea", "ee", "oo", "ou"};
const char* const CODAS[] = {"", "", "", "n", "r", "s", "t", "l", "m", "nd", "nt", "st", "ck", "ng"};

const char* const FIRST_NAMES[] = {"JOHN", "MARY", "DAVID", "SUSAN", "MIKE", "LINDA", "PAUL", "KAREN",
                                   "MARK", "NANCY", "STEVE", "LISA", "TOM", "BETTY", "BILL", "HELEN"};
const char* const LAST_NAMES[] = {"SMITH", "BROWN", "MILLER", "WILSON", "MOORE", "TAYLOR", "WHITE",
                                  "HARRIS", "MARTIN", "THOMPSON", "GARCIA", "CLARK", "LEWIS", "WALKER"};

// The planted terms and the share of texts each is planted in.
struct Plant {
  const char* term;
  double share;
};
const Plant PLANTS[] = {{"zeppelin", 0.005}, {"jukebox", 0.25}, {"quartz", 0.02}, {"xenon", 0.001}};
const char* const HIDDEN_TERM = "zeppelin";  // also planted after a NUL and in subjects alone
constexpr int HIDDEN_COUNT = 40;              // messages of each of those two kinds

constexpr int BLOCK = 128;
constexpr int LINE_WIDTH = 72;
constexpr char LINE_END = '\xE3';

class Vocabulary {
 public:
  explicit Vocabulary(Random& random) {
    for (const char* w : COMMON_WORDS) words_.push_back(w);
    while (words_.size() < 40000) {
      std::string w;
      const int syllables = 1 + random.below(3);
      for (int s = 0; s < syllables; s++) {
        w += ONSETS[random.below(std::size(ONSETS))];
        w += VOWELS[random.below(std::size(VOWELS))];
      }
      w += CODAS[random.below(std::size(CODAS))];
      words_.push_back(w);
    }
    double total = 0;
    for (size_t rank = 1; rank <= words_.size(); rank++) total += 1.0 / static_cast<double>(rank);
    double sum = 0;
    for (size_t rank = 1; rank <= words_.size(); rank++) {
      sum += 1.0 / static_cast<double>(rank) / total;
      cumulative_.push_back(sum);
    }
    cumulative_.back() = 1.0;
    // A direct index into the cumulative table by the first bits of the draw keeps generation fast.
    for (int i = 0; i <= INDEX_SIZE; i++) {
      const double u = static_cast<double>(i) / INDEX_SIZE;
      size_t k = index_.empty() ? 0 : index_.back();
      while (cumulative_[k] < u && k + 1 < cumulative_.size()) k++;
      index_.push_back(k);
    }
  }

  const std::string& draw(Random& random) const {
    const double u = random.unit();
    size_t k = index_[static_cast<size_t>(u * INDEX_SIZE)];
    while (cumulative_[k] < u) k++;
    return words_[k];
  }

 private:
  static constexpr int INDEX_SIZE = 1 << 16;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
  std::vector<size_t> index_;
};

void put(char* header, int offset, const std::string& value, int width) {
  for (int i = 0; i < width; i++) header[offset + i] = i < static_cast<int>(value.size()) ? value[i] : ' ';
}

std::string drawName(Random& random) {
  std::string name = FIRST_NAMES[random.below(std::size(FIRST_NAMES))];
  name += ' ';
  name += LAST_NAMES[random.below(std::size(LAST_NAMES))];
  return name;
}

// Text blocks of a message: half of them short (0-7), the rest 8 and more, few of them long.
int drawTextBlocks(Random& random) {
  if (random.chance(0.5)) return random.below(8);
  const int blocks = 8 + static_cast<int>(-24.0 * std::log(1.0 - random.unit()));
  return blocks > 126 ? 126 : blocks;
}

// Lines of words up to LINE_WIDTH wide, sentences and paragraphs, until the text holds at least
// `length` bytes and every plant; the terms are planted as words at the given byte positions, which
// are sorted from the last to the first.
std::string composeText(Random& random, const Vocabulary& vocabulary, size_t length,
                        std::vector<std::pair<size_t, std::string>> plants) {
  std::string text, line;
  bool sentenceStart = true;
  while (text.size() + line.size() < length || !plants.empty()) {
    std::string word;
    if (!plants.empty() && text.size() + line.size() >= plants.back().first) {
      word = plants.back().second;  // as it is: a capital would hide it from the search
      plants.pop_back();
    } else {
      word = vocabulary.draw(random);
      if (sentenceStart && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
    }
    sentenceStart = random.chance(0.09);
    if (sentenceStart) word += '.';
    else if (random.chance(0.05)) word += ',';
    if (!line.empty() && line.size() + 1 + word.size() > LINE_WIDTH) {
      text += line + LINE_END;
      if (sentenceStart && random.chance(0.2)) text += LINE_END;  // a paragraph ends
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) text += line + LINE_END;
  return text;
}

struct Options {
  uint64_t seed = 1994;
  long messages = 450000;
  const char* messageFile = nullptr;
  const char* lineFeedFile = nullptr;
};

bool parse(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i + 1 < argc && argv[i][0] == '-'; i += 2) {
    if (strcmp(argv[i], "--seed") == 0) o->seed = strtoull(argv[i + 1], nullptr, 10);
    else if (strcmp(argv[i], "--messages") == 0) o->messages = strtol(argv[i + 1], nullptr, 10);
    else return false;
  }
  if (argc - i != 2 || o->messages < 1) return false;
  o->messageFile = argv[i];
  o->lineFeedFile = argv[i + 1];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    fprintf(stderr, "usage: benchdata [--seed N] [--messages N] MESSAGE-FILE LINE-FEED-COPY\n");
    return 2;
  }
  FILE* out = fopen(options.messageFile, "wb");
  FILE* lf = fopen(options.lineFeedFile, "wb");
  if (out == nullptr || lf == nullptr) {
    perror("benchdata");
    return 2;
  }
  // 4 KiB at a time, as a message base grows by appends: the files then sit in 4 KiB pages of the
  // page cache.
  setvbuf(out, nullptr, _IOFBF, 4096);
  setvbuf(lf, nullptr, _IOFBF, 4096);
  Random random(options.seed);
  const Vocabulary vocabulary(random);
  // Spread the hidden cases over the file at fixed message numbers.
  const long hiddenStep = options.messages / (2 * HIDDEN_COUNT + 1) + 1;
  std::string record;
  for (long n = 0; n < options.messages; n++) {
    const bool afterNul = n % hiddenStep == 0 && n / hiddenStep % 2 == 0;
    const bool inSubject = n % hiddenStep == 0 && n / hiddenStep % 2 == 1;
    int blocks = drawTextBlocks(random);
    if ((afterNul || inSubject) && blocks == 0) blocks = 1;
    const size_t length = blocks == 0 ? 0 : static_cast<size_t>((blocks - 1) * BLOCK + 1 + random.below(BLOCK / 2));

    std::vector<std::pair<size_t, std::string>> plants;
    if (blocks > 0 && !afterNul && !inSubject) {
      for (const Plant& p : PLANTS)
        if (random.chance(p.share)) plants.push_back({static_cast<size_t>(random.unit() * length), p.term});
    }
    std::sort(plants.begin(), plants.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::string text = length == 0 ? "" : composeText(random, vocabulary, length, plants);
    if (afterNul) {
      // The term stands behind a NUL byte, where the search does not look.
      const size_t at = text.size() / 2;
      text.insert(at, std::string(1, '\0') + " " + HIDDEN_TERM + " ");
    }
    const int textBlocks = static_cast<int>((text.size() + BLOCK - 1) / BLOCK);
    text.resize(static_cast<size_t>(textBlocks) * BLOCK, ' ');

    char header[BLOCK];
    memset(header, ' ', BLOCK);
    std::string subject;
    if (inSubject) subject = std::string("Re: ") + HIDDEN_TERM;
    while (subject.size() < 12) subject += (subject.empty() ? "" : " ") + vocabulary.draw(random);
    subject[0] = static_cast<char>(toupper(static_cast<unsigned char>(subject[0])));
    // One draw per statement: the order in which a call's arguments are worked out is the compiler's.
    const int month = 1 + random.below(12);
    const int day = 1 + random.below(28);
    const int year = 88 + random.below(8);
    const int hour = random.below(24);
    const int minute = random.below(60);
    char date[16], time[8];
    snprintf(date, sizeof date, "%02d-%02d-%02d", month, day, year);
    snprintf(time, sizeof time, "%02d:%02d", hour, minute);
    const std::string to = random.chance(0.6) ? std::string("ALL") : drawName(random);
    const std::string from = drawName(random);
    put(header, 1, std::to_string(n + 1), 7);
    put(header, 8, date, 8);
    put(header, 16, time, 5);
    put(header, 21, to, 25);
    put(header, 46, from, 25);
    put(header, 71, subject, 25);
    put(header, 116, std::to_string(textBlocks + 1), 6);
    header[122] = '\xE1';  // active
    // Conference 1 and the logical message number, 16-bit little-endian words as QWK keeps them.
    header[123] = 1;
    header[124] = 0;
    header[125] = static_cast<char>((n + 1) & 0xFF);
    header[126] = static_cast<char>((n + 1) >> 8 & 0xFF);

    record.assign(header, BLOCK);
    record += text;
    fwrite(record.data(), 1, record.size(), out);
    for (char& c : record)
      if (c == LINE_END) c = '\n';
    fwrite(record.data(), 1, record.size(), lf);
  }
  if (fclose(out) != 0 || fclose(lf) != 0) {
    perror("benchdata");
    return 2;
  }
  return 0;
}
