// The help displays.
#include "screen/help.h"

void showFieldHelp(int16_t) {}
void showHelpWindow() {}
