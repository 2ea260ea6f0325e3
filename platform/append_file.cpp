// The append-only file of a recording.
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "platform/descriptor.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int err, const char* what) {
  throw std::system_error(err, std::generic_category(), what);
}

void syncDirectory(const fs::path& dir) {
  Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// How a file of the recording is opened for writing: never through a link at its name, never
// waiting on a pipe in its place.
constexpr int kAppending = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Why a name that a file was to be opened under is not a file of the player's, as lstat sees
// it; empty when it looks like a plain file (the opening's own failure says why).
std::string notPlain(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) < 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISLNK(st.st_mode)) return "not a plain file of yours (a symbolic link)";
  return "not a plain file of yours";
}

// The file that the player named: made where nothing is, otherwise opened as it is, never
// through a link. Sets `made` when it was made.
int openNamed(const fs::path& path, bool& made) {
  // A name that comes and goes between the two openings is tried again, a few times.
  for (int tries = 0; tries < 8; ++tries) {
    const int fd = ::open(path.c_str(), kAppending | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      made = true;
      return fd;
    }
    if (errno != EEXIST) fail(errno, "open");
    const int there = ::open(path.c_str(), kAppending);
    if (there >= 0) return there;
    const int err = errno;
    if (err == ENOENT) continue;
    const std::string why = notPlain(path);
    if (!why.empty()) throw NotOwnFile(why);
    fail(err, "open");
  }
  fail(EAGAIN, "open");
}

}  // namespace

OwnFolder::OwnFolder(const fs::path& parent, const std::string& name)
    : path_((parent.empty() ? fs::path(".") : parent) / name) {
  const fs::path above = path_.parent_path();
  std::error_code ec;
  fs::create_directories(above, ec);
  const Descriptor up(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (up.get() < 0) fail(errno, "open");
  const bool made = ::mkdirat(up.get(), name.c_str(), 0777) == 0;
  if (!made && errno != EEXIST) fail(errno, "mkdir");
  // The folder itself, never what a link of that name leads to.
  fd_.reset(::openat(up.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const std::string refused = name + " is not a folder of yours";
  if (fd_.get() < 0) {
    const int err = errno;
    struct stat st {};
    if (::fstatat(up.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) throw NotOwnFile(refused + " (a symbolic link)");
      if (!S_ISDIR(st.st_mode)) throw NotOwnFile(refused + " (a file)");
    }
    fail(err, "open");
  }
  struct stat st {};
  if (::fstat(fd_.get(), &st) < 0) fail(errno, "open");
  if (!S_ISDIR(st.st_mode)) throw NotOwnFile(refused + " (a file)");
  if (st.st_uid != ::geteuid()) throw NotOwnFile(refused + " (another user's)");
  // The new folder's name goes to the disk with the folder above it.
  if (made) ::fsync(up.get());
}

int OwnFolder::makeFile(std::string& name, bool orNext) const {
  if (name.empty() || name.find('/') != std::string::npos) fail(EINVAL, "open");
  const fs::path given(name);
  const std::string stem = given.stem().string();
  const std::string extension = given.extension().string();
  for (int n = 1; n < (orNext ? 1000 : 2); ++n) {
    const std::string tried = n == 1 ? name : stem + "-" + std::to_string(n) + extension;
    const int fd = ::openat(fd_.get(), tried.c_str(), kAppending | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      name = tried;
      return fd;
    }
    if (errno != EEXIST) fail(errno, "open");
  }
  fail(EEXIST, "open");
}

void OwnFolder::sync() const { ::fsync(fd_.get()); }

AppendFile::AppendFile(const AppendPlace& place, std::int64_t keep, FaultHook hook,
                       std::chrono::milliseconds every, std::uint64_t most)
    : hook_(std::move(hook)), every_(every), most_(most) {
  if (const int err = step(FileStep::kOpen)) fail(err, "open");
  const fs::path& path = place.path;
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::optional<OwnFolder> folder;
  Descriptor fd(-1);
  bool made = false;
  std::error_code ec;
  switch (place.making) {
    case Making::kNewInFolder: {
      folder.emplace(dir.parent_path(), dir.filename().string());
      std::string name = path.filename().string();
      fd.reset(folder->makeFile(name));
      made = true;
      path_ = folder->path() / name;
      break;
    }
    case Making::kNamed:
      fs::create_directories(dir, ec);
      fd.reset(openNamed(path, made));
      path_ = path;
      break;
    case Making::kFound: {
      const std::optional<fs::path> where = plainFileOfPlayer(path);
      if (!where) throw NotOwnFile("not a plain file of yours");
      path_ = *where;
      struct stat there {};
      if (::lstat(path_.c_str(), &there) < 0 && errno == ENOENT) {
        // Nothing of it reached the disk: made anew, by the rule of a new file, so that a folder
        // swapped for a link since cannot take it elsewhere.
        const fs::path folderPath = path_.parent_path().empty() ? fs::path(".") : path_.parent_path();
        folder.emplace(folderPath.parent_path(), folderPath.filename().string());
        std::string name = path_.filename().string();
        fd.reset(folder->makeFile(name, false));
        made = true;
        break;
      }
      fd.reset(::open(path_.c_str(), kAppending));
      if (fd.get() < 0) {
        if (errno == ELOOP) throw NotOwnFile("not a plain file of yours (a symbolic link)");
        fail(errno, "open");
      }
      break;
    }
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) < 0) fail(errno, "open");
  // Never a file of someone else's, nor anything but a regular file; nothing is written to it.
  if (!S_ISREG(st.st_mode)) throw NotOwnFile("not a plain file of yours");
  if (st.st_uid != ::geteuid()) throw NotOwnFile("not a plain file of yours (another user's)");
  size_ = static_cast<std::uint64_t>(st.st_size);
  if (keep >= 0) {
    if (static_cast<std::uint64_t>(keep) > size_) fail(EINVAL, "open");
    if (static_cast<std::uint64_t>(keep) < size_) {
      if (::ftruncate(fd.get(), keep) < 0) fail(errno, "truncate");
      size_ = static_cast<std::uint64_t>(keep);
    }
  }
  fd_ = fd.release();
  if (made && step(FileStep::kSyncDirectory) == 0) {
    if (folder) {
      folder->sync();
    } else {
      syncDirectory(path_.parent_path().empty() ? fs::path(".") : path_.parent_path());
    }
  }
  durable_ = size_;
  wanted_ = size_;
#ifndef __EMSCRIPTEN__
  thread_ = std::thread([this] { flusher(); });
#endif
}

AppendFile::~AppendFile() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::flusher() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto last = std::chrono::steady_clock::now() - every_;
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || wanted_ > durable_.load(); });
    if (wanted_ <= durable_.load() && stopping_) return;
    // Not again before the interval is over, unless someone waits for it.
    wake_.wait_until(lock, last + every_, [this] {
      return stopping_ || urgent_ || (most_ > 0 && wanted_ - durable_.load() > most_);
    });
    last = std::chrono::steady_clock::now();
    const std::uint64_t target = wanted_;
    lock.unlock();
    int err = step(FileStep::kSyncInPlace);
    if (err == 0 && ::fdatasync(fd_) < 0) err = errno;
    lock.lock();
    if (err != 0) {
      failed_ = err;
      wanted_ = durable_.load();
    } else {
      durable_ = target;
    }
    flushed_.notify_all();
    if (err != 0 && stopping_) return;
  }
}

