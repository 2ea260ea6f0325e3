// The keys of the fixed game. The route was planned on this seed's galaxy: clear each quadrant
// with one phaser shot as soon as the ship arrives, dock whenever a star base is at hand, and
// use every command on the way, so that the measured commands draw what a player sees.
#include "bench/script.h"

namespace bench {

const Script& fixedGame() {
  static const Script script = [] {
    Script s;
    // No instructions, no deflector screens, level 4 (8 x 8 quadrants), past the orders page.
    s.opening = {"N", "N", "4", " "};
    s.commands = {
        // Quadrant 6 - 8: five cruisers and a base.
        "2", "3600\r", "43\r", "08\r0.1\r", "541", "2", "x", "3100\r", "47\r", "03\r0.1\r",
        // 6 - 7: seven cruisers, cleared, then on to 6 - 6 and its base.
        "05\r1\r", "31000\r", "2", "41\r", "583", "05\r1\r", "31100\r", "01\r0.1\r", "2",
        // Up to 5 - 6 and back to dock again.
        "03\r1\r", "31500\r", "2", "44\r", "07\r1\r", "07\r0.75\r", "3200\r", "561", "9",
        // West to 6 - 5: a torpedo first, the cruisers answer, then the phasers.
        "05\r1\r", "41\r", "31500\r", "2", "01\r1\r", "03\r0.1\r", "01\r1\r", "02\r0.5\r", "2",
        // South to 7 - 6, back north to the base, and a few commands while docked.
        "07\r1\r", "31200\r", "2", "43\r", "03\r1\r", "05\r1\r", "514", "43\r", "3100\r", "2",
        "x", "41\r", "2"};
    // Self-destruct, the losing page, and no second game.
    s.closing = {"1", " ", "N"};
    return s;
  }();
  return script;
}

bool atCommandPrompt(const console::Screen& screen) {
  return screen.at(15, 17).ch == '*' && !screen.cursorShown();
}

}  // namespace bench
