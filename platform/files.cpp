// The file channel over real files.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "recovery/failure.h"

namespace platform {

namespace {

[[noreturn]] void fail(int err) { throw recovery::Failure(recovery::failureFromErrno(err)); }

}  // namespace

void DiskFiles::close() {
  if (text_ != nullptr) {
    std::fclose(text_);
    text_ = nullptr;
  }
  if (records_ >= 0) {
    ::close(records_);
    records_ = -1;
  }
}

void DiskFiles::openText(const std::string& name) {
  close();
  text_ = std::fopen((directory_ / name).c_str(), "rb");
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

void DiskFiles::openRecords(const std::string& name, int recordLength) {
  close();
  records_ = ::open((directory_ / name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (records_ < 0) fail(errno);
  recordLength_ = recordLength;
}

std::string DiskFiles::readRecord(int number) {
  if (records_ < 0 || number < 1) fail(EBADF);
  std::string data(static_cast<std::size_t>(recordLength_), '\0');
  const off_t start = static_cast<off_t>(number - 1) * recordLength_;
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::pread(records_, data.data() + done, data.size() - done,
                              start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;  // beyond the end: the rest stays zero bytes
    done += static_cast<std::size_t>(n);
  }
  return data;
}

void DiskFiles::writeRecord(int number, const std::string& data) {
  if (records_ < 0 || number < 1) fail(EBADF);
  std::string record = data;
  record.resize(static_cast<std::size_t>(recordLength_), '\0');
  const off_t start = static_cast<off_t>(number - 1) * recordLength_;
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::pwrite(records_, record.data() + done, record.size() - done,
                               start + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace platform
