/*
 * Turns 100-nanosecond ticks since 1601 into one 32-bit MS-DOS date and time. ToLocalDosDateTime
 * cuts off far-off moments, adds the local bias and passes the sum to PackDosDateTime. That clamps
 * to the format's exact range first, so its calendar arithmetic never meets a negative count.
 */
#include "platform/DosTime.h"

namespace platform {
namespace {

// Days since 1601-01-01 of a civil date (proleptic Gregorian).
constexpr std::int64_t DaysFrom1601(int year, unsigned month, unsigned day) {
  // Howard Hinnant's days_from_civil, shifted from 1970 to 1601.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  // March is month 0, which puts the leap day last: 1 January is month 10, so (153 * 10 + 2) / 5
  // gives day 306.
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 134774;
}

constexpr std::int64_t kDosFirst = DaysFrom1601(1980, 1, 1) * 86400 * kTicksPerSecond;
constexpr std::int64_t kDosPastLast = DaysFrom1601(2108, 1, 1) * 86400 * kTicksPerSecond;
constexpr std::int32_t kDosMin = (1 << 5 | 1) << 16;  // 1980-01-01 00:00:00
// From 2044 the year field reaches 64 and sets the sign bit, so this value is negative.
constexpr std::int32_t kDosMax =
    static_cast<std::int32_t>((127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u));

}  // namespace

std::int32_t PackDosDateTime(FileTime local) {
  if (local < kDosFirst) return kDosMin;
  if (local >= kDosPastLast) return kDosMax;
  const std::int64_t seconds = local / kTicksPerSecond;
  std::int64_t days = seconds / 86400;
  const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
  // Civil date from days since 1601 (inverse of DaysFrom1601).
  days -= 134774 - 719468;
  const std::int64_t era = days / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days out before dividing; the last term keeps day 146096, the era's final 29
  // February, in year 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const int year = static_cast<int>(yoe + era * 400) + (month <= 2);
  const unsigned date = static_cast<unsigned>(year - 1980) << 9 | month << 5 | day;
  const unsigned time = (secondOfDay / 3600) << 11 | (secondOfDay / 60 % 60) << 5 | (secondOfDay % 60) / 2;
  return static_cast<std::int32_t>(date << 16 | time);
}

std::int32_t ToLocalDosDateTime(FileTime time) {
  // Local clocks are at most a day off UTC; keep the sum from overflowing.
  constexpr std::int64_t kDay = 86400 * kTicksPerSecond;
  if (time < kDosFirst - kDay) return kDosMin;
  if (time > kDosPastLast + kDay) return kDosMax;
  // Moments within a day of a limit get here and are clamped again with the bias added.
  return PackDosDateTime(time + LocalBiasNow());
}

}  // namespace platform
