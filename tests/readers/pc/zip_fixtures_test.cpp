// Archives made by Debian's zip, the JDK's jar, bsdtar and Python's zipfile
// (tests/fixtures/pc/zip*/make.sh), checked against what unzip -v, unzip -Z
// and 7zz l list for them.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Crlf;
using arvtest::FixturePath;
using arvtest::RunArv;

// 15 June 2021 10:20:30 as a DOS date/time: 52cf528f.
TEST(ZipFixtures, InfoZipUnixArchive) {
  arvtest::RunResult r = RunArv({FixturePath("pc/zip/unix.zip"), "-mx", "-mq"});
  EXPECT_EQ(r.out, Crlf("00000012 00000012 0000 52cf528f e9da3a2f \\run.sh\n"
                        "00000000 00000000 0010 52cf528f 00000000 docs\\\n"
                        "00000024 00000012 0001 52cf528f 6e6b2e69 docs\\readme.txt\n"
                        "00000000 00000000 0010 52cf528f 00000000 docs\\sub\\\n"
                        "000022bd 00001068 0000 52cf528f 5af99da9 docs\\sub\\numbers.txt\n"));
  // The Unix modes: 755, a directory, 444 read-only, 644.
  arvtest::RunResult u = RunArv({FixturePath("pc/zip/unix.zip"), "-vn+16hi", "-fu", "-fi", "-mq"});
  EXPECT_EQ(u.out, Crlf("run.sh           Unix      rwx------\n"
                        "docs/            Unix      rwx------\n"
                        "readme.txt       Unix      r--------\n"
                        "sub/             Unix      rwx------\n"
                        "numbers.txt      Unix      rw-------\n"));
  // The archive comment (stored without a final line end), framed by line
  // ends between the report and the list.
  arvtest::RunResult c = RunArv({FixturePath("pc/zip/unix.zip"), "-vc", "-vn"});
  EXPECT_NE(c.out.find("(Zip v2.0 Archive)\r\n\r\nFixture comment\r\nsecond line\r\n\r\nName\r\n"),
            std::string::npos);
}

