// A file that only ever grows: a recording of the game, written as the game goes. Every append
// is written and flushed to the disk before it returns, so that a crash, a kill or a power cut
// keeps everything appended before it; a crash in the middle of an append may leave a part of
// that last append at the end. The file is used only by the rule of the game's files
// (plainFileOfPlayer), and only when it belongs to the player.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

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
  explicit AppendFile(const std::filesystem::path& path, std::int64_t keep = -1,
                      FaultHook hook = {});
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Writes the bytes at the end and flushes them to the disk. Throws std::system_error; a
  // failed append may leave part of its bytes.
  void append(std::string_view bytes);
  // The file's length: what it held and what was appended since.
  std::uint64_t size() const { return size_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int step(FileStep s) const { return hook_ ? hook_(s) : 0; }

  std::filesystem::path path_;
  FaultHook hook_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace platform
