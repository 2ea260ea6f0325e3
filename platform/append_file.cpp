// The append-only file of a recording.
#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

AppendFile::AppendFile(const fs::path& path, std::int64_t keep, FaultHook hook,
                       std::chrono::milliseconds every, std::uint64_t most)
    : hook_(std::move(hook)), every_(every), most_(most) {
  if (const int err = step(FileStep::kOpen)) fail(err, "open");
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::optional<fs::path> where = plainFileOfPlayer(path);
  if (!where) fail(EPERM, "open");
  path_ = *where;
  const bool existed = fs::exists(fs::symlink_status(path_, ec));
  Descriptor fd(::open(path_.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (fd.get() < 0) fail(errno == ELOOP ? EPERM : errno, "open");
  struct stat st {};
  if (::fstat(fd.get(), &st) < 0) fail(errno, "open");
  // Never a file of someone else's, nor anything but a regular file.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) fail(EPERM, "open");
  size_ = static_cast<std::uint64_t>(st.st_size);
  if (keep >= 0) {
    if (static_cast<std::uint64_t>(keep) > size_) fail(EINVAL, "open");
    if (static_cast<std::uint64_t>(keep) < size_) {
      if (::ftruncate(fd.get(), keep) < 0) fail(errno, "truncate");
      size_ = static_cast<std::uint64_t>(keep);
    }
  }
  fd_ = fd.release();
  if (!existed && step(FileStep::kSyncDirectory) == 0) syncDirectory(path_.parent_path());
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
