// The PC's sixteen text colours as red, green and blue: the one table of their values. The
// browser's page shows them (web/page/index.html, held to this table by a test) and the
// terminal backend draws them where the terminal takes 24-bit colour.
#pragma once

#include <cstdint>

namespace console {

// 0xRRGGBB by colour number: the eight normal colours at two thirds (0xAA) of each component,
// brown with its green halved, and the bright forms a third (0x55) lighter.
inline constexpr std::uint32_t kPcColours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace console
