// The file that keeps the game in progress (ZELMO.SAV) in the game's data directory, and the
// lock through which one program at a time keeps its player's game there. The file is only
// ever replaced whole (replaceFile), so a crash, a kill or a power cut at any moment leaves
// either the game before or the game after.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/replace.h"

namespace platform {

inline constexpr const char* kSaveFile = "ZELMO.SAV";

// The name is taken by something that the game does not read as its saved game: a directory,
// a device, a pipe, or a link that the game may not follow.
class NotPlainFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file belongs to another user: a saved game is its player's own, and the game leaves
// anyone else's alone.
class NotPlayers : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The names of a player's saved game and lock in a data directory. In a directory of the
// player's own: ZELMO.SAV and ZELMO.LCK. In one that several players share (owned by someone
// else): ZELMO-<uid>.SAV and ZELMO-<uid>.LCK, one pair per player, so that nobody's game or
// lock stands in another's way.
struct SaveNames {
  std::string game;
  std::string lock;
};
SaveNames saveNames(bool ownDirectory, uid_t player);

class SaveFile {
 public:
  virtual ~SaveFile() = default;

  // Takes the data directory's lock for as long as the object lives. False when another
  // program holds it; throws std::system_error when the directory cannot be locked at all.
  virtual bool lock() = 0;
  // The file's bytes, or nothing when there is no file. A file without bytes holds no game
  // either: it is what a game that ended leaves where its file could not be removed. Throws
  // NotPlainFile, NotPlayers, or std::system_error when the file cannot be read.
  virtual std::optional<std::string> read() = 0;
  // Replaces the file by one that holds the bytes. Throws std::system_error.
  virtual void write(std::string_view bytes) = 0;
  // Whether write() needs the game's bytes; a replay's file, which keeps nothing, only answers
  // as the recorded one did, and the game is not written out for it.
  virtual bool keepsBytes() const { return true; }
  // Ends the game in the file: removes the file, or where the directory does not let the player
  // remove it, empties it in place. A missing file is fine. Throws std::system_error when
  // neither can be done.
  virtual void remove() = 0;
  // Renames the name (a link of the player's is renamed itself, not what it leads to) to the
  // name with ".bad" added, in the same directory, in place of an older one.
  virtual void keepAside() = 0;
  // The file's name as the player's messages give it.
  virtual std::string name() const = 0;
  // Where the program that holds the lock plays, when it is another: "Another game is being
  // played <there>".
  virtual std::string heldElsewhere() const { return "in this data directory"; }
};

// The player's saved game in a directory of the disk (saveNames). The lock is an advisory lock
// (flock) on the player's lock file, which only the player may open (mode 0600), so no other
// user can take it; it goes with the process however it ends. Where no lock file can be made
// (a directory that takes no new file), the lock is on the directory itself; where another user
// has taken the lock file's name, the game is kept without a lock. Nothing outside the data
// directory is ever renamed or removed: through a link of the player's own the game is written
// where the file lives, but only the link is put aside or removed.
class DiskSaveFile : public SaveFile {
 public:
  // With an empty name the player's own (saveNames); a name given is used in any directory.
  explicit DiskSaveFile(std::filesystem::path directory, std::string name = {});
  ~DiskSaveFile() override;
  DiskSaveFile(const DiskSaveFile&) = delete;
  DiskSaveFile& operator=(const DiskSaveFile&) = delete;

  bool lock() override;
  std::optional<std::string> read() override;
  void write(std::string_view bytes) override;
  void remove() override;
  void keepAside() override;
  std::string name() const override;

  std::filesystem::path path() const { return directory_ / name_; }

  // For tests: a disk that fails at a chosen step.
  void injectFaults(FaultHook hook) { fault_ = std::move(hook); }

 private:
  std::filesystem::path plainPath() const;
  // Flushes the data directory, so that a new name or a removal survives a power cut; a
  // directory that cannot be flushed is no failure (replace.h).
  void syncDirectory() const;

  std::filesystem::path directory_;
  std::string name_;
  std::string lockName_;
  int lockFd_ = -1;  // open while the lock is held
  bool locked_ = false;
  FaultHook fault_;
};

// A save file in memory, for tests and fuzzing: it holds what was written, and can be made to
// fail like a disk does.
class MemorySaveFile : public SaveFile {
 public:
  MemorySaveFile() = default;
  explicit MemorySaveFile(std::string contents) : bytes(std::move(contents)) {}

  bool lock() override { return !heldElsewhere; }
  std::optional<std::string> read() override {
    if (notPlain) throw NotPlainFile(kSaveFile + std::string(" is not a plain file"));
    if (othersFile) throw NotPlayers(kSaveFile + std::string(" is another user's"));
    return bytes;
  }
  void write(std::string_view data) override;
  void remove() override;
  void keepAside() override;
  std::string name() const override { return kSaveFile; }

  std::optional<std::string> bytes;  // the file; nothing when there is none
  std::optional<std::string> aside;  // the file put aside
  int writes = 0;
  bool heldElsewhere = false;  // another program holds the directory's lock
  bool notPlain = false;       // the name is taken by something else than a plain file
  bool othersFile = false;     // the file belongs to another user
  int failWith = 0;            // the errno with which writing and removing fail, 0 for none
};

}  // namespace platform
