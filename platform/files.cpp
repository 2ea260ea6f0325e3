// The file channel over real files: the text reader, and the record file that several games
// may share, changed only by replacing the whole file under a lock (see files.h).
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "failure/failure.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int err) { throw failure::Failure(failure::failureFromErrno(err)); }

// An open file descriptor, closed (and so unlocked) when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// The new copy of a file until it has taken the old one's place; removed if it never does.
struct TempFile {
  std::string path;
  bool placed = false;
  ~TempFile() {
    if (!path.empty() && !placed) ::unlink(path.c_str());
  }
};

void writeAll(int fd, const char* data, std::size_t size, off_t at) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

// Up to size bytes from offset at; fewer at the end of the file.
std::size_t readSome(int fd, char* data, std::size_t size, off_t at) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, data + done, size - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

void DiskFiles::close() {
  if (text_ != nullptr) {
    std::fclose(text_);
    text_ = nullptr;
  }
  recordName_.clear();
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
  fs::path path = directory_ / recordName_;
  // A change replaces the file, so it has to happen where the file really lives: through a
  // symbolic link the link would be replaced instead.
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path target = fs::canonical(path, ec);
    if (!ec) path = std::move(target);
  }
  return path;
}

void DiskFiles::openRecords(const std::string& name, int recordLength) {
  close();
  const fs::path path = directory_ / name;
  if (const int err = injected(FileStep::kOpen)) fail(err);
  std::error_code made;
  fs::create_directories(directory_, made);
  if (made) fail(made.value());
  Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) fail(errno);
  recordName_ = name;
  recordLength_ = recordLength;
}

std::string DiskFiles::readAt(int fd, int number) {
  if (number < 1) throw failure::Failure(failure::kBadRecordNumber);
  std::string data(static_cast<std::size_t>(recordLength_), '\0');
  if (const int err = injected(FileStep::kRead)) fail(err);
  // Beyond the end of the file the rest stays zero bytes.
  readSome(fd, data.data(), data.size(), static_cast<off_t>(number - 1) * recordLength_);
  return data;
}

std::string DiskFiles::readRecord(int number) {
  const fs::path path = recordPath();
  if (number < 1) throw failure::Failure(failure::kBadRecordNumber);
  // No lock is needed to read: the file is only ever replaced whole, never changed in place,
  // so whichever file the name leads to at the opening is complete.
  if (const int err = injected(FileStep::kOpen)) fail(err);
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Removed since the opening: a file without bytes, whose records read as zero bytes.
    if (errno == ENOENT) {
      return std::string(static_cast<std::size_t>(recordLength_), '\0');
    }
    fail(errno);
  }
  return readAt(fd.get(), number);
}

int DiskFiles::openLocked(const fs::path& path, int lockType) {
  for (;;) {
    if (const int err = injected(FileStep::kOpen)) fail(err);
    // Opened for writing although the change goes to a new copy: a file that may not be
    // written stays unwritable, as it would be if it were changed in place.
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) fail(errno);
    if (const int err = injected(FileStep::kLock)) fail(err);
    while (::flock(fd.get(), lockType) < 0) {
      if (errno != EINTR) fail(errno);
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) < 0) fail(errno);
    if (::stat(path.c_str(), &named) == 0) {
      if (held.st_dev == named.st_dev && held.st_ino == named.st_ino) return fd.release();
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
  if (number < 1) throw failure::Failure(failure::kBadRecordNumber);
  const Descriptor file(openLocked(path, LOCK_EX));
  const std::string current = readAt(file.get(), number);
  std::string next = change(current);
  next.resize(static_cast<std::size_t>(recordLength_), '\0');
  if (next == current) return current;

  struct stat old {};
  if (::fstat(file.get(), &old) < 0) fail(errno);
  fs::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  const Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() < 0) fail(errno);

  // The new copy, beside the old file so that the rename cannot cross file systems, with the
  // old file's permissions (and its group, where the player may give it).
  if (const int err = injected(FileStep::kCreateTemp)) fail(err);
  TempFile temp;
  std::string pattern = path.string() + ".XXXXXX";
  Descriptor copy(::mkostemp(pattern.data(), O_CLOEXEC));
  if (copy.get() < 0) fail(errno);
  temp.path = pattern;
  if (::fchmod(copy.get(), old.st_mode & 07777) < 0) fail(errno);
  if (old.st_gid != ::getegid() && ::fchown(copy.get(), static_cast<uid_t>(-1), old.st_gid) < 0) {
    // Not one of the file's group: the new copy has the player's own group.
  }

  if (const int err = injected(FileStep::kCopy)) fail(err);
  std::array<char, 1 << 16> buffer;
  for (off_t at = 0;;) {
    const std::size_t n = readSome(file.get(), buffer.data(), buffer.size(), at);
    if (n == 0) break;
    writeAll(copy.get(), buffer.data(), n, at);
    at += static_cast<off_t>(n);
  }

  // A record beyond the end leaves a gap that reads as zero bytes.
  if (const int err = injected(FileStep::kWrite)) fail(err);
  writeAll(copy.get(), next.data(), next.size(), static_cast<off_t>(number - 1) * recordLength_);

  if (const int err = injected(FileStep::kSyncTemp)) fail(err);
  while (::fsync(copy.get()) < 0) {
    if (errno != EINTR) fail(errno);
  }
  if (const int err = injected(FileStep::kCloseTemp)) fail(err);
  if (::close(copy.release()) < 0 && errno != EINTR) fail(errno);

  // The moment of the change: until here the old file is untouched, from here on the name
  // leads to the complete new one.
  if (const int err = injected(FileStep::kRename)) fail(err);
  if (::rename(temp.path.c_str(), path.c_str()) < 0) fail(errno);
  temp.placed = true;

  // The new name must be on the disk too before the change counts as written. A file system
  // that cannot flush a directory says so with EINVAL; there is nothing more to do there.
  if (const int err = injected(FileStep::kSyncDirectory)) fail(err);
  while (::fsync(directory.get()) < 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP) break;
    fail(errno);
  }
  return next;
}

}  // namespace platform
