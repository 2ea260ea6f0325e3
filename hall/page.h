// The hall as pages in the game's own look: blue screen, grey and white text, one monospace
// font, no script but the browser edition's own. Every text that a recording brought (the
// initials above all) is escaped.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace hall {

// The text with &, <, >, " and ' written as HTML entities.
std::string escapeHtml(std::string_view text);

// GET /: the hall as Service::hall gives it.
std::string hallPage(const nlohmann::json& hall);

// GET /watch/ID: the browser edition, under /play/, playing the recording.
std::string watchPage(long recording);

}  // namespace hall
