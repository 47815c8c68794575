// Composes the text of one generated message: greeting, quote, paragraphs, sign-off, signature,
// tagline and origin, each line wrapped at the author's width and ended by 0xE3.
#pragma once

#include <string>
#include <vector>

#include "phrases.h"
#include "random.h"

// What a reply needs of the message it answers.
struct Quotable {
  std::string from;                    // UTF-8, as in the author table
  std::string subject;                 // without "Re: "
  int number = 0;
  std::vector<std::string> sentences;  // code page 437
};

struct Composition {
  std::string text;                    // code page 437, every line ended by 0xE3
  std::vector<std::string> sentences;  // the paragraphs' sentences, for later replies to quote
};

// Fills the {slot} marks of a phrase with fillers and returns it in code page 437.
std::string expandPhrase(const char* phrase, Random& random);

// Breaks a paragraph into lines of at most width characters, each starting with prefix.
std::vector<std::string> wrapParagraph(const std::string& paragraph, int width, const std::string& prefix);

// A message by author to `to` (a name, or "All") on topic; when quoted is set, it opens with a
// quote of it. The origin line names the board.
Composition composeMessage(const Author& author, const std::string& to, const Topic& topic,
                           const Topic& aside, const Quotable* quoted, const char* origin, Random& random);
