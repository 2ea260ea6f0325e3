// The game's one file channel: it reads the help text line by line and holds the score file
// of fixed-size records. Whatever the channel holds is closed before the next opening and
// when the channel goes away. Every failing operation throws failure::Failure with a file
// failure number (53 file not found, 57 device error, 61 disk full, 70 permission denied...).
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

class FileChannel {
 public:
  virtual ~FileChannel() = default;

  virtual void close() = 0;

  // Opens a text file for reading, closing whatever the channel held.
  virtual void openText(const std::string& name) = 0;
  virtual bool atEnd() = 0;
  // The next line without its line end ("\n" or "\r\n").
  virtual std::string readLine() = 0;

  // Opens a file of records for reading and writing, creating it when it is missing. Several
  // games may share the file at once, so every later operation looks at the file as it is at
  // that moment, not as it was at the opening.
  virtual void openRecords(const std::string& name, int recordLength) = 0;
  // Record n (from 1) as the file holds it now; bytes beyond the end of the file read as zero
  // bytes.
  virtual std::string readRecord(int number) = 0;
  // Rewrites record n (from 1) while no other game can touch the file: reads the record as the
  // file holds it now, hands it to `change` and writes what change returns in its place. A
  // record beyond the end extends the file (records skipped over read as zero bytes); every
  // other byte is kept. Either the whole change reaches the disk before this returns, or the
  // file keeps every byte it had. When change returns the record unchanged nothing is written;
  // when it throws, nothing is written and the exception goes on. Returns the record as the
  // file now holds it.
  virtual std::string updateRecord(
      int number, const std::function<std::string(const std::string&)>& change) = 0;
};

// The steps of the record operations of DiskFiles, in the order they happen, for tests that
// make one of them fail.
enum class FileStep {
  kOpen,           // opening (or creating) the record file
  kLock,           // waiting for the file's lock
  kRead,           // reading the record
  kCreateTemp,     // creating the new copy of the file beside it
  kCopy,           // copying the old contents into the new copy
  kWrite,          // writing the changed record into the new copy
  kSyncTemp,       // flushing the new copy to the disk
  kCloseTemp,      // closing the new copy
  kRename,         // putting the new copy in the old one's place
  kSyncDirectory,  // flushing the directory, so the new name survives a power loss
};

// Called before each step; returns 0 to let the step run, or the errno it shall fail with.
using FaultHook = std::function<int(FileStep)>;

// The channel over the files of one directory, the game's data directory. Text files (the
// instructions) may come from another directory, given at construction. A data directory that
// is missing is made, with its parents, when the record file is opened there.
//
// A record file is never changed in place. A change copies the whole file into a new file in
// the same directory, writes the record there, flushes it, renames it over the old file and
// flushes the directory: a crash or a power loss at any moment leaves either the old file or
// the new one, and a failing disk leaves the old one untouched.
//
// Games that share the file take turns through an advisory lock (flock) on the record file
// itself, held only for the moment of one operation. Since a change replaces the file by
// another one, whoever gets the lock checks that the name still leads to the file it locked;
// if not, the file was replaced while it waited, and it locks the new one instead.
class DiskFiles : public FileChannel {
 public:
  explicit DiskFiles(std::filesystem::path directory = ".",
                     std::filesystem::path textDirectory = {})
      : directory_(std::move(directory)), textDirectory_(std::move(textDirectory)) {}
  ~DiskFiles() override { close(); }
  DiskFiles(const DiskFiles&) = delete;
  DiskFiles& operator=(const DiskFiles&) = delete;

  void close() override;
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
  int openLocked(const std::filesystem::path& path, int lockType);
  std::string readAt(int fd, int number);
  int injected(FileStep step) const { return fault_ ? fault_(step) : 0; }

  std::filesystem::path directory_;
  std::filesystem::path textDirectory_;  // empty: the text files are in directory_
  std::FILE* text_ = nullptr;
  std::string recordName_;  // the record file the channel holds; empty when it holds none
  int recordLength_ = 0;
  FaultHook fault_;
};

}  // namespace platform
