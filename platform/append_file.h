// A file that only ever grows: a recording of the game, written as the game goes. Every append
// is written at once (a kill loses nothing of it) and flushed to the disk by a helper thread of
// the file's own, at most once in a while, so that the game never waits for the disk and the
// disk is not kept busy: durable() says how much of the file a power cut would keep. The file is used only by the rule of the game's files
// (plainFileOfPlayer), and only when it belongs to the player.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/files.h"

namespace platform {

class AppendFile {
 public:
  // Opens the file at path for appending, creating it (and its directory) when missing. With
  // keep, the file goes on after its first `keep` bytes and whatever follows them goes: a file
  // shorter than that cannot go on. Throws std::system_error; a name that is not a plain file
  // of the player's fails with EPERM. The fault hook is asked before each step (kOpen for the
  // opening, kWriteInPlace for each write, kSyncInPlace for each flush, kSyncDirectory when the
  // file was made).
  // Flushes come at least `every` apart, unless flush() asks for one or more than `most` bytes
  // wait for one.
  explicit AppendFile(const std::filesystem::path& path, std::int64_t keep = -1,
                      FaultHook hook = {}, std::chrono::milliseconds every = {},
                      std::uint64_t most = 0);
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
