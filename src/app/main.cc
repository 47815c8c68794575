// The program's entry: start-up, the main loop and exit.
#include "app/loop.h"
#include "config/config.h"
#include "form/fields.h"
#include "screen/backend.h"
#include "screen/screen.h"
#include "screen/screenfile.h"
#include "screen/status.h"
#include "search/scan.h"

int main() {
  if (!backendOpen()) return 1;
  showStatus(statusTexts[loadScreenFile()]);
  clearAllFields();
  showStatus(statusTexts[loadConfig()]);
  runMainLoop();
  closeMessageFile();
  restoreTextMode();
  backendClose();
  return 0;
}
