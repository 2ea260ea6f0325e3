// A sitting from its seed.
#include "driver/sitting.h"

#include "driver/driver.h"

namespace driver {

Sitting::Sitting(console::Console& con, platform::FileChannel& files, std::uint32_t seed,
                 platform::SaveFile* saveFile, bool askToResume)
    : con_(con), seed_(seed), random_(seed), clock_(seed), game_(con, random_, clock_, files) {
  // The callback holds this sitting's address, so the destructor takes it back: the console is the
  // caller's and may outlive the sitting.
  con_.onKey([this] { clock_.keyTaken(); });
  if (saveFile != nullptr) {
    keeper_.emplace(*saveFile, random_, clock_, seed, askToResume);
    // The game only borrows the keeper, which the sitting owns.
    game_.keeper = &*keeper_;
  }
}

Sitting::~Sitting() { con_.onKey(nullptr); }

void Sitting::play() { initTables(game_); }

}  // namespace driver
