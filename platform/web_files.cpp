// The browser's file channel over the storage of web/library.js.
#include "platform/web_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <type_traits>

#include "failure/failure.h"

extern "C" {
// Mounts the persistent storage at the directory and reads it in; 0 when it is unavailable.
int zelmo_storage_open(const char* directory);
// Waits for the storage lock that the tabs of the game share, and releases it.
void zelmo_storage_lock();
void zelmo_storage_unlock();
// Reads the storage into the directory (pull != 0) or writes the directory to the storage
// durably; 0 when that failed.
int zelmo_storage_sync(int pull);
int zelmo_storage_holds_game();
// 1 when the page was told to do without the browser's storage (?storage=off).
int zelmo_storage_declined();
// Tells the page whether a game is kept in the storage (1) or none is (0).
void zelmo_game_kept(int kept);
}

namespace platform {

namespace {

[[noreturn]] void storageFailed() { throw failure::Failure(failure::failureFromErrno(EIO)); }

// The storage's lock for the time of one operation, released however the operation ends.
class StorageLock {
 public:
  StorageLock() { zelmo_storage_lock(); }
  ~StorageLock() { zelmo_storage_unlock(); }
  StorageLock(const StorageLock&) = delete;
  StorageLock& operator=(const StorageLock&) = delete;
};

}  // namespace

WebFiles::WebFiles(const std::filesystem::path& data, const std::filesystem::path& packed)
    : files_(data, packed) {
  std::error_code ignored;
  std::filesystem::create_directories(data, ignored);
}

bool WebFiles::storageAvailable() {
  // Opened at the first use, so that the first screen does not wait for the storage.
  if (!opened_) {
    opened_ = true;
    available_ = zelmo_storage_open(files_.directory().c_str()) != 0;
  }
  return available_;
}

bool WebFiles::keepsFiles() const { return zelmo_storage_declined() == 0; }

bool WebFiles::holdsGame() { return storageAvailable() && zelmo_storage_holds_game() != 0; }

template <class Operation>
auto WebFiles::withStorage(bool changes, Operation operation) -> decltype(operation()) {
  if (!storageAvailable()) storageFailed();
  // Under the lock from the reading to the writing: two tabs that end a game at once each
  // merge their entry into the table as the other one left it. The file code's own flushes
  // write to the storage too; the last write makes sure that every file of the directory is
  // there, newer than any other tab's.
  StorageLock lock;
  if (zelmo_storage_sync(1) == 0) storageFailed();
  const auto written = [&] {
    if (changes && zelmo_storage_sync(0) == 0) storageFailed();
  };
  if constexpr (std::is_void_v<decltype(operation())>) {
    operation();
    written();
  } else {
    auto result = operation();
    written();
    return result;
  }
}

void WebFiles::step(bool changes, const std::function<void()>& operation) {
  if (!storageAvailable()) {
    operation();
    return;
  }
  withStorage(changes, operation);
}

void WebFiles::openRecords(const std::string& name, int recordLength) {
  close();
  // Opening may create the file; the storage gets it with the first change.
  withStorage(false, [&] { files_.openRecords(name, recordLength); });
}

std::string WebFiles::readRecord(int number) {
  return withStorage(false, [&] { return files_.readRecord(number); });
}

std::string WebFiles::updateRecord(int number,
                                   const std::function<std::string(const std::string&)>& change) {
  return withStorage(true, [&] { return files_.updateRecord(number, change); });
}

bool WebSaveFile::lock() {
  if (!files_.storageAvailable()) throw std::system_error(EIO, std::generic_category());
  return files_.holdsGame();
}

std::string WebSaveFile::path() const {
  return (files_.files_.directory() / kSaveFile).string();
}

std::optional<std::string> WebSaveFile::read() {
  if (!files_.storageAvailable()) throw std::system_error(EIO, std::generic_category());
  const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) throw std::system_error(errno, std::generic_category());
    zelmo_game_kept(0);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  const int err = errno;
  ::close(fd);
  if (n < 0) throw std::system_error(err, std::generic_category());
  zelmo_game_kept(text.empty() ? 0 : 1);
  return text;
}

void WebSaveFile::step(Step what, std::string_view bytes) {
  const std::string file = path();
  const auto failed = [] { throw std::system_error(errno, std::generic_category()); };
  // The page hears of a game kept before it is written, and of none once it is gone (an empty
  // file keeps none): whatever happens in between, it never takes a kept game for none.
  const bool keeps = what == Step::kWrite && !bytes.empty();
  if (keeps) zelmo_game_kept(1);
  try {
    files_.withStorage(true, [&] {
      switch (what) {
        case Step::kWrite: {
          const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
          if (fd < 0) failed();
          const ssize_t n = ::write(fd, bytes.data(), bytes.size());
          if (::close(fd) != 0 || n != static_cast<ssize_t>(bytes.size())) failed();
          break;
        }
        case Step::kRemove:
          if (::unlink(file.c_str()) != 0 && errno != ENOENT) failed();
          break;
        case Step::kKeepAside:
          if (::rename(file.c_str(), (file + ".bad").c_str()) != 0) failed();
          break;
      }
    });
  } catch (const failure::Failure&) {
    // The storage itself failed: a device error, as the disk's would be.
    throw std::system_error(EIO, std::generic_category());
  }
  if (!keeps) zelmo_game_kept(0);
}

}  // namespace platform