TEST(ZipFixtures, EncryptedMembers) {
  arvtest::RunResult r = RunArv({FixturePath("pc/zip/encrypted.zip"), "-voan"});
  EXPECT_NE(r.out.find("       18        30 run.sh *\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("       36        30 readme.txt *\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("\xFE This archive contains passworded files.\r\n"), std::string::npos);
}

TEST(ZipFixtures, DataDescriptorsFromJar) {
  // jar writes every member with its sizes after the data (flags bit 3).
  arvtest::RunResult r = RunArv({FixturePath("pc/zip/descriptors.jar"), "-mx", "-mq"});
  EXPECT_EQ(r.out, Crlf("00000012 00000014 0000 52cf528f e9da3a2f \\run.sh\n"
                        "00000000 00000000 0000 52cf528f 00000000 docs\\\n"
                        "00000024 00000012 0000 52cf528f 6e6b2e69 docs\\readme.txt\n"
                        "00000000 00000000 0000 52cf528f 00000000 docs\\sub\\\n"
                        "000022bd 00001068 0000 52cf528f 5af99da9 docs\\sub\\numbers.txt\n"));
  arvtest::RunResult h = RunArv({FixturePath("pc/zip/descriptors.jar"), "-vh", "-mq"});
  EXPECT_EQ(h.out, Crlf("DOS\nDOS\nDOS\nDOS\nDOS\n"));
}

// Where the end records and the pieces are: a Zip64 end record in front of
// an end record with real values, the pieces of a split set (the last one
// holds the central directory of members whose local headers are in the
// first), and archives without members.
TEST(ZipFixtures, EndRecordsSplitSetsAndEmptyArchives) {
  struct Case {
    const char* file;
    std::vector<std::pair<std::string, std::int64_t>> members;
    bool multiVolume;
    const char* archiver;
  } cases[] = {
      {"pc/zip64/bsdtar64.zip", {{"a.txt", 6}, {"b.txt", 3893}}, false, "Zip v4.5"},
      {"pc/zip/set.z01", {{"a.txt", 6}, {"noise.bin", 70000}}, true, "Zip v2.0"},
      {"pc/zip/set.zip", {{"a.txt", 6}, {"noise.bin", 70000}}, true, "Zip v2.0"},
      {"pc/zip/empty.zip", {}, false, "Zip"},
      {"pc/zip/empty-comment.zip", {}, false, "Zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    arv::Archive& a = arvtest::ReadBytes(arvtest::ReadFile(FixturePath(c.file)), {"-vc"});
    EXPECT_EQ(a.formatId, arv::FormatId::kZip);
    EXPECT_FALSE(a.IsDamaged());
    EXPECT_EQ(a.status.Has(arv::Status::kMultiVolume), c.multiVolume);
    EXPECT_EQ(a.archiverName, c.archiver);
    ASSERT_EQ(a.count, c.members.size());
    for (arv::u16 i = 1; i <= a.count; ++i) {
      EXPECT_EQ(a.Entry(i).name, c.members[i - 1].first);
      EXPECT_EQ(a.Entry(i).origSize, c.members[i - 1].second);
    }
  }
  // The comment of an archive without members is its comment.
  EXPECT_NE(arvtest::ListBytes(arvtest::ReadFile(FixturePath("pc/zip/empty-comment.zip")), {"-vc"})
                .find("An archive without members"),
            std::string::npos);
}

// Members made at 2019-07-04 16:34:57 UTC by zippers in New York
// (tests/fixtures/pc/zip/times/make.sh), listed in two zones: the time of
// the extra field, in the zone's local time (summer time in New York), as
// unzip -l shows it for the extended timestamp (7zz l shows both kinds so,
// though without summer time), on the packed date's even second; the DOS
// field where the zipper wrote no other time.
TEST(ZipFixtures, ExtraFieldTimesInLocalTime) {
  if (arvtest::kWindowsHost || !std::filesystem::exists("/usr/share/zoneinfo/America/New_York"))
    GTEST_SKIP() << "no time-zone database on this host";
  struct Case {
    const char* file;
    const char* zone;
    const char* time;
  } cases[] = {
      {"infozip-ut.zip", "UTC0", "07-04-2019 04:34:56p"},
      {"infozip-ut.zip", "America/New_York", "07-04-2019 12:34:56p"},
      {"7zz-ntfs.zip", "UTC0", "07-04-2019 04:34:56p"},
      {"7zz-ntfs.zip", "America/New_York", "07-04-2019 12:34:56p"},
      {"infozip-dos.zip", "UTC0", "07-04-2019 12:34:58p"},
      {"infozip-dos.zip", "America/New_York", "07-04-2019 12:34:58p"},
  };
  for (const Case& c : cases) {
    const arvtest::RunResult r = RunArv({FixturePath(std::string("pc/zip/times/") + c.file)}, {{"TZ", c.zone}});
    EXPECT_NE(r.out.find(std::string(c.time) + "  july.txt\r\n"), std::string::npos) << c.file << " " << c.zone
                                                                                      << "\n" << r.out;
  }
}

// Info-ZIP on a UTF-8 system stores the comment as typed: in UTF-8 output
// it is shown so (in JSON too), in code-page output as its bytes.
TEST(ZipFixtures, UnixCommentInUtf8) {
  const std::string file = FixturePath("pc/zip/times/infozip-ut.zip");
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln";
  EXPECT_NE(RunArv({file, "-vc"}, {{"ARVCHARSET", "utf8"}}).out.find("\r\n" + text + "\r\n"), std::string::npos);
  EXPECT_NE(RunArv({file, "-vc", "-mj"}).out.find("\"comment\":\"" + text + "\""), std::string::npos);
  EXPECT_NE(RunArv({file, "-vc"}).out.find("\r\n" + text + "\r\n"), std::string::npos);
}

}  // namespace
