// ZELMO.SAV on the disk: read whole, replaced whole, and the data directory's lock.
#include "platform/save_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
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

SaveNames saveNames(bool ownDirectory, uid_t player) {
  if (ownDirectory) return {kSaveFile, "ZELMO.LCK"};
  const std::string mine = "ZELMO-" + std::to_string(player);
  return {mine + ".SAV", mine + ".LCK"};
}

DiskSaveFile::DiskSaveFile(fs::path directory, std::string name)
    : directory_(std::move(directory)), name_(std::move(name)) {
  if (directory_.empty()) directory_ = ".";
  struct stat dir {};
  // A directory not made yet will be the player's own.
  const bool own = ::stat(directory_.c_str(), &dir) < 0 || dir.st_uid == ::geteuid();
  const SaveNames names = saveNames(own, ::geteuid());
  if (name_.empty()) name_ = names.game;
  lockName_ = names.lock;
}

DiskSaveFile::~DiskSaveFile() {
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::string DiskSaveFile::name() const {
  std::error_code ec;
  if (fs::equivalent(directory_, ".", ec)) return name_;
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
  if (locked_) return true;
  // The data directory is made when first needed.
  std::error_code made;
  fs::create_directories(directory_, made);
  if (made) fail(made.value(), directory_.string());
  const fs::path lockPath = directory_ / lockName_;
  Descriptor fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                       0600));
  if (fd.get() >= 0) {
    struct stat st {};
    if (::fstat(fd.get(), &st) < 0) fail(errno, lockPath.string());
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      // Someone else has taken the name: their lock cannot stand in this player's way, and
      // the game is kept without one.
      locked_ = true;
      platform::removeStaleCopies(path());
      return true;
    }
  } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
    // A directory that takes no new file: its own lock, as far as the player may take it.
    fd.reset(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) fail(errno, directory_.string());
  } else if (errno == ELOOP || errno == ENXIO) {
    locked_ = true;  // a link or a device in the lock's place: nobody's lock
    return true;
  } else {
    fail(errno, lockPath.string());
  }
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) < 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    // A file system without locks: nobody can hold this one, so this program plays as if it
    // held it.
    if (errno == ENOLCK || errno == EINVAL || errno == ENOTSUP) break;
    fail(errno, directory_.string());
  }
  lockFd_ = fd.release();
  locked_ = true;
  // A program killed while it wrote its new copy leaves the copy behind; the lock makes this
  // program the only one that writes copies of this player's game here.
  platform::removeStaleCopies(path());
  return true;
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
  if (info.st_uid != ::geteuid()) throw NotPlayers(name() + " is another user's");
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

void DiskSaveFile::syncDirectory() const {
  const Descriptor dir(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || (fault_ && fault_(FileStep::kSyncDirectory) != 0)) return;
  while (::fsync(dir.get()) < 0 && errno == EINTR) {
  }
}

void DiskSaveFile::write(std::string_view bytes) {
  // Where the file really lives: through a link, the link would be replaced instead.
  const fs::path file = plainPath();
  const Descriptor old(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (old.get() >= 0 && ::fstat(old.get(), &info) == 0 && info.st_uid != ::geteuid()) {
    throw NotPlayers(name() + " is another user's");
  }
  replaceFile(file, old.get(), [&](int copy) {
    step(fault_, FileStep::kWrite);
    writeAll(copy, bytes.data(), bytes.size(), 0, FileStep::kWrite);
  }, fault_);
}

void DiskSaveFile::remove() {
  // Only the name in the data directory goes: through a link, the link itself, so that nothing
  // outside the directory is removed, and no link is left leading to a finished game.
  const fs::path named = path();
  struct stat st {};
  if (::lstat(named.c_str(), &st) < 0) {
    if (errno == ENOENT) return;
    fail(errno, name());
  }
  if (S_ISLNK(st.st_mode) ? st.st_uid != ::geteuid() : !S_ISREG(st.st_mode)) {
    throw NotPlainFile(name() + " is not a plain file");
  }
  if (!S_ISLNK(st.st_mode) && st.st_uid != ::geteuid()) {
    throw NotPlayers(name() + " is another user's");
  }
  int err = 0;
  try {
    step(fault_, FileStep::kRemove);
    if (::unlink(named.c_str()) == 0 || errno == ENOENT) {
      syncDirectory();
      return;
    }
    err = errno;
  } catch (const FileStepFailed& e) {
    err = e.code().value();
  }
  // A directory where the player may not remove the file (one that takes no change, or lets only
  // its owner remove files): the game is ended in the file itself, which then holds no bytes.
  try {
    const fs::path file = plainPath();
    const Descriptor fd(::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw FileStepFailed(FileStep::kWriteInPlace, errno);
    step(fault_, FileStep::kWriteInPlace);
    if (::ftruncate(fd.get(), 0) < 0) throw FileStepFailed(FileStep::kWriteInPlace, errno);
    step(fault_, FileStep::kSyncInPlace);
    syncFile(fd.get(), FileStep::kSyncInPlace);
  } catch (const std::exception&) {
    // Neither: the removal's reason is the one to tell.
    fail(err, name());
  }
}

void DiskSaveFile::keepAside() {
  // What is put aside is the name in the data directory, a link as a link: never the file that
  // a link leads to, which may lie anywhere.
  const fs::path named = path();
  struct stat st {};
  if (::lstat(named.c_str(), &st) < 0) fail(errno, name());
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    throw NotPlainFile(name() + " is not a plain file");
  }
  if (st.st_uid != ::geteuid()) throw NotPlayers(name() + " is another user's");
  const fs::path bad = named.string() + ".bad";
  if (::rename(named.c_str(), bad.c_str()) < 0) fail(errno, name());
  syncDirectory();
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
