#include "listing/order.h"

#include <gtest/gtest.h>

#include "run/program.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace arv {
namespace {

using arvtest::ArchiveWith;
using arvtest::EntryNames;

const i32 k1995 = static_cast<i32>(arvtest::DosTime(1995, 6, 1, 12, 0, 0));
const i32 k1990 = static_cast<i32>(arvtest::DosTime(1990, 1, 1, 0, 0, 0));

TEST(Sort, Keys) {
  std::vector<std::tuple<std::string, i32, i32, u16>> es = {{"b", 3, k1995, 0}, {"A", 1, -1, 0}, {"a", 2, k1990, 0}};
  Archive& n = ArchiveWith({"-on"}, es);
  SortEntries(n);
  EXPECT_EQ(EntryNames(n), "A a b ");
  Archive& rn = ArchiveWith({"-o-n"}, es);
  SortEntries(rn);
  EXPECT_EQ(EntryNames(rn), "b a A ");
  Archive& d = ArchiveWith({"-od"}, es);
  SortEntries(d);
  EXPECT_EQ(EntryNames(d), "A a b ");  // no date (-1) first
  Archive& o = ArchiveWith({"-o-o"}, es);
  SortEntries(o);
  EXPECT_EQ(EntryNames(o), "b a A ");
  Archive& none = ArchiveWith({"-o"}, es);
  SortEntries(none);
  EXPECT_EQ(EntryNames(none), "b A a ");
  Archive& e = ArchiveWith({"-oe"}, {{"A.H", 1, 0, 0}, {"X.C", 1, 0, 0}, {"MAKEFILE", 1, 0, 0}});
  SortEntries(e);
  EXPECT_EQ(EntryNames(e), "MAKEFILE X.C A.H ");
}

TEST(Sort, RatioOrderCompletesWithEmptyMembers) {
  arvtest::FreshRun({"-or"});
  Archive c;
  c.AddEntry(100, 90, 0, 0, 0, "HIGH", HostOs::kUnknown, false, 1000);
  c.AddEntry(0, 0, 0, 0, 0, "EMPTY", HostOs::kUnknown, false, 1000);
  c.AddEntry(100, 10, 0, 0, 0, "LOW", HostOs::kUnknown, false, 1000);
  SortEntries(c);
  EXPECT_EQ(EntryNames(c), "EMPTY LOW HIGH ");
}

}  // namespace
}  // namespace arv
