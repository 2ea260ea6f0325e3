// Tests of permissions and ownership run in a child process as a player whom the permission
// bits stop: nobody where the tests run as root (as in CI), otherwise the user running them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

struct Player {
  uid_t uid;
  gid_t gid;
  bool fromRoot;  // the tests run as root, who can make files of someone else's for the player
};

// The player to test as; nothing where the tests run as root and there is no user nobody.
std::optional<Player> testPlayer();

// Runs `body` as the player in a child process, with `dir` (made the player's first when `own`)
// as the working directory. The child cannot report to the test: body returns what it found,
// which comes back as the result. A child that fails to start, throws or dies fails the test.
std::string runAsPlayer(const Player& player, const std::filesystem::path& dir, bool own,
                        const std::function<std::string()>& body);

}  // namespace testing_support
