// Run-time failures. A failing operation never returns an error: it throws a Failure that
// carries the failure number, and the error trap (recovery/trap.h) names it, reports it and resumes
// the caller of the routine that failed.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>

namespace failure {

// The failure numbers the game relies on. Below 50: computation and the game's own checks;
// 50 and above: files and devices.
inline constexpr int kIllegalFunctionCall = 5;  // bad argument or failed consistency check
inline constexpr int kOverflow = 6;             // a number too large for a real
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadRecordNumber = 63;  // a record number below 1
inline constexpr int kBadFileName = 64;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

class Failure : public std::runtime_error {
 public:
  explicit Failure(int number)
      : std::runtime_error("run-time failure " + std::to_string(number)), number_(number) {}
  int number() const noexcept { return number_; }

 private:
  int number_;
};

// Maps an errno value of a file operation into the file-failure numbers.
inline int failureFromErrno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return kBadFileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return kPermissionDenied;
    case ENOTDIR:
    case ELOOP: return kPathNotFound;
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return kPathFileAccessError;
    case ENODEV:
    case ENXIO: return kDiskNotReady;
    default: return kDeviceIoError;
  }
}

}  // namespace failure
