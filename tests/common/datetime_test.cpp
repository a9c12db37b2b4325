/*
 * Checks the date code against packed DOS dates: as text, from Unix, Macintosh and NuFX times, and
 * parsed from typed dates. The functions under test take their formats and zone from one global
 * settings object, so a test changes a field there and calls again. SetupCountry fills in the zone
 * and country fields first; a Unix time then goes through ApplyZone for local time and UnixToDos
 * for packing. Packed years from 2044 on set the sign bit of an i32, hence the casts to u32 before
 * comparing.
 */
#include "common/datetime.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "common/settings.h"
#include "support/test_support.h"

namespace arv {
namespace {

using arvtest::DosTime;

class Dates : public ::testing::Test {
 protected:
  // Runs before each test body, so a separator or zone changed in one test does not carry over
  // into the next.
  void SetUp() override {
    ResetSettings();
    arv::StartUpSettings().country = CountryRecord();  // US: month-day-year, "-", ":", 12-hour
  }
};

TEST_F(Dates, DateTextForms) {
  const i32 t = static_cast<i32>(DosTime(1995, 3, 7, 0, 0, 0));
  // A reference to the global settings, not a copy: each assignment below takes effect in the next
  // DateText call.
  Settings& r = arv::StartUpSettings();
  EXPECT_EQ(DateText(t), "03-07-1995");
  r.country.dateOrder = 1;
  EXPECT_EQ(DateText(t), "07-03-1995");
  r.country.dateOrder = 2;
  EXPECT_EQ(DateText(t), "1995-03-07");
  r.country.dateOrder = 0;
  r.shortYear = true;
  EXPECT_EQ(DateText(t), "03-07-95");
  r.shortYear = false;
  // With month names, blanks replace the country's separator, while dateOrder still decides
  // whether month or day comes first.
  r.monthNames = true;
  EXPECT_EQ(DateText(t), "Mar 07 1995");
  r.country.dateOrder = 1;
  EXPECT_EQ(DateText(t), "07 Mar 1995");
  // -1 stands for no date, and both texts are then a single blank, not an empty string.
  EXPECT_EQ(DateText(-1), " ");
  EXPECT_EQ(TimeText(-1), " ");
}

TEST_F(Dates, TimeTextClocks) {
  // Hour 0 is shown as 12 with "a", and hour 13 as 01 with "p".
  EXPECT_EQ(TimeText(static_cast<i32>(DosTime(1990, 1, 1, 0, 30, 0))), "12:30:00a");
  EXPECT_EQ(TimeText(static_cast<i32>(DosTime(1990, 1, 1, 13, 5, 8))), "01:05:08p");
  arv::StartUpSettings().shortTime = true;
  // The short form drops the seconds and shows 24-hour time, even though the country record still
  // asks for 12 hours.
  EXPECT_EQ(TimeText(static_cast<i32>(DosTime(1990, 1, 1, 13, 5, 8))), "13:05");
  arv::StartUpSettings().shortTime = false;
  arv::StartUpSettings().country.clock24 = true;
  arv::StartUpSettings().country.timeSep = '.';
  // A blank takes the place of the "a" or "p", so 24-hour texts are as wide as 12-hour ones.
  EXPECT_EQ(TimeText(static_cast<i32>(DosTime(1990, 1, 1, 13, 5, 8))), "13.05.08 ");
}

TEST_F(Dates, UnixAndMacTimes) {
  arv::StartUpSettings().zoneHours = 0;
  // 446860800 is 5172 whole days after 1970, which is leap day 1984; one day more must give March
  // 1.
  EXPECT_EQ(static_cast<u32>(UnixToDos(446860800)), DosTime(1984, 2, 29, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(UnixToDos(446860800 + 86400)), DosTime(1984, 3, 1, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(UnixToDos(951782400)), DosTime(2000, 2, 29, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(UnixToDos(315532800)), DosTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(UnixToDos(1234567890)), DosTime(2009, 2, 13, 23, 31, 30));
  // Before 1980 a packed date cannot hold the time: its first second.
  EXPECT_EQ(static_cast<u32>(UnixToDos(0)), DosTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(UnixToDos(-5)), DosTime(1980, 1, 1, 0, 0, 0));
  // Past 2038 in 64 bits; 2100 is no leap year; after 2107 the last date.
  EXPECT_EQ(static_cast<u32>(UnixToDos(2147483648LL)), DosTime(2038, 1, 19, 3, 14, 8));
  EXPECT_EQ(static_cast<u32>(UnixToDos(4107542400LL)), DosTime(2100, 3, 1, 0, 0, 0));
  // This is 23:59:59, but packed times count in steps of two seconds, so the odd second is rounded
  // down to 58.
  EXPECT_EQ(static_cast<u32>(UnixToDos(4354819199LL)), DosTime(2107, 12, 31, 23, 59, 58));
  EXPECT_EQ(static_cast<u32>(UnixToDos(INT64_MAX)), DosTime(2107, 12, 31, 23, 59, 58));
  // The Macintosh time of 1-1-1980: seconds since 1904.
  EXPECT_EQ(static_cast<u32>(MacToDos(0x8EF45680u)), DosTime(1980, 1, 1, 0, 0, 0));
  // A positive zone lies west of UTC: ApplyZone takes off 5 * 3600 seconds, which leaves exactly
  // 315532800, the first packed date.
  arv::StartUpSettings().zoneHours = 5;
  EXPECT_EQ(static_cast<u32>(UnixToDos(ApplyZone(315532800 + 5 * 3600))), DosTime(1980, 1, 1, 0, 0, 0));
}

// TZ has the POSIX sign, positive to the west, and zoneHours keeps it. SetupCountry has to run
// after each change, as it is what stores the zone; without TZ the zone is 0, and a zoneSetting of
// 3 then supplies it.
TEST_F(Dates, ZoneFromTheTzVariable) {
  setenv("TZ", "EST5EDT", 1);
  SetupCountry(0, 0);
  EXPECT_EQ(arv::StartUpSettings().zoneHours, 5);
  setenv("TZ", "CET-1", 1);
  SetupCountry(0, 0);
  EXPECT_EQ(arv::StartUpSettings().zoneHours, -1);
  unsetenv("TZ");
  SetupCountry(0, 0);
  EXPECT_EQ(arv::StartUpSettings().zoneHours, 0);
  arv::StartUpSettings().zoneSetting = 3;
  SetupCountry(0, 0);
  EXPECT_EQ(arv::StartUpSettings().zoneHours, 3);
}

TEST_F(Dates, HostZoneRulesWhenTzNamesNoOffset) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "zone names are a POSIX host's; Windows has its system zone (WindowsHost)";
  // Both zone files are needed: a C library that cannot find a named zone typically falls back to
  // UTC, and the expected local times would not come out.
  if (access("/usr/share/zoneinfo/Europe/Paris", R_OK) != 0 || access("/usr/share/zoneinfo/Asia/Kolkata", R_OK) != 0)
    GTEST_SKIP() << "no time-zone database on this host";
  const i64 winter = 1579089600;  // 2020-01-15 12:00:00 UTC
  const i64 summer = 1594814400;  // 2020-07-15 12:00:00 UTC
  // Takes one Unix time through the whole path under the given TZ. SetupCountry must come between
  // setenv and ApplyZone so that the new zone is in force. TZ stays set afterwards.
  auto local = [&](const char* tz, i64 t) {
    setenv("TZ", tz, 1);
    SetupCountry(0, 0);
    return static_cast<u32>(UnixToDos(ApplyZone(t)));
  };
  // A zone name alone: each time with its own daylight-saving offset.
  EXPECT_EQ(local("Europe/Paris", winter), DosTime(2020, 1, 15, 13, 0, 0));
  EXPECT_EQ(local("Europe/Paris", summer), DosTime(2020, 7, 15, 14, 0, 0));
  EXPECT_EQ(local("Asia/Kolkata", summer), DosTime(2020, 7, 15, 17, 30, 0));  // half an hour too
  // An offset after the name keeps its fixed hours, summer or not.
  EXPECT_EQ(local("EST5EDT", winter), DosTime(2020, 1, 15, 7, 0, 0));
  EXPECT_EQ(local("EST5EDT", summer), DosTime(2020, 7, 15, 7, 0, 0));
  // So does -z.
  arv::StartUpSettings().zoneSetting = 0;
  // A zoneSetting of 0 is a zone of its own, not "unset": noon UTC stays 12:00, where the Paris
  // rules gave 14:00.
  EXPECT_EQ(local("Europe/Paris", summer), DosTime(2020, 7, 15, 12, 0, 0));
  arv::StartUpSettings().zoneSetting = -24;
  // The environment belongs to the process and outlives the fixture, so TZ is removed for the
  // tests that follow.
  unsetenv("TZ");
}

TEST_F(Dates, FixedDateFormatsAndOverrides) {
  arv::StartUpSettings().dateFormatSetting = 1;
  // The first argument replaces the date separator; the 0 for the second leaves the time separator
  // as ':'. The format setting also turns on the 24-hour clock that the fixture's record had off.
  SetupCountry('/', 0);
  EXPECT_EQ(arv::StartUpSettings().country.dateOrder, 1);
  EXPECT_EQ(arv::StartUpSettings().country.dateSep, '/');
  EXPECT_EQ(arv::StartUpSettings().country.timeSep, ':');
  EXPECT_TRUE(arv::StartUpSettings().country.clock24);
}

TEST_F(Dates, ParseDateFollowsTheCountryOrder) {
  arv::StartUpSettings().country.dateOrder = 1;
  // Order 1 reads the day first, so this is March 7, not July 3.
  EXPECT_EQ(static_cast<u32>(ParseDate("7-3-95")), DosTime(1995, 3, 7, 0, 0, 0));
  // The wrong separator: the same number is taken again (7 as a year is 2007).
  EXPECT_EQ(static_cast<u32>(ParseDate("7/3/95")), DosTime(2007, 7, 7, 0, 0, 0));
  // Two-digit years below 80 are 20xx; dates outside 1980 to 2107 select
  // from the first or up to the last packed date.
  EXPECT_EQ(static_cast<u32>(ParseDate("1-1-05")), DosTime(2005, 1, 1, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(ParseDate("31-12-79")), DosTime(2079, 12, 31, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(ParseDate("1-1-80")), DosTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(ParseDate("1-6-1975")), DosTime(1980, 1, 1, 0, 0, 0));
  EXPECT_EQ(static_cast<u32>(ParseDate("1-1-2200")), DosTime(2107, 12, 31, 23, 59, 58));
  // The same parser now takes the month first, then below the year first; 31 could only be a day
  // here.
  arv::StartUpSettings().country.dateOrder = 0;
  EXPECT_EQ(static_cast<u32>(ParseDate("12-31-1993")), DosTime(1993, 12, 31, 0, 0, 0));
  arv::StartUpSettings().country.dateOrder = 2;
  EXPECT_EQ(static_cast<u32>(ParseDate("2001-02-03")), DosTime(2001, 2, 3, 0, 0, 0));
}

TEST_F(Dates, NuFxRecord) {
  // Day and month are stored counting from 0, so 6 is the 7th and 2 is March; the year counts from
  // 1900.
  const u8 rec[6] = {10, 30, 14, 95, 6, 2};  // 14:30:10, day 7, March, 1995
  EXPECT_EQ(static_cast<u32>(NuFxTimeToDos(rec)), DosTime(1995, 3, 7, 14, 30, 10));
}

}  // namespace
}  // namespace arv
