// Replacing a file whole: the new copy beside it, flushed, renamed over it, the directory
// flushed (see replace.h).
#include "platform/replace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/descriptor.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void failed(FileStep during, int err) { throw FileStepFailed(during, err); }

// The new copy until it has taken the old one's place; removed if it never does.
struct TempFile {
  std::string path;
  bool placed = false;
  ~TempFile() {
    if (!path.empty() && !placed) ::unlink(path.c_str());
  }
};

}  // namespace

void step(const FaultHook& hook, FileStep which) {
  if (!hook) return;
  if (const int err = hook(which)) failed(which, err);
}

void writeAll(int fd, const char* data, std::size_t size, off_t at, FileStep during) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      failed(during, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::size_t readSome(int fd, char* data, std::size_t size, off_t at, FileStep during) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      failed(during, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void syncFile(int fd, FileStep during) {
  while (::fsync(fd) < 0) {
    if (errno != EINTR) failed(during, errno);
  }
}

void replaceFile(const fs::path& path, int like, const std::function<void(int)>& fill,
                 const FaultHook& hook) {
  // Beside the old file, so that the rename cannot cross file systems.
  TempFile temp;
  std::string pattern = path.string() + ".XXXXXX";
  step(hook, FileStep::kCreateTemp);
  Descriptor copy(::mkostemp(pattern.data(), O_CLOEXEC));
  if (copy.get() < 0) failed(FileStep::kCreateTemp, errno);
  temp.path = pattern;
  if (::flock(copy.get(), LOCK_EX) < 0) failed(FileStep::kCreateTemp, errno);
  if (like >= 0) {
    struct stat old {};
    if (::fstat(like, &old) < 0) failed(FileStep::kCreateTemp, errno);
    if (::fchmod(copy.get(), old.st_mode & 07777) < 0) failed(FileStep::kCreateTemp, errno);
    if (old.st_gid != ::getegid() &&
        ::fchown(copy.get(), static_cast<uid_t>(-1), old.st_gid) < 0) {
      // Not one of the file's group: the new copy has the player's own group.
    }
  }

  fill(copy.get());

  // On the disk before the name leads to it: after a power cut the name holds either the old
  // file or the whole new one, never a file that was named before it was written.
  step(hook, FileStep::kSyncTemp);
  syncFile(copy.get(), FileStep::kSyncTemp);
  step(hook, FileStep::kCloseTemp);
  if (::close(copy.release()) < 0 && errno != EINTR) failed(FileStep::kCloseTemp, errno);

  // The moment of the change: until here the old file is untouched, from here on the name
  // leads to the complete new one.
  step(hook, FileStep::kRename);
  if (::rename(temp.path.c_str(), path.c_str()) < 0) failed(FileStep::kRename, errno);
  temp.placed = true;

  // The change is made: a directory that cannot be flushed is no failure of it (replace.h).
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0 && (!hook || hook(FileStep::kSyncDirectory) == 0)) {
    while (::fsync(directory.get()) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace platform
