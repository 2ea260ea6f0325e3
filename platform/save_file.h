// The file that keeps the game in progress (ZELMO.SAV) in the game's data directory, and the
// lock through which one program at a time plays there. The file is only ever replaced whole:
// a new copy is written beside it, flushed to the disk and renamed over it, so a crash, a kill
// or a power cut at any moment leaves either the game before or the game after.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kSaveFile = "ZELMO.SAV";

// The name is taken by something that the game does not read as its saved game: a directory,
// a device, a pipe, or a link that the game may not follow.
class NotPlainFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SaveFile {
 public:
  virtual ~SaveFile() = default;

  // Takes the data directory's lock for as long as the object lives. False when another
  // program holds it; throws std::system_error when the directory cannot be locked at all.
  virtual bool lock() = 0;
  // The file's bytes, or nothing when there is no file. Throws NotPlainFile, or
  // std::system_error when the file cannot be read.
  virtual std::optional<std::string> read() = 0;
  // Replaces the file by one that holds the bytes. Throws std::system_error.
  virtual void write(std::string_view bytes) = 0;
  // Removes the file; a missing file is fine. Throws std::system_error.
  virtual void remove() = 0;
  // Renames the file to its name with ".bad" added, in place of an older one.
  virtual void keepAside() = 0;
  // The file's name as the player's messages give it.
  virtual std::string name() const = 0;
  // Where the program that holds the lock plays, when it is another: "Another game is being
  // played <there>".
  virtual std::string heldElsewhere() const { return "in this data directory"; }
};

// ZELMO.SAV in a directory of the disk. The lock is an advisory lock (flock) on the directory
// itself, so it needs no file of its own and goes with the process however it ends.
class DiskSaveFile : public SaveFile {
 public:
  explicit DiskSaveFile(std::filesystem::path directory, std::string name = kSaveFile);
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

 private:
  std::filesystem::path plainPath() const;
  // Flushes the directory that holds the file, so that a new name or a removal survives a
  // power cut.
  void syncDirectory(const std::filesystem::path& file) const;
  void removeStaleCopies() const;

  std::filesystem::path directory_;
  std::string name_;
  int directoryFd_ = -1;  // open while the lock is held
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
  int failWith = 0;            // the errno with which writing and removing fail, 0 for none
};

}  // namespace platform
