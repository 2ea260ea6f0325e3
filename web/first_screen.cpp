// The game's first screen for a visitor with no game kept, drawn at build time under node by the
// browser's own terminal: a sitting as the page's module starts one, with a save file that this
// tab holds and that keeps no game, up to the first key it waits for. web/first_screen.js takes
// what the terminal hands the page there and prints it; the build puts that into index.html,
// and the page paints it while the module still loads (firstScreen in web/page/page.js).
#include <filesystem>

#include "platform/files.h"
#include "platform/save_file.h"
#include "recording/recorded_sitting.h"
#include "terminals/web_terminal.h"

int main() {
  terminals::WebTerminal terminal;
  const std::filesystem::path data = ZELMO_DATA_DIRECTORY;
  std::filesystem::create_directories(data);
  platform::DiskFiles files(data, "/packed");
  platform::MemorySaveFile noGameKept;
  recording::RecordedSitting sitting(terminal, nullptr, files, &noGameKept, {});
  // The first wait for a key prints the screen and ends the program.
  sitting.play();
  return 1;
}