void AppendFile::checkFlushed() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_ != 0) {
    const int err = failed_;
    failed_ = 0;
    fail(err, "flush");
  }
}

void AppendFile::flush() {
#ifdef __EMSCRIPTEN__
  // The browser has no threads, and no disk: what is written is in the module's memory, and
  // the storage step that the writer runs it in takes it to the browser's storage.
  durable_ = size_;
  return;
#endif
  std::unique_lock<std::mutex> lock(mutex_);
  urgent_ = true;
  wake_.notify_all();
  flushed_.wait(lock, [this] { return durable_.load() >= size_ || failed_ != 0; });
  urgent_ = false;
  lock.unlock();
  checkFlushed();
}

void AppendFile::append(std::string_view bytes) {
  checkFlushed();
  if (bytes.empty()) return;
  if (const int err = step(FileStep::kWriteInPlace)) fail(err, "write");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      size_ += done;
      fail(errno, "write");
    }
    done += static_cast<std::size_t>(n);
  }
  size_ += done;
#ifdef __EMSCRIPTEN__
  durable_ = size_;
  return;
#endif
  // The flusher is woken only when this append gives it something to do: the first bytes
  // since its last flush (it sleeps until there are some), or more than it lets wait. Between
  // them it sleeps out its interval by itself, and a wake-up per command would cost more than
  // the recording's own work.
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t durable = durable_.load();
    wake = wanted_ <= durable || (most_ > 0 && size_ - durable > most_ && wanted_ - durable <= most_);
    wanted_ = size_;
  }
  if (wake) wake_.notify_all();
}

}  // namespace platform
