// Replacing a file of the game whole, the one way in which the game changes ZELMO.DAT and
// ZELMO.SAV on the disk: a new copy is written beside the file, flushed, renamed over it, and
// the directory flushed. A crash, a kill or a power cut at any moment leaves either the old file
// or the whole new one; a failing disk leaves the old one untouched and no copy behind.
//
// Once the rename has happened the file is kept: a failed flush of the directory is no failure.
//
// Failures of these steps are std::system_error with the errno (generic category); the file
// channel turns them into the game's failure numbers, the saved game's keeper tells the reason.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <system_error>

namespace platform {

// The steps of a change of the game's files, in the order they happen, for tests that make one
// of them fail (or take their time).
enum class FileStep {
  kOpen,           // opening (or creating) the record file
  kLock,           // waiting for the file's lock
  kRead,           // reading the record
  kCreateTemp,     // creating the new copy of the file beside it
  kCopy,           // copying the old contents into the new copy
  kWrite,          // writing the changed record (or the saved game) into the new copy
  kSyncTemp,       // flushing the new copy to the disk
  kCloseTemp,      // closing the new copy
  kRename,         // putting the new copy in the old one's place
  kSyncDirectory,  // flushing the directory, so the new name survives a power loss
  // Where no new copy may be made beside the file, or put in its place (kCreateTemp or kRename
  // failed for want of permission):
  kWriteInPlace,  // writing the change into the file itself
  kSyncInPlace,   // flushing the file
  kRemove,        // removing the file (the saved game of a game that has ended)
};

// Called before each step; returns 0 to let the step run, or the errno it shall fail with.
using FaultHook = std::function<int(FileStep)>;

// A step that failed, with its errno.
class FileStepFailed : public std::system_error {
 public:
  FileStepFailed(FileStep step, int err)
      : std::system_error(err, std::generic_category()), step_(step) {}
  FileStep step() const { return step_; }

 private:
  FileStep step_;
};

// Runs the hook before a step: throws the failure it asks for.
void step(const FaultHook& hook, FileStep which);

// The whole of the bytes at offset `at`, or the failure of the step.
void writeAll(int fd, const char* data, std::size_t size, off_t at, FileStep during);
// Up to size bytes from offset at; fewer at the end of the file.
std::size_t readSome(int fd, char* data, std::size_t size, off_t at, FileStep during);
// fsync, again while a signal interrupts it.
void syncFile(int fd, FileStep during);

// Replaces the regular file at `path` (where the file really lives: never a symbolic link, which
// the rename would replace instead) by a new copy into which `fill` writes the new contents
// (with writeAll, from offset 0). The copy gets the permissions of the old file and, where the
// player may give it, its group (`like`: the old file's descriptor), or for a new file (`like`
// -1) the player's alone (0600). It is locked from its creation on, so that no other program takes it
// for a copy left behind by a killed one (removeStaleCopies). Throws FileStepFailed; before
// the rename, the old file keeps every byte and no copy remains.
void replaceFile(const std::filesystem::path& path, int like, const std::function<void(int)>& fill,
                 const FaultHook& hook);

}  // namespace platform
