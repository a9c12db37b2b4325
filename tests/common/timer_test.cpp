/*
 * Checks elapsed-time texts by overriding the timer's clock reading with a settable value, so no
 * real time has to pass.
 */
#include "common/timer.h"

#include <gtest/gtest.h>

#include "common/settings.h"

namespace arv {
namespace {

class FixedClock : public SearchTimer {
 public:
  i32 now = 0;
  i32 ReadClock() override { return now; }
};

TEST(SearchTimer, ElapsedTextAcrossMidnightAndSeparators) {
  ResetSettings();
  FixedClock t;
  // 23:59:59.50 in hundredths; the clock then reads 1.00 after midnight, so the difference must
  // wrap by a day to give 1.50.
  t.startTime = 23 * 360000 + 59 * 6000 + 59 * 100 + 50;
  t.now = 100;
  EXPECT_EQ(t.ElapsedText(), "00:00:01.50");
  EXPECT_EQ(t.FormatHundredths(352), "00:00:03.52");
  arv::StartUpSettings().country.timeSep = '.';
  arv::StartUpSettings().country.decimalSep = ',';
  EXPECT_EQ(t.FormatHundredths(6507), "00.01.05,07");
}

}  // namespace
}  // namespace arv
