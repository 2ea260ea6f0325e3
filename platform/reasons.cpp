// The words for a file's failure.
#include "platform/reasons.h"

#include <cerrno>
#include <system_error>

#include "platform/append_file.h"
#include "platform/save_file.h"

namespace platform {

// Chooses words for a caught exception by its dynamic type first, then by the error number of a
// std::system_error, with a fallback for the rest.
std::string shortReason(const std::exception& e) {
  if (dynamic_cast<const NotPlainFile*>(&e) != nullptr) return "name taken";
  if (dynamic_cast<const NotPlayers*>(&e) != nullptr) return "not your file";
  if (dynamic_cast<const NotOwnFile*>(&e) != nullptr) return "not your folder";
  const auto* system = dynamic_cast<const std::system_error*>(&e);
  if (system == nullptr) return "disk error";
  // Only the number is compared, not its category: a FileStepFailed carrying EFBIG gives "disk
  // full".
  switch (system->code().value()) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "disk full";
    case EACCES:
    case EPERM: return "no permission";
    case EROFS: return "read-only disk";
    case ENOENT:
    case ENOTDIR: return "no directory";
    default: return "disk error";
  }
}

std::string fullReason(const std::exception& e) {
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
    // The error's text alone, without any context that what() may add to it.
    return system->code().message();
  }
  return e.what();
}

}  // namespace platform
