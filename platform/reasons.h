// Why a file of the game failed, in words: a few for the bridge's message lines, which leave
// room for no more, and the system's own for the line below the last page.
#pragma once

#include <exception>
#include <string>

namespace platform {

// "disk full", "no permission", "read-only disk", "no directory", "name taken" (the name is
// something else than a plain file), "not your file", "not your folder" (a recording's folder
// that is a link, a file or someone else's), or "disk error" for anything else.
std::string shortReason(const std::exception& e);
// The system's own words for a failed step, or the failure's text.
std::string fullReason(const std::exception& e);

}  // namespace platform
