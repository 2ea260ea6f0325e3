// A file that only ever grows: a recording of the game, written as the game goes. Every append
// is written at once (a kill loses nothing of it) and flushed to the disk by a helper thread of
// the file's own, at most once in a while, so that the game never waits for the disk and the
// disk is not kept busy: durable() says how much of the file a power cut would keep. The file is
// only ever a plain file of the player's, and it is found or made by one of three rules
// (Making), so that a name planted in a shared directory cannot lead the writes elsewhere.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/descriptor.h"
#include "platform/files.h"

namespace platform {

// The name is taken by something that the game never writes into: a symbolic link, a folder or
// a device in a file's place, a file in a folder's place, or a file or folder of someone else's.
// what() says which, in words for the player ("recordings is not a folder of yours (a symbolic
// link)").
class NotOwnFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A folder of the player's own inside another, held open while files are made in it: a file is
// made relative to the folder itself, not by its path, so that whatever takes the folder's name
// in the meantime cannot lead the file somewhere else.
class OwnFolder {
 public:
  // The folder `name` of `parent`, made when missing (and `parent` with its parents, which the
  // player chose). Throws NotOwnFile when the name is taken by anything but a real folder of
  // the effective user's (a symbolic link is never followed), std::system_error when the folder
  // cannot be made or opened.
  OwnFolder(const std::filesystem::path& parent, const std::string& name);
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  // Makes a new file in the folder, open for appending: under `name` (a name without folders),
  // or with orNext, where anything has that name already, under the first free one of
  // NAME-2.EXT, NAME-3.EXT... (NAME-999.EXT at most); never over anything, never through a
  // link. Returns its descriptor and sets `name` to the name it got. Throws std::system_error
  // (EEXIST where the name is taken).
  int makeFile(std::string& name, bool orNext = true) const;
  // Flushes the folder, so that its new names survive a power cut; no failure when it cannot.
  void sync() const;
  // Where the file is (for a new file in a folder, under the name it got).
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  Descriptor fd_{-1};
};

// How an AppendFile comes by its file.
enum class Making {
  // The file that the player named (zelmo --record FILE): made when missing, with its folders;
  // never through a symbolic link at the name itself, never a file of someone else's.
  kNamed,
  // A file that the game made earlier and found again by its path (the resumed game's
  // recording): by the rule of the game's files (plainFileOfPlayer). Where none of it had
  // reached the disk and there is no file yet, it is made as a new file is, in a folder of the
  // player's own, under that very name.
  kFound,
  // A new file in a folder of the player's own: the path's folder, inside the one above it
  // (the data directory), must be a real folder of the player's (OwnFolder), made when missing;
  // the file is made in it under the path's name or the next free one (OwnFolder::makeFile).
  kNewInFolder,
};

// A file for an AppendFile: its path, and by which rule it is opened. A path alone (it converts
// to a place) is a file that the player named.
struct AppendPlace {
  AppendPlace(std::filesystem::path file, Making how = Making::kNamed)
      : path(std::move(file)), making(how) {}
  std::filesystem::path path;
  Making making;
};

class AppendFile {
 public:
  // Opens the file of the place for appending, by the place's rule (Making), creating it when
  // missing. With keep, the file goes on after its first `keep` bytes and whatever follows them
  // goes: a file shorter than that cannot go on. Throws NotOwnFile where the rule refuses the
  // name, std::system_error where the opening fails. The fault hook is asked before each step
  // (kOpen for the opening, kWriteInPlace for each write, kSyncInPlace for each flush,
  // kSyncDirectory when the file was made).
  // Flushes come at least `every` apart, unless flush() asks for one or more than `most` bytes
  // wait for one.
  explicit AppendFile(const AppendPlace& place, std::int64_t keep = -1, FaultHook hook = {},
                      std::chrono::milliseconds every = {}, std::uint64_t most = 0);
  // Waits for the last flush.
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Writes the bytes at the end and has them flushed to the disk. Throws std::system_error; a
  // failed append may leave part of its bytes. A flush that failed fails the next append.
  void append(std::string_view bytes);
  // Waits until everything appended is on the disk. Throws std::system_error.
  void flush();
  // The file's length: what it held and what was appended since.
  std::uint64_t size() const { return size_; }
  // How much of it is on the disk for sure.
  std::uint64_t durable() const { return durable_.load(); }
  // Where the file is (for a new file in a folder, under the name it got).
  const std::filesystem::path& path() const { return path_; }

 private:
  int step(FileStep s) const { return hook_ ? hook_(s) : 0; }
  void flusher();
  void checkFlushed();

  std::filesystem::path path_;
  FaultHook hook_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::atomic<std::uint64_t> durable_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable flushed_;
  std::uint64_t wanted_ = 0;  // the length that the flusher is asked to make durable
  int failed_ = 0;            // the errno of a failed flush
  bool stopping_ = false;
  bool urgent_ = false;       // flush() waits
  std::chrono::milliseconds every_;
  std::uint64_t most_;
  std::thread thread_;
};

}  // namespace platform
