#include <gtest/gtest.h>

#include <cstdio>

#include "common/text.h"
#include "readers/unix/tar.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::DosTime;
using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath("unix/cpio/" + name)); }

struct Expected {
  const char* name;
  arv::i64 size;
  std::uint32_t time;
  arv::u16 attr;
  std::string data;  // for the crc form's check: the sum of its bytes
};

constexpr arv::u16 kR = arv::atReadable | arv::atReadOnly, kRw = arv::atReadable,
                   kRwx = arv::atReadable | arv::atExecutable, kDir = kRwx | arv::atDirectory;

std::vector<Expected> Tree() {
  const std::uint32_t dirs = DosTime(2000, 1, 1, 0, 0, 0);
  return {{"tree\\", 0, dirs, kDir, ""},
          {"tree\\bin\\", 0, dirs, kDir, ""},
          {"tree\\bin\\run.sh", 18, DosTime(2020, 6, 15, 12, 0, 0), kRwx, "#!/bin/sh\necho hi\n"},
          {"tree\\docs\\", 0, dirs, kDir, ""},
          {"tree\\docs\\frozen.txt", 7, DosTime(1999, 9, 9, 9, 9, 8), kR, "frozen\n"},
          {"tree\\docs\\readme.txt", 16, DosTime(2001, 2, 3, 4, 5, 6), kRw, "read me, please\n"},
          // GNU cpio sums the data of regular files only.
          {"tree\\link", 15, DosTime(2015, 5, 5, 5, 5, 4), kRwx, ""},
          {"tree\\odd.txt", 4, DosTime(2010, 12, 31, 23, 59, 58), kRw, "odd\n"}};
}

void ExpectEntries(const arv::Archive& cat, const std::vector<Expected>& want, bool sums) {
  ASSERT_EQ(cat.count, want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
    EXPECT_EQ(e.path + e.name, want[i].name);
    EXPECT_EQ(e.origSize, want[i].size);
    EXPECT_EQ(e.packedSize, want[i].size);
    EXPECT_EQ(static_cast<std::uint32_t>(e.time), want[i].time);
    EXPECT_EQ(e.attr, want[i].attr);
    EXPECT_EQ(e.hostOs, arv::HostOs::kUnix);
    arv::i32 sum = 0;
    for (char c : want[i].data) sum += static_cast<unsigned char>(c);
    EXPECT_EQ(e.crc, sums ? sum : -1);
  }
}

// The archives GNU cpio made in its four forms, and the big-endian binary
// form of make.py, as `bsdtar -tv` lists them with TZ=UTC (times to the
// two seconds of a DOS time). Directories are listed by their path, as tar
// lists them.
TEST(CpioReader, RealArchivesInEveryForm) {
  struct Case {
    const char* file;
    const char* archiver;
    bool sums;
  };
  const Case cases[] = {
      {"odc.cpio", "Unix CPIO odc", false},
      {"newc.cpio", "Unix CPIO newc", false},
      {"crc.cpio", "Unix CPIO crc", true},
      {"bin.cpio", "Unix CPIO binary", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& cat = ReadBytes(Fixture(c.file), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kCpio);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(cat.archiverName, c.archiver);
    EXPECT_EQ(cat.resultCode, 84);
    EXPECT_EQ(cat.status.Has(arv::Status::kCrc32), c.sums);
    ExpectEntries(cat, Tree(), c.sums);
  }
  arv::Archive& swapped = ReadBytes(Fixture("binswapped.cpio"), {"-z0"});
  EXPECT_FALSE(swapped.IsDamaged());
  ExpectEntries(swapped,
                {{"tree\\", 0, DosTime(2000, 1, 1, 0, 0, 0), kDir, ""},
                 {"tree\\odd.txt", 4, DosTime(2010, 12, 31, 23, 59, 58), kRw, ""},
                 {"tree\\run.sh", 18, DosTime(2020, 6, 15, 12, 0, 0), kRwx, ""}},
                false);
}

// An odc header is octal text where a tar header has its octal fields,
// and the archive is padded to 512 bytes: it passed for tar and listed as
// a damaged one. It is cpio.
TEST(CpioReader, OdcIsNoTarArchive) {
  const std::string odc = Fixture("odc.cpio");
  ASSERT_EQ(odc.size() % 512, 0u);
  for (int off : {100, 108, 116, 128, 140})
    ASSERT_TRUE(arv::IsOctalField(reinterpret_cast<const arv::u8*>(odc.data()) + off));
  arv::Archive& cat = ReadBytes(odc);
  EXPECT_EQ(cat.formatId, arv::FormatId::kCpio);
  EXPECT_FALSE(cat.IsDamaged());
  // A tar archive whose first member's name begins with a magic stays tar.
  std::string tar = arvtest::ReadFile(arvtest::FixturePath("unix/tar/ustar.tar"));
  for (const char* name : {"070707/", "070701/", "\xC7\x71/"}) {
    SCOPED_TRACE(name);
    tar.replace(0, 7, std::string(name) + std::string(7 - std::string(name).size(), '\0'));
    EXPECT_EQ(ReadBytes(tar).formatId, arv::FormatId::kTar);
  }
}

// A newc member: header, name and data, each padded to four bytes.
std::string Newc(const std::string& name, const std::string& data, unsigned mode = 0100644,
                 const char* magic = "070701", long nameSize = -1) {
  char h[111];
  std::snprintf(h, sizeof h, "%s%08X%08X%08X%08X%08X%08X%08lX%08X%08X%08X%08X%08lX%08X", magic, 1u, mode, 0u, 0u, 1u,
                1000000000u, static_cast<unsigned long>(data.size()), 0u, 0u, 0u, 0u,
                static_cast<unsigned long>(nameSize < 0 ? name.size() + 1 : nameSize), 0u);
  std::string s = std::string(h, 110) + name + '\0';
  s.append((4 - s.size() % 4) % 4, '\0');
  s += data;
  s.append((4 - s.size() % 4) % 4, '\0');
  return s;
}

TEST(CpioReader, DamageEndsTheWalkAndKeepsWhatCameBefore) {
  const std::string first = Newc("first.txt", "one");
  const std::string trailer = Newc("TRAILER!!!", "");
  struct Case {
    const char* what;
    std::string archive;
  };
  const Case cases[] = {
      {"no trailer", first},
      {"a header of another form", first + Newc("next", "x", 0100644, "070702") + trailer},
      {"a name size of 0", first + Newc("next", "x", 0100644, "070701", 0) + trailer},
      {"a name beyond the end", first + Newc("next", "x", 0100644, "070701", 100000)},
      {"a member beyond the end", first + Newc("next", std::string(20, 'x')).substr(0, 130)},
      {"a field that is no number", first + "070701ZZ" + Newc("next", "x").substr(8) + trailer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arv::Archive& cat = ReadBytes(c.archive, {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kCpio);
    EXPECT_TRUE(cat.IsDamaged());
    ExpectEntries(cat, {{"\\first.txt", 3, DosTime(2001, 9, 9, 1, 46, 40), kRw, ""}}, false);
  }
  arv::Archive& cut = ReadBytes(Fixture("cut.cpio"), {"-z0"});
  EXPECT_TRUE(cut.IsDamaged());
  EXPECT_EQ(cut.count, 4);
  // After the trailer nothing more is read.
  arv::Archive& done = ReadBytes(first + trailer + "anything at all", {"-z0"});
  EXPECT_FALSE(done.IsDamaged());
  EXPECT_EQ(done.count, 1);
}

}  // namespace
