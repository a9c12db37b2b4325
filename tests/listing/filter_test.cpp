/*
 * Checks which entries pass the listing's filters and how they are sorted. Most tests load a few
 * entries through a helper that starts a fresh run with the given switches and refills the one
 * global Catalog, so a later load replaces what earlier references show. The outcome is then
 * compared as a string of names in catalog order, each followed by a space.
 */
#include "listing/filter.h"

#include <gtest/gtest.h>

#include "run/program.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace arv {
namespace {

// Entries added straight into the global Catalog, with the switches given.
Catalog& With(const std::vector<std::string>& switches,
              const std::vector<std::tuple<std::string, i32, i32, u16>>& entries) {
  arvtest::FreshRun(switches);
  host::RemoveMemoryFiles();
  host::InstallMemoryFile("\\F", std::string(100000, 'x'));
  Catalog& c = G().catalog;
  c.ResetForFile();
  c.file.Open("\\F");
  // The one size serves as both original and archived size, so entries added here cannot differ in
  // ratio.
  for (auto& [name, size, time, attr] : entries) c.AddEntry(size, size, time, 0, attr, name, 0);
  c.file.Close();
  return c;
}

std::string Names(const Catalog& c) {
  std::string s;
  for (u16 i = 1; i <= c.count; ++i) s += c.Entry(i).name + " ";
  return s;
}

std::string Passing(const Catalog& c) {
  std::string s;
  for (u16 i = 1; i <= c.count; ++i)
    if (Passes(c, i)) s += c.Entry(i).name + " ";
  return s;
}

const i32 k1995 = static_cast<i32>(arvtest::DosTime(1995, 6, 1, 12, 0, 0));
const i32 k1990 = static_cast<i32>(arvtest::DosTime(1990, 1, 1, 0, 0, 0));

TEST(Filter, DefaultsPassEverything) {
  Catalog& c = With({}, {{"A", 1, k1995, 0}, {"B", 1, -1, 0xFFFF}, {"C", 1, k1990, 0x20}});
  EXPECT_EQ(CountPassing(c), 3);
}

TEST(Filter, SizeDateAndAttributeBounds) {
  // The sizes straddle the bounds of 1k,4k: 1024 and 4096 pass, 1023 and 4097 do not.
  std::vector<std::tuple<std::string, i32, i32, u16>> es = {
      {"SMALL", 1023, k1990, 0x20}, {"LOW", 1024, k1995, 0x20}, {"HIGH", 4096, -1, 0x02},
      {"BIG", 4097, k1995, 0},      {"NOATTR", 2000, k1995, 0xFFFF}};
  EXPECT_EQ(Passing(With({"-s1k,4k"}, es)), "LOW HIGH NOATTR ");
  EXPECT_EQ(Passing(With({"-s1k,4k", "-s-"}, es)), "SMALL LOW HIGH BIG NOATTR ");
  // Attribute 0xFFFF has every bit set, so NOATTR passes an include mask, while BIG with 0 does
  // not.
  EXPECT_EQ(Passing(With({"-ia"}, es)), "SMALL LOW NOATTR ");
  EXPECT_EQ(Passing(With({"-i^h"}, es)), "SMALL LOW ");  // attr 0 and -1 fail an exclusion
  EXPECT_EQ(Passing(With({"-i"}, es)), "");  // an empty include mask lets nothing through
  // An entry without a date passes every date bound.
  EXPECT_EQ(Passing(With({"-d1-1-93,12-31-99"}, es)), "LOW HIGH BIG NOATTR ");
  EXPECT_EQ(Passing(With({"-d,12-31-93"}, es)), "SMALL HIGH ");
}

TEST(Filter, MemberNames) {
  Catalog& c = With({}, {{"A.TXT", 1, 0, 0}, {"B.EXE", 1, 0, 0}});
  // Added after With, which starts a new run; the leading "^" excludes matching names.
  c.dataFiles.AddArgument("^*.EXE");
  EXPECT_EQ(Passing(c), "A.TXT ");
}

TEST(Sort, Keys) {
  std::vector<std::tuple<std::string, i32, i32, u16>> es = {{"b", 3, k1995, 0}, {"A", 1, -1, 0}, {"a", 2, k1990, 0}};
  Catalog& n = With({"-on"}, es);
  SortEntries(n);
  EXPECT_EQ(Names(n), "A a b ");
  // Refills the Catalog that n also refers to, so each order must be checked before the next With.
  Catalog& rn = With({"-o-n"}, es);
  SortEntries(rn);
  EXPECT_EQ(Names(rn), "b a A ");
  Catalog& d = With({"-od"}, es);
  SortEntries(d);
  EXPECT_EQ(Names(d), "A a b ");  // no date (-1) first
  Catalog& o = With({"-o-o"}, es);
  SortEntries(o);
  EXPECT_EQ(Names(o), "b a A ");
  // Without a sort key the entries keep the order in which they were added.
  Catalog& none = With({"-o"}, es);
  SortEntries(none);
  EXPECT_EQ(Names(none), "b A a ");
  Catalog& e = With({"-oe"}, {{"A.H", 1, 0, 0}, {"X.C", 1, 0, 0}, {"MAKEFILE", 1, 0, 0}});
  SortEntries(e);
  // A name without an extension sorts before those with one.
  EXPECT_EQ(Names(e), "MAKEFILE X.C A.H ");
}

TEST(Sort, RatioOrderCompletesWithEmptyMembers) {
  arvtest::FreshRun({"-or"});
  host::RemoveMemoryFiles();
  host::InstallMemoryFile("\\F", std::string(1000, 'x'));
  Catalog& c = G().catalog;
  c.ResetForFile();
  c.file.Open("\\F");
  c.AddEntry(100, 90, 0, 0, 0, "HIGH", 0);
  // With an original size of 0 the ratio has no divisor; the entry still sorts, ahead of 10/100
  // and 90/100.
  c.AddEntry(0, 0, 0, 0, 0, "EMPTY", 0);
  c.AddEntry(100, 10, 0, 0, 0, "LOW", 0);
  c.file.Close();
  SortEntries(c);
  EXPECT_EQ(Names(c), "EMPTY LOW HIGH ");
}

}  // namespace
}  // namespace arv
