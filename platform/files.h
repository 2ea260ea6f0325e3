// The game's one file channel: it reads the help text line by line and holds the score file
// of fixed-size records. Whatever the channel holds is closed before the next opening and
// when the channel goes away. Every failing operation throws failure::Failure with a file
// failure number (53 file not found, 57 device error, 61 disk full, 70 permission denied...).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/replace.h"

namespace platform {

// The rule for every file that the game writes (and reads back): it uses a name only as a plain
// file of the player's, so that a name planted in a shared directory cannot make it overwrite
// or show some other file. Returns where the file really lives:
// - the path itself when it names a regular file, whoever owns it (a score file that several
//   players share), or nothing yet (the game may create the file there);
// - the regular file at the end of symbolic links when every link and that file belong to the
//   player (the effective user).
// Returns nothing when the game must leave the name alone: a directory, a device, a pipe, a
// link of someone else's, or one that leads to someone else's file, to anything but a regular
// file, or to nothing. Where the name cannot even be looked at (a directory on the way that the
// player may not search), the path itself: opening it will say why.
std::optional<std::filesystem::path> plainFileOfPlayer(const std::filesystem::path& path);

// Removes the new copies (the name, a dot and six letters or digits, as mkostemp makes them)
// that games killed in the middle of a change left beside the file at `path`. Called by whoever
// holds the file's exclusive lock, so no other game is making a copy of it; a copy that a
// running game still holds anyway (it locks its copy from the start) stays.
void removeStaleCopies(const std::filesystem::path& path);

class FileChannel {
 public:
  virtual ~FileChannel() = default;

  virtual void close() = 0;

  // Whether the file of that name is the game's to use (plainFileOfPlayer). The record
  // operations refuse any other with failure 75, a path or file access error.
  virtual bool isPlainFileOfPlayer(const std::string& name) const = 0;
  // The file of that name as the player finds it: the name alone when it lies in the working
  // directory, its path otherwise.
  virtual std::string shownName(const std::string& name) const = 0;
  // False where the player chose to keep no files (the browser's page told to do without its
  // storage): the game then keeps no scores and says only that.
  virtual bool keepsFiles() const { return true; }

  // Opens a text file for reading, closing whatever the channel held.
  virtual void openText(const std::string& name) = 0;
  virtual bool atEnd() = 0;
  // The next line without its line end ("\n" or "\r\n").
  virtual std::string readLine() = 0;

  // Opens a file of records for reading and writing, creating it when it is missing; a file
  // that the player may read but not write is opened for reading (its changes fail). Several
  // games may share the file at once, so every later operation looks at the file as it is at
  // that moment, not as it was at the opening.
  virtual void openRecords(const std::string& name, int recordLength) = 0;
  // Record n (from 1) as the file holds it now; bytes beyond the end of the file read as zero
  // bytes. Never a record that a change is writing at the moment.
  virtual std::string readRecord(int number) = 0;
  // Rewrites record n (from 1) while no other game can touch the file: reads the record as the
  // file holds it now, hands it to `change` and writes what change returns in its place. A
  // record beyond the end extends the file (records skipped over read as zero bytes); every
  // other byte is kept. The change is on the disk before this returns; when it fails, the file
  // keeps every byte it had. When change returns the record unchanged nothing is written;
  // when it throws, nothing is written and the exception goes on. Returns the record as the
  // file now holds it.
  virtual std::string updateRecord(
      int number, const std::function<std::string(const std::string&)>& change) = 0;
};


// The channel over the files of one directory, the game's data directory. Text files (the
// instructions) may come from another directory, given at construction. A data directory that
// is missing is made, with its parents, when the record file is opened there. Record files are
// used only by the rule of plainFileOfPlayer.
//
// A change of a record file replaces the file whole (replaceFile): the new copy holds the old
// contents with the record written over them. A copy left behind by a game that was killed in
// the middle of a change is removed by the next change.
//
// A directory that the player may not write leaves no room for the copy, although the file
// itself may be writable: a score file shared by players who may not add files beside it, or
// not replace a file of someone else's. Then the record is written into the file itself and
// flushed; the file is made of records of a fixed length, so nothing but that record moves. A
// failure puts the old bytes back; a crash in the middle may leave that one record half-written.
//
// Games that share the file take turns through an advisory lock (flock) on the record file
// itself, held only for the moment of one operation: exclusive for a change, shared for a read,
// so that nobody reads a record while it is written in place. Since a change may replace the
// file by another one, whoever gets the lock checks that the name still leads to the file it
// locked; if not, the file was replaced while it waited, and it locks the new one instead.
class DiskFiles : public FileChannel {
 public:
  explicit DiskFiles(std::filesystem::path directory = ".",
                     std::filesystem::path textDirectory = {})
      : directory_(std::move(directory)), textDirectory_(std::move(textDirectory)) {}
  ~DiskFiles() override { close(); }
  DiskFiles(const DiskFiles&) = delete;
  DiskFiles& operator=(const DiskFiles&) = delete;

  void close() override;
  bool isPlainFileOfPlayer(const std::string& name) const override;
  std::string shownName(const std::string& name) const override;
  void openText(const std::string& name) override;
  bool atEnd() override;
  std::string readLine() override;
  void openRecords(const std::string& name, int recordLength) override;
  std::string readRecord(int number) override;
  std::string updateRecord(int number,
                           const std::function<std::string(const std::string&)>& change) override;

  const std::filesystem::path& directory() const { return directory_; }

  // For tests: a disk that fails at a chosen step (full, broken, not writable), or one that
  // takes its time there.
  void injectFaults(FaultHook hook) { fault_ = std::move(hook); }

 private:
  std::filesystem::path recordPath() const;
  // The file named (found at path, where it really lives) opened with flags and locked; -1
  // when it does not exist and flags do not create it.
  int openLocked(const std::filesystem::path& named, const std::filesystem::path& path, int flags,
                 int lockType);
  std::string readAt(int fd, int number);
  // Writes the changed record at offset `at` into the file itself.
  std::string writeInPlace(int fd, off_t at, const std::string& old, const std::string& next);
  int injected(FileStep step) const { return fault_ ? fault_(step) : 0; }

  std::filesystem::path directory_;
  std::filesystem::path textDirectory_;  // empty: the text files are in directory_
  std::FILE* text_ = nullptr;
  std::string recordName_;  // the record file the channel holds; empty when it holds none
  int recordLength_ = 0;
  FaultHook fault_;
};

}  // namespace platform
