/*
 * Checks which members the filter lets through by size, date, attributes and name. Tests build an
 * archive from switches and member tuples, then compare the passing members with CurrentSettings()
 * as it stands at that moment. No switch carries over from one ArchiveWith call to the next.
 */
#include "catalog/filter.h"

#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace arv {
namespace {

using arvtest::ArchiveWith;

// Names come in archive order, each followed by a space, so an empty string means nothing passed.
std::string Passing(const Archive& c) {
  std::string s;
  for (u16 i = 1; i <= c.count; ++i)
    if (Passes(CurrentSettings().filter, c.Entry(i))) s += c.Entry(i).name + " ";
  return s;
}

const i32 k1995 = static_cast<i32>(arvtest::DosTime(1995, 6, 1, 12, 0, 0));
const i32 k1990 = static_cast<i32>(arvtest::DosTime(1990, 1, 1, 0, 0, 0));

TEST(Filter, DefaultsPassEverything) {
  Archive& c = ArchiveWith({}, {{"A", 1, k1995, 0}, {"B", 1, -1, 0xFFFF}, {"C", 1, k1990, 0x20}});
  EXPECT_EQ(CountPassing(CurrentSettings().filter, c), 3);
}

TEST(Filter, SizeDateAndAttributeBounds) {
  std::vector<std::tuple<std::string, i32, i32, u16>> es = {
      {"SMALL", 1023, k1990, 0x20}, {"LOW", 1024, k1995, 0x20}, {"HIGH", 4096, -1, 0x02},
      {"BIG", 4097, k1995, 0},      {"NOATTR", 2000, k1995, 0xFFFF}};
  // Both bounds are inclusive: 1024 and 4096 pass, 1023 and 4097 fail.
  EXPECT_EQ(Passing(ArchiveWith({"-s1k,4k"}, es)), "LOW HIGH NOATTR ");
  EXPECT_EQ(Passing(ArchiveWith({"-s1k,4k", "-s-"}, es)), "SMALL LOW HIGH BIG NOATTR ");
  EXPECT_EQ(Passing(ArchiveWith({"-ia"}, es)), "SMALL LOW NOATTR ");
  EXPECT_EQ(Passing(ArchiveWith({"-i^h"}, es)), "SMALL LOW ");  // attr 0 and -1 fail an exclusion
  EXPECT_EQ(Passing(ArchiveWith({"-i"}, es)), "");  // an empty include mask lets nothing through
  // An entry without a date passes every date bound.
  EXPECT_EQ(Passing(ArchiveWith({"-d1-1-93,12-31-99"}, es)), "LOW HIGH BIG NOATTR ");
  // With no lower bound, the 1990 member passes and the 1995 ones fail.
  EXPECT_EQ(Passing(ArchiveWith({"-d,12-31-93"}, es)), "SMALL HIGH ");
}

TEST(Filter, MemberNames) {
  Archive& c = ArchiveWith({}, {{"A.TXT", 1, 0, 0}, {"B.EXE", 1, 0, 0}});
  // Added after ArchiveWith, yet still applied, because Passing reads the filter afresh.
  StartUpSettings().filter.dataFiles.AddArgument("^*.EXE");
  EXPECT_EQ(Passing(c), "A.TXT ");
}

}  // namespace
}  // namespace arv
