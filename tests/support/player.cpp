// A test's body run as an unprivileged player in a child process.
#include "tests/support/player.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

std::optional<Player> testPlayer() {
  if (::geteuid() != 0) return Player{::geteuid(), ::getegid(), false};
  const passwd* nobody = ::getpwnam("nobody");
  // Without a user nobody there is nobody to drop to, and root would pass the permission checks
  // the tests are about.
  if (nobody == nullptr) return std::nullopt;
  return Player{nobody->pw_uid, nobody->pw_gid, true};
}

std::string runAsPlayer(const Player& player, const std::filesystem::path& dir, bool own,
                        const std::function<std::string()>& body) {
  if (player.fromRoot && own) {
    // Giving the directory away needs root, so it happens here, before the child drops its rights.
    EXPECT_EQ(::chown(dir.c_str(), player.uid, player.gid), 0);
  }
  int out[2];
  EXPECT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // The child enters the directory with the rights it started with, so the player need not be
    // able to search the directories above it.
    if (::chdir(dir.c_str()) < 0) ::_exit(3);
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    if (player.fromRoot &&
        (::setgroups(0, nullptr) < 0 || ::setgid(player.gid) < 0 || ::setuid(player.uid) < 0)) {
      ::_exit(4);
    }
    std::string found;
    try {
      found = body();
    } catch (...) {
      ::_exit(5);
    }
    for (std::size_t done = 0; done < found.size();) {
      // A pipe may take only part of the text, so the loop goes on from the first byte not yet
      // written.
      const ssize_t n = ::write(out[1], found.data() + done, found.size() - done);
      if (n <= 0) ::_exit(6);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(out[1]);
  std::string found;
  char buffer[4096];
  // Reading to the end comes before waitpid: a child with more text than the pipe holds blocks in
  // write until someone reads, and waiting first would hang both. The end is seen only because the
  // parent closed its own writing end.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    found.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = -1;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  return found;
}

}  // namespace testing_support
