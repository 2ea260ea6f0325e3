// The file channel over real files: the text reader, and the record file that several games
// may share, changed under a lock by replacing the whole file, or in place where its directory
// allows no new file (see files.h).
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include "failure/failure.h"
#include "platform/descriptor.h"
#include "platform/records.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int err) { throw failure::Failure(failure::failureFromErrno(err)); }

// A name that is not the game's to use (plainFileOfPlayer).
[[noreturn]] void refuse() { throw failure::Failure(failure::kPathFileAccessError); }

// Links followed at most from one name, as the system itself allows.
inline constexpr int kMaxLinks = 40;

// Opens where a file of the game really lives (plainFileOfPlayer of `named`), never through a
// link, and never anything but a regular file: a name swapped for something else since it was
// looked at is refused as well. -1 with errno when the open fails. Opened without waiting, so
// that a pipe in the file's place cannot hold the game up.
int openPlain(const fs::path& named, const fs::path& where, int flags) {
  Descriptor fd(::open(where.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno == ELOOP) refuse();
    return -1;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) < 0) fail(errno);
  if (!S_ISREG(st.st_mode) || (where != named && st.st_uid != ::geteuid())) refuse();
  return fd.release();
}

// The name of a new copy made beside the file `base`: the name, a dot and six letters or
// digits (as mkostemp makes them).
bool isCopyName(const std::string& name, const std::string& base) {
  if (name.size() != base.size() + 7 || !name.starts_with(base + ".")) return false;
  return std::all_of(name.end() - 6, name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

void removeStaleCopies(const fs::path& path) {
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const std::string base = path.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path copy = it->path();
    if (!isCopyName(copy.filename().string(), base)) continue;
    const Descriptor fd(::open(copy.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) < 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(copy.c_str());
  }
}

std::optional<fs::path> plainFileOfPlayer(const fs::path& path) {
  const uid_t player = ::geteuid();
  fs::path at = path;
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) < 0) {
      if (links == 0) return at;  // nothing there yet, or nothing to see: the open decides
      return std::nullopt;        // a link to nothing would create the file wherever it points
    }
    if (S_ISREG(st.st_mode)) {
      if (links > 0 && st.st_uid != player) return std::nullopt;
      return at;
    }
    if (!S_ISLNK(st.st_mode) || st.st_uid != player) return std::nullopt;
    std::error_code ec;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) return std::nullopt;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return std::nullopt;
}

void DiskFiles::close() {
  if (text_ != nullptr) {
    std::fclose(text_);
    text_ = nullptr;
  }
  recordName_.clear();
}

bool DiskFiles::isPlainFileOfPlayer(const std::string& name) const {
  return plainFileOfPlayer(directory_ / name).has_value();
}

std::string DiskFiles::shownName(const std::string& name) const {
  std::error_code ec;
  if (directory_.empty() || fs::equivalent(directory_, ".", ec)) return name;
  return (directory_ / name).string();
}

void DiskFiles::openText(const std::string& name) {
  close();
  text_ = std::fopen(((textDirectory_.empty() ? directory_ : textDirectory_) / name).c_str(), "rb");
  if (text_ == nullptr) fail(errno);
}

bool DiskFiles::atEnd() {
  if (text_ == nullptr) fail(EBADF);
  const int c = std::getc(text_);
  if (c == EOF) {
    if (std::ferror(text_)) fail(errno != 0 ? errno : EIO);
    return true;
  }
  std::ungetc(c, text_);
  return false;
}

