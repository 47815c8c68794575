// The texts of the status indexes.
#include "screen/status.h"

const char* const statusTexts[STATUS_COUNT] = {
    "",
    "File MAILDIG.SCR not found.",
    "The listed conference not found.",
    "No messages found.",
    "Search String Parentheses do not match.",
    "Enter word or phrase to locate.  Press any key to continue.",
    "Up, Dn arrow to view selection, CR to select.  Press any key to continue.",
    "Up, Dn arrow to view selection, CR to select.  Press any key to continue.",
    "",
    "",
    "",
    "",
    "",
    "",
    // A user who starts the program in the wrong directory must learn why nothing can be found.
    "Configuration file CONFIG.QWK not found.",
    // A term that --extended-regexp cannot read as a regular expression.
    "Search String is not a valid expression.",
};
