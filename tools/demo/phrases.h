// The demo board's raw material, in UTF-8: people, topics with their subjects and sentences, the
// fillers that {slot} marks in sentences stand for, greetings, sign-offs and taglines.
#pragma once

#include <vector>

struct Author {
  const char* name;                      // at most 25 characters, as in the header
  // The column at which this author's editor wraps lines. The reader shows 78 characters a line, so
  // only a couple of authors wrap at 79, and some of their lines break once more on screen.
  int width;
  const char* signOff;                   // last words before the name, "" for none
  std::vector<const char*> signature;    // lines under the name, often boxed
  double taglineChance;
};

struct Topic {
  std::vector<const char*> subjects;     // at most 21 characters, so that "Re: " fits the header
  std::vector<const char*> sentences;    // may hold {slot} marks
};

struct Slot {
  const char* name;
  std::vector<const char*> fillers;
};

extern const std::vector<Author> authors;
extern const std::vector<Slot> slots;
extern const std::vector<const char*> greetings;      // "{to}" stands for the addressee's first name
extern const std::vector<const char*> allGreetings;   // for messages to All
extern const std::vector<const char*> closingLines;   // a last short paragraph
extern const std::vector<const char*> taglines;

extern const Topic generalTopic, hardwareTopic, programmingTopic, forsaleTopic, gamesTopic, scifiTopic,
    hamradioTopic, artTopic;
