// ZELMO.SAV on the disk: read whole, replaced whole, and the data directory's lock.
#include "platform/save_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/descriptor.h"
#include "platform/files.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

}  // namespace

DiskSaveFile::DiskSaveFile(fs::path directory, std::string name)
    : directory_(std::move(directory)), name_(std::move(name)) {}

DiskSaveFile::~DiskSaveFile() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
}

std::string DiskSaveFile::name() const {
  std::error_code ec;
  if (directory_.empty() || fs::equivalent(directory_, ".", ec)) return name_;
  return path().string();
}

fs::path DiskSaveFile::plainPath() const {
  // The score file's rule: the name is used only as a plain file of the player's, through
  // links of the player's own to a file of the player's own.
  std::optional<fs::path> where = plainFileOfPlayer(path());
  if (!where) throw NotPlainFile(name() + " is not a plain file");
  return *where;
}

bool DiskSaveFile::lock() {
  if (directoryFd_ >= 0) return true;
  const fs::path folder = directory_.empty() ? fs::path(".") : directory_;
  // The data directory is made when first needed.
  std::error_code made;
  fs::create_directories(folder, made);
  if (made) fail(made.value(), folder.string());
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, folder.string());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    // A file system without locks: nobody can hold this one, so this program plays as if it
    // held it.
    if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP) break;
    fail(errno, folder.string());
  }
  directoryFd_ = fd.release();
  removeStaleCopies();
  return true;
}

void DiskSaveFile::removeStaleCopies() const {
  // A program killed while it wrote its new copy leaves the copy behind; the data directory's
  // lock makes this program the only one that writes copies here.
  platform::removeStaleCopies(path());
}

std::optional<std::string> DiskSaveFile::read() {
  const fs::path file = plainPath();
  // Never through a link swapped in since, and without blocking: a pipe of that name must not
  // hang the game.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    if (errno == EISDIR || errno == ENXIO || errno == ELOOP) {
      throw NotPlainFile(name() + " is not a plain file");
    }
    fail(errno, name());
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) < 0) fail(errno, name());
  if (!S_ISREG(info.st_mode)) throw NotPlainFile(name() + " is not a plain file");
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, name());
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // No saved game comes near this size: what is bigger is not one, and need not be read.
    if (bytes.size() > (1u << 20)) break;
  }
  return bytes;
}

void DiskSaveFile::syncDirectory(const fs::path& file) const {
  fs::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) fail(errno, folder.string());
  while (::fsync(dir.get()) < 0) {
    if (errno == EINTR) continue;
    // A file system that cannot flush a directory says so; there is nothing more to do there.
    if (errno == EINVAL || errno == ENOTSUP) return;
    fail(errno, folder.string());
  }
}

void DiskSaveFile::write(std::string_view bytes) {
  // Where the file really lives: through a link, the link would be replaced instead.
  const fs::path file = plainPath();
  std::string copy = file.string() + ".XXXXXX";
  Descriptor fd(::mkostemp(copy.data(), O_CLOEXEC));
  if (fd.get() < 0) fail(errno, name());
  bool placed = false;
  struct Cleanup {
    const std::string& path;
    const bool& placed;
    ~Cleanup() {
      if (!placed) ::unlink(path.c_str());
    }
  } cleanup{copy, placed};

  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, name());
    }
    done += static_cast<std::size_t>(n);
  }
  // On the disk before the name leads to it: after a power cut the name holds either the old
  // game or the whole new one, never a file that was named before it was written.
  while (::fsync(fd.get()) < 0) {
    if (errno != EINTR) fail(errno, name());
  }
  if (::close(fd.release()) < 0 && errno != EINTR) fail(errno, name());
  if (::rename(copy.c_str(), file.c_str()) < 0) fail(errno, name());
  placed = true;
  syncDirectory(file);
}

void DiskSaveFile::remove() {
  // The file where it lives, and a link of the player's that led there: a link left leading to
  // nothing would keep every later game from being saved.
  const fs::path file = plainPath();
  for (const fs::path& gone : {file, path()}) {
    if (::unlink(gone.c_str()) < 0 && errno != ENOENT) fail(errno, name());
  }
  syncDirectory(file);
}

void DiskSaveFile::keepAside() {
  const fs::path file = plainPath();
  const fs::path bad = file.string() + ".bad";
  if (::rename(file.c_str(), bad.c_str()) < 0) fail(errno, name());
  if (file != path()) ::unlink(path().c_str());
  syncDirectory(file);
}

void MemorySaveFile::write(std::string_view data) {
  if (failWith != 0) fail(failWith, name());
  bytes = std::string(data);
  ++writes;
}

void MemorySaveFile::remove() {
  if (failWith != 0) fail(failWith, name());
  bytes.reset();
}

void MemorySaveFile::keepAside() {
  if (failWith != 0) fail(failWith, name());
  aside = bytes;
  bytes.reset();
}

}  // namespace platform
