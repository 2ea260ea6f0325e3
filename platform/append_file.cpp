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

AppendFile::AppendFile(const fs::path& path, std::int64_t keep, FaultHook hook)
    : hook_(std::move(hook)) {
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
}

AppendFile::~AppendFile() {
  if (fd_ >= 0) ::close(fd_);
}

void AppendFile::append(std::string_view bytes) {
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
  if (const int err = step(FileStep::kSyncInPlace)) fail(err, "flush");
  if (::fdatasync(fd_) < 0) fail(errno, "flush");
}

}  // namespace platform
