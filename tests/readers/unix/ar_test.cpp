/*
 * Checks how ar archives are listed, first with fixture files and then with archives assembled in
 * memory. Each test passes the archive's bytes to ReadBytes and hands the resulting catalog to
 * ExpectEntries, which compares it with a table of expected members in archive order. The
 * assembled archives are the global magic followed by the output of Member, whose fixed date and
 * mode are why their expected rows share kTime and kRw. They cover the ways a name can be stored
 * and the damage that must stop the reading.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::DosTime;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/ar/" + name)); }

// One listed member. The name is compared with path and name joined, so it starts with a
// backslash; size stands for both the original and the packed size, as ar stores data
// uncompressed.
struct Expected {
  const char* name;
  arv::i64 size;
  std::uint32_t time;
  arv::u16 attr;
};

constexpr arv::u16 kRw = arv::atReadable, kRwx = arv::atReadable | arv::atExecutable;

void ExpectEntries(const arv::Archive& cat, const std::vector<Expected>& want) {
  // A wrong count ends this helper before a missing entry is asked for, but the calling test goes
  // on.
  ASSERT_EQ(cat.count, want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    // Entries are numbered from 1, the expected rows from 0.
    const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
    EXPECT_EQ(e.path + e.name, want[i].name);
    EXPECT_EQ(e.origSize, want[i].size);
    EXPECT_EQ(e.packedSize, want[i].size);
    EXPECT_EQ(static_cast<std::uint32_t>(e.time), want[i].time);
    EXPECT_EQ(e.attr, want[i].attr);
    EXPECT_EQ(e.crc, -1);
    EXPECT_EQ(e.hostOs, arv::HostOs::kUnix);
  }
}

// The archives binutils ar, bsdtar and dpkg-deb made (make.sh), as `ar tv`
// lists them with TZ=UTC. The symbol tables are no members; GNU's long
// name comes from its name table, BSD's from in front of the data.
TEST(ArReader, RealArchivesListAsArDoes) {
  const std::uint32_t objects = DosTime(2001, 2, 3, 4, 5, 6), texts = DosTime(2010, 12, 31, 23, 59, 58);
  struct Case {
    const char* file;
    std::vector<Expected> entries;
  };
  const Case cases[] = {
      {"gnu.a",
       {{"\\answer.o", 1096, objects, kRw},
        {"\\a-source-file-with-a-long-name.o", 1136, objects, kRw},
        {"\\odd.txt", 4, texts, kRwx},
        {"\\odder.txt", 6, texts, kRw}}},
      {"bsd.a",
       {{"\\answer.o", 1096, objects, kRw},
        {"\\a-source-file-with-a-long-name.o", 1136, objects, kRw},
        {"\\with_blank.txt", 10, texts, kRw},
        {"\\odd.txt", 4, texts, kRwx}}},
      {"sample.deb",
       {{"\\debian-binary", 4, DosTime(2010, 1, 1, 0, 0, 0), kRw},
        {"\\control.tar.xz", 296, DosTime(2010, 1, 1, 0, 0, 0), kRw},
        {"\\data.tar.xz", 260, DosTime(2010, 1, 1, 0, 0, 0), kRw}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kAr);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.archiverName, "Unix AR");
    EXPECT_EQ(cat.resultCode, 83);
    ExpectEntries(cat, c.entries);
  }
}

// A member header; size is the field's value, data what follows it (with
// the padding byte of an odd size).
std::string Member(const std::string& name, const std::string& data, const std::string& size = "",
                   const std::string& end = "`\n") {
  char h[61];
  // The field widths add up to 58, and the two-byte end mark completes the 60-byte header. A name
  // over 16 characters would push the later fields out of place.
  std::snprintf(h, sizeof h, "%-16s%-12s%-6s%-6s%-8s%-10s", name.c_str(), "1000000000", "0", "0", "100644",
                size.empty() ? std::to_string(data.size()).c_str() : size.c_str());
  // Padding follows the real length of data, not the size field, so a false size leaves the bytes
  // as they are.
  return std::string(h, 58) + end + data + (data.size() % 2 ? "\n" : "");
}

// The date 1000000000 that Member writes, in UTC.
const std::uint32_t kTime = DosTime(2001, 9, 9, 1, 46, 40);

TEST(ArReader, NameFormsAndTables) {
  // The first name with its "/\n" takes 32 bytes, so "/0" and "/32" point at the two names.
  const std::string table = "a-name-longer-than-sixteen.txt/\nsecond-long-name-here.dat/\n";
  const std::string archive = "!<arch>\n" + Member("/", std::string(12, '\0')) + Member("/SYM64/", std::string(8, '\0')) +
                              Member("//", table) + Member("/0", "odd") + Member("/32", "even") +
                              Member("short.txt/", "x") + Member("bsd", "y") + Member("#1/12", "long bsd.txt") +
                              Member("#1/20", std::string("__.SYMDEF SORTED\0\0\0\0", 20)) +
                              Member("#1/8", std::string("pad\0\0\0\0\0", 8) + "data");
  arv::Archive& cat = ReadBytes(archive, {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  // A "#1/" name counts in the member's size: "#1/12" with 12 bytes leaves 0, and "#1/8" with 12
  // leaves 4, its name ending at the first NUL. The blank in "long bsd.txt" is listed as an
  // underscore.
  ExpectEntries(cat, {{"\\a-name-longer-than-sixteen.txt", 3, kTime, kRw},
                      {"\\second-long-name-here.dat", 4, kTime, kRw},
                      {"\\short.txt", 1, kTime, kRw},
                      {"\\bsd", 1, kTime, kRw},
                      {"\\long_bsd.txt", 0, kTime, kRw},
                      {"\\pad", 4, kTime, kRw}});
}

TEST(ArReader, DamageEndsTheWalkAndKeepsWhatCameBefore) {
  const std::string first = "!<arch>\n" + Member("first.txt/", "one");
  struct Case {
    const char* what;
    std::string archive;
  };
  const Case cases[] = {
      {"a header without its end mark", first + Member("next/", "x", "", "XX")},
      {"a size that is no number", first + Member("next/", "x", "1x")},
      {"a member beyond the end", first + Member("next/", "x", "5000")},
      {"a long name without a table", first + Member("/0", "x")},
      {"a long name beyond the table", first + Member("//", "abc/\n") + Member("/40", "x")},
      {"a BSD name longer than the member", first + Member("#1/20", "short")},
      {"a cut header", first + "next/           1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arv::Archive& cat = ReadBytes(c.archive, {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kAr);
    EXPECT_TRUE(cat.IsDamaged());
    // The single row also proves that the faulty member itself is not listed.
    ExpectEntries(cat, {{"\\first.txt", 3, kTime, kRw}});
  }
}

}  // namespace
