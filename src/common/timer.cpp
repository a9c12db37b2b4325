/*
 * Reads the wall clock as hundredths of a second since midnight and prints the distance from a
 * stored start with the country's separators.
 */
#include "common/timer.h"

#include "common/settings.h"
#include "common/text.h"
#include "host/system.h"

namespace arv {

i32 SearchTimer::ReadClock() {
  int h, m, s, c;
  host::TimeOfDay(h, m, s, c);
  return h * 360000 + m * 6000 + s * 100 + c;
}

std::string SearchTimer::ElapsedText() {
  i32 now = ReadClock();
  // Only one passage of midnight can be seen.
  i32 elapsed = now < startTime ? 8640000 - startTime + now : now - startTime;
  return FormatHundredths(elapsed);
}

std::string SearchTimer::FormatHundredths(i32 h) {
  const CountryRecord& c = CurrentSettings().country;
  i32 hundredths = h % 100;
  // From here h counts seconds, then minutes: 754321 leaves 21 hundredths, 43 seconds, 5 minutes
  // and 2 hours.
  h /= 100;
  i32 seconds = h % 60;
  h /= 60;
  i32 minutes = h % 60;
  u8 hours = static_cast<u8>(h / 60);
  return TwoDigits(hours) + c.timeSep + TwoDigits(static_cast<u8>(minutes)) + c.timeSep +
         TwoDigits(static_cast<u8>(seconds)) + c.decimalSep + TwoDigits(static_cast<u8>(hundredths));
}

}  // namespace arv
