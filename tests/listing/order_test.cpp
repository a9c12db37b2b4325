/*
 * Checks that SortEntries puts an archive's members in the order the -o switches ask for, and that
 * ExchangeOrder reproduces a quadratic exchange sort exactly. SortEntries is given only the
 * archive, so the switches must be set up first, through ArchiveWith or FreshRun.
 */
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
  // Name, size and date all rank these three alike (A, a, b), while the stored order b A a
  // differs, so an unsorted result shows.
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
  // Packed to original size is 90/100, 0/0 and 10/100; the empty member has no quotient, yet must
  // compare consistently, and comes first.
  c.AddEntry(100, 90, 0, 0, 0, "HIGH", HostOs::kUnknown, false, 1000);
  c.AddEntry(0, 0, 0, 0, 0, "EMPTY", HostOs::kUnknown, false, 1000);
  c.AddEntry(100, 10, 0, 0, 0, "LOW", HostOs::kUnknown, false, 1000);
  SortEntries(c);
  EXPECT_EQ(EntryNames(c), "EMPTY LOW HIGH ");
}

// The order is the DOS program's exchange procedure's, equal keys and
// all (it is no stable sort), on random keys of few values and many.
TEST(Sort, TheExchangeOrderWhateverTheTies) {
  std::uint32_t seed = 12345;
  // The low bits of such a generator repeat quickly, so the lowest eight are dropped.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8); };
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = next() % 60;
    // Every third round draws from at most three key values, which forces many ties.
    const unsigned values = 1 + next() % (round % 3 == 0 ? 3 : 40);
    std::vector<unsigned> key(n);
    for (auto& k : key) k = next() % values;
    // The procedure itself, as the DOS program ran it.
    std::vector<u32> slow(n);
    for (u32 i = 0; i < n; ++i) slow[i] = i;
    // A swap can carry an entry past its equals: keys 1 1 0 end as indexes 2 1 0, where a stable
    // sort gives 2 0 1.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j <= i; ++j)
        if (key[slow[i]] < key[slow[j]]) std::swap(slow[i], slow[j]);
    const std::vector<u32> fast =
        ExchangeOrder(n, [&](u32 a, u32 b) { return key[a] < key[b] ? -1 : key[a] > key[b] ? 1 : 0; });
    ASSERT_EQ(fast, slow) << "round " << round;
  }
}

// A large archive sorts in O(n log n): 200,000 members of four dates.
TEST(Sort, ManyMembersSortQuickly) {
  arvtest::FreshRun({"-od"});
  Archive c;
  // The largest product, 199999 * 7919, still fits a 32-bit int.
  for (int i = 0; i < 200000; ++i)
    c.AddEntry(1, 1, k1990 + (i * 7919) % 4, 0, 0, "F" + std::to_string(i), HostOs::kUnknown, false, 1000);
  SortEntries(c);
  for (EntryIndex i = 2; i <= c.count; ++i) ASSERT_LE(c.Entry(i - 1).time, c.Entry(i).time);
}

}  // namespace
}  // namespace arv
