// Fuzz target: reading numbers from any text, as typed answers and score entries are read.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/numbers.h"
#include "failure/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::size_t pos : {std::size_t{0}, size / 2}) {
    const console::NumberScan scan = console::scanNumber(text, pos);
    if (scan.end < pos || scan.end > size) std::abort();
    if (!scan.overflow && !std::isfinite(scan.value)) std::abort();
  }
  try {
    const float value = console::textNumber(text);
    if (!std::isfinite(value)) std::abort();
    // Whatever was read can be shown in both formats.
    if (console::numberText(value).empty() || console::fieldText("#####", value).empty()) {
      std::abort();
    }
  } catch (const failure::Failure& failure) {
    if (failure.number() != failure::kOverflow) std::abort();
  }
  return 0;
}
