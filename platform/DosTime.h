// Arithmetic between FileTime and the packed MS-DOS date and time, shared
// by both platform implementations.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

namespace platform {

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// The packed MS-DOS date and time of a local moment (FileTime scale, local
// clock), clamped to 1980-01-01 00:00:00 … 2107-12-31 23:59:58. Seconds are
// kept in two-second steps, rounded down.
std::int32_t PackDosDateTime(FileTime local);

// The local clock's offset from UTC now, in ticks (what the platform adds
// to a UTC FileTime to get local time). Cached for a second at a time.
std::int64_t LocalBiasNow();

}  // namespace platform