std::string DiskFiles::readLine() {
  if (text_ == nullptr) fail(EBADF);
  std::string line;
  for (int c; (c = std::getc(text_)) != EOF;) {
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (std::ferror(text_)) fail(errno != 0 ? errno : EIO);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

fs::path DiskFiles::recordPath() const {
  if (recordName_.empty()) fail(EBADF);
  // A change may replace the file, so it has to happen where the file really lives: through a
  // symbolic link the link would be replaced instead.
  std::optional<fs::path> where = plainFileOfPlayer(directory_ / recordName_);
  if (!where) refuse();
  return *where;
}

void DiskFiles::openRecords(const std::string& name, int recordLength) {
  close();
  const fs::path named = directory_ / name;
  const std::optional<fs::path> where = plainFileOfPlayer(named);
  if (!where) refuse();
  if (const int err = injected(FileStep::kOpen)) fail(err);
  std::error_code made;
  fs::create_directories(directory_, made);
  if (made) fail(made.value());
  Descriptor fd(openPlain(named, *where, O_RDWR | O_CREAT));
  if (fd.get() < 0) {
    const int err = errno;
    // A file that the player may only read still shows its records.
    if (err != EACCES && err != EPERM && err != EROFS) fail(err);
    Descriptor readOnly(openPlain(named, *where, O_RDONLY));
    if (readOnly.get() < 0) fail(err);
  }
  recordName_ = name;
  recordLength_ = recordLength;
}

std::string DiskFiles::readAt(int fd, int number) {
  const auto at = static_cast<off_t>(records::offsetOf(number, recordLength_));
  std::string held(static_cast<std::size_t>(recordLength_), '\0');
  try {
    step(fault_, FileStep::kRead);
    held.resize(readSome(fd, held.data(), held.size(), at, FileStep::kRead));
  } catch (const FileStepFailed& e) {
    fail(e.code().value());
  }
  return records::fromHeld(held, recordLength_);
}

std::string DiskFiles::readRecord(int number) {
  const fs::path path = recordPath();
  records::offsetOf(number, recordLength_);  // a bad record number fails before the file opens
  const Descriptor fd(openLocked(directory_ / recordName_, path, O_RDONLY, LOCK_SH));
  // Removed since the opening: a file without bytes.
  if (fd.get() < 0) return records::recordIn({}, number, recordLength_);
  return readAt(fd.get(), number);
}

int DiskFiles::openLocked(const fs::path& named, const fs::path& path, int flags, int lockType) {
  for (;;) {
    if (const int err = injected(FileStep::kOpen)) fail(err);
    Descriptor fd(openPlain(named, path, flags));
    if (fd.get() < 0) {
      if (errno == ENOENT && (flags & O_CREAT) == 0) return -1;
      fail(errno);
    }
    if (const int err = injected(FileStep::kLock)) fail(err);
    while (::flock(fd.get(), lockType) < 0) {
      if (errno != EINTR) fail(errno);
    }
    struct stat held {};
    struct stat now {};
    if (::fstat(fd.get(), &held) < 0) fail(errno);
    if (::lstat(path.c_str(), &now) == 0) {
      if (held.st_dev == now.st_dev && held.st_ino == now.st_ino) return fd.release();
    } else if (errno != ENOENT) {
      fail(errno);
    }
    // Another game replaced the file (or someone removed it) while this one waited for the
    // lock: the lock held is on a file nobody reads any more. Lock the one the name leads to.
  }
}

std::string DiskFiles::updateRecord(int number,
                                    const std::function<std::string(const std::string&)>& change) {
  const fs::path path = recordPath();
  const auto place = static_cast<off_t>(records::offsetOf(number, recordLength_));
  // Opened for writing although the change goes to a new copy: a file that may not be written
  // stays unwritable, as it would be if it were changed in place.
  const Descriptor file(openLocked(directory_ / recordName_, path, O_RDWR | O_CREAT, LOCK_EX));
  const std::string current = readAt(file.get(), number);
  const std::optional<std::string> changed =
      records::changed(current, change(current), recordLength_);
  if (!changed) return current;
  const std::string& next = *changed;

  removeStaleCopies(path);
  struct stat old {};
  if (::fstat(file.get(), &old) < 0) fail(errno);

  try {
    replaceFile(path, file.get(), [&](int copy) {
      step(fault_, FileStep::kCopy);
      std::array<char, 1 << 16> buffer;
      for (off_t at = 0;;) {
        const std::size_t n = readSome(file.get(), buffer.data(), buffer.size(), at,
                                       FileStep::kCopy);
        if (n == 0) break;
        writeAll(copy, buffer.data(), n, at, FileStep::kCopy);
        at += static_cast<off_t>(n);
      }
      // A record beyond the end leaves a gap that reads as zero bytes.
      step(fault_, FileStep::kWrite);
      writeAll(copy, next.data(), next.size(), place, FileStep::kWrite);
    }, fault_);
  } catch (const FileStepFailed& e) {
    // A directory that takes no new file, or does not let the player replace this one (a
    // shared directory where only a file's owner may): the change goes into the file itself.
    // A file with other names (hard links) is not changed in place: the change would show
    // through those names too.
    const int err = e.code().value();
    const bool placing = e.step() == FileStep::kCreateTemp || e.step() == FileStep::kRename;
    if (placing && (err == EACCES || err == EPERM) && old.st_nlink == 1) {
      return writeInPlace(file.get(), place, current, next);
    }
    fail(err);
  }
  return next;
}

std::string DiskFiles::writeInPlace(int fd, off_t at, const std::string& old,
                                    const std::string& next) {
  struct stat before {};
  if (::fstat(fd, &before) < 0) fail(errno);
  try {
    step(fault_, FileStep::kWriteInPlace);
    writeAll(fd, next.data(), next.size(), at, FileStep::kWriteInPlace);
    step(fault_, FileStep::kSyncInPlace);
    syncFile(fd, FileStep::kSyncInPlace);
  } catch (const FileStepFailed& e) {
    // Back to the bytes the file had: the old record where the file held it, and the old
    // length where the record went beyond it. As far as the disk still lets it; the failure
    // goes on either way.
    if (at < before.st_size) {
      const std::size_t held = std::min(old.size(), static_cast<std::size_t>(before.st_size - at));
      [[maybe_unused]] const ssize_t n = ::pwrite(fd, old.data(), held, at);
    }
    [[maybe_unused]] const int cut = ::ftruncate(fd, before.st_size);
    ::fsync(fd);
    fail(e.code().value());
  }
  return next;
}

}  // namespace platform
