// The column listing over a hand-made ZIP whose every field is known.
#include <gtest/gtest.h>

#include "host/console.h"
#include "host/file.h"
#include "listing/lists.h"
#include "run/program.h"
#include "support/pipeline.h"
#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Crlf;
using arvtest::DosTime;
using arvtest::ListBytes;
using arvtest::Member;

std::string Sample() {
  Member readme{"README.TXT", 1000, 250, 0x1A2B3C4D, DosTime(1995, 3, 7, 13, 5, 8)};
  readme.external = 0x20;
  Member manual{"DOCS/MANUAL.DOC", 5000, 2000, 0x0BADF00D, DosTime(1996, 12, 31, 23, 59, 58)};
  manual.external = 0x21;
  Member docs{"DOCS/", 0, 0, 0, DosTime(1996, 12, 31, 0, 0, 0)};
  docs.external = 0x10;
  Member grown{"GROWN.BIN", 1000, 1100, 0xFFFF, DosTime(2001, 1, 2, 3, 4, 6)};
  grown.external = 0x20;
  Member secret{"SECRET.DAT", 10, 22, 0x1234, DosTime(2001, 1, 2, 3, 4, 6)};
  secret.flags = 1;
  secret.external = 0x22;
  return arvtest::MakeZip({readme, manual, docs, grown, secret});
}

const std::string kSep(79, '\xC4');

// Lines of the output, without their CR LF.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> v;
  std::size_t i = 0;
  while (i < out.size()) {
    std::size_t j = out.find("\r\n", i);
    if (j == std::string::npos) j = out.size();
    v.push_back(out.substr(i, j - i));
    i = j + 2;
  }
  return v;
}

TEST(ColumnListing, DefaultLayoutWholeOutput) {
  // The archive file's own time (0x1C8E5A31) is 14 April 1994, 11:17:34.
  const std::string expected = Crlf(
      "\n\xFE Examined ARCHIVE.DAT (Zip v2.0 Archive)\n"
      "\n"
      "  Original    Archived  Ratio  Date       Time       Name\n" +
      kSep +
      "\n"
      "      1000         250  0.250  03-07-1995 01:05:08p  README.TXT\n"
      "      5000        2000  0.400  12-31-1996 11:59:58p  MANUAL.DOC\n"
      "         0           0         12-31-1996 12:00:00a  DOCS\\\n"
      "      1000        1100  1.100  01-02-2001 03:04:06a  GROWN.BIN\n"
      "        10          22  2.200  01-02-2001 03:04:06a  SECRET.DAT *\n" +
      kSep +
      "\n"
      "      7010        3372  0.481  04-14-1994 11:17:34a     5 Files.\n"
      "\n\xFE This archive contains passworded files.\n");
  EXPECT_EQ(ListBytes(Sample()), expected);
}

TEST(ColumnListing, HostInfoCrcAndPathColumns) {
  std::vector<std::string> l = Lines(ListBytes(Sample(), {"-vnhisp"}));
  ASSERT_GE(l.size(), 12u);
  EXPECT_EQ(l[3], "Name                       Host-OS   Info   CRC      Path");
  EXPECT_EQ(l[5], "README.TXT                 DOS       a\\---- 1A2B3C4D \\");
  EXPECT_EQ(l[6], "MANUAL.DOC                 DOS       a\\---r 0BADF00D DOCS\\");
  // A directory member's row names it by its last directory.
  EXPECT_EQ(l[7], "DOCS\\                      DOS       -d---- 00000000 DOCS\\");
  EXPECT_EQ(l[11], "   5 Files.");
  // Unix style: nine-wide Info, slashes; a clear read-only bit gives "w".
  std::vector<std::string> u = Lines(ListBytes(Sample(), {"-vnip", "-fu"}));
  EXPECT_EQ(u[5], "README.TXT                 -w------- /");
  EXPECT_EQ(u[6], "MANUAL.DOC                 --------- DOCS/");
  // Names with their paths.
  std::vector<std::string> p = Lines(ListBytes(Sample(), {"-vn", "-fp"}));
  EXPECT_EQ(p[6], "DOCS\\MANUAL.DOC");
}

TEST(ColumnListing, RatioFormats) {
  struct Case {
    const char* sw;
    const char* header;
    const char* readme;
    const char* grown;
  } cases[] = {{"-sr0", " Ratio", " 0.250", " 1.100"},
               {"-sr1", " %Comp", " 75.0%", "-10.0%"},
               {"-sr2", " %Orig", " 25.0%", "110.0%"},
               {"-sr3", "  Bits", " 2.000", " 8.800"}};
  for (const Case& c : cases) {
    std::vector<std::string> l = Lines(ListBytes(Sample(), {c.sw, "-vr"}));
    EXPECT_EQ(l[3], c.header) << c.sw;
    EXPECT_EQ(l[5], c.readme) << c.sw;
    EXPECT_EQ(l[8], c.grown) << c.sw;
  }
}

TEST(ColumnListing, CaseMarksAndTruncation) {
  Member lower{"lower.txt", 5, 5, 0, 0};
  Member upper{"UPPER.TXT", 5, 5, 0, 0};
  std::string zip = arvtest::MakeZip({lower, upper});
  // -l-: upper case everywhere, the header included; a changed name gets "^"
  // at the column's last position.
  std::vector<std::string> l = Lines(ListBytes(zip, {"-l-", "-vn"}));
  EXPECT_EQ(l[3], "NAME");
  EXPECT_EQ(l[5], "LOWER.TXT                ^");
  EXPECT_EQ(l[6], "UPPER.TXT");
  std::string out = ListBytes(zip, {"-l-", "-vn"});
  EXPECT_NE(out.find("\xFE Names marked with a \"^\" were case-adjusted.\r\n"), std::string::npos);
  // With -mn the case still changes, but no mark and no note.
  std::string quiet = ListBytes(zip, {"-l-", "-mn", "-vn"});
  EXPECT_NE(quiet.find("LOWER.TXT\r\n"), std::string::npos);
  EXPECT_EQ(quiet.find('^'), std::string::npos);
  // -l+ lower-cases, CRCs included.
  std::vector<std::string> lc = Lines(ListBytes(Sample(), {"-l+", "-vsn"}));
  EXPECT_EQ(lc[5], "1a2b3c4d readme.txt               ^");
  // -fc cuts names longer than the column and marks them; the header too.
  std::vector<std::string> c = Lines(ListBytes(Sample(), {"-fc", "-vn+08"}));
  EXPECT_EQ(c[3], "Name");
  EXPECT_EQ(c[5], "README +");
  std::vector<std::string> c3 = Lines(ListBytes(Sample(), {"-fc", "-vn+03"}));
  EXPECT_EQ(c3[3], "N +");
  EXPECT_NE(ListBytes(Sample(), {"-fc", "-vn+08"}).find("\xFE Names marked with a \"+\" were truncated.\r\n"),
            std::string::npos);
}

TEST(ColumnListing, WidthsAndEmptyCells) {
  // n+05 is five wide; n+5a also, and consumes the a; n+00 keeps the default.
  // A cell longer than its width is not cut: README.TXT overruns 5.
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vn+05o"}))[5], "README.TXT " + std::string(5, ' ') + "1000");
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vn+5ao"}))[5], "README.TXT " + std::string(5, ' ') + "1000");
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vn+00o"}))[5], "README.TXT" + std::string(16 + 1 + 5, ' ') + "1000");
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vn-12"}))[5], "  README.TXT");
  // Right-aligned, the encrypted mark goes in front.
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vn-14"}))[9], "  * SECRET.DAT");
  // "_" is an empty cell: one more blank.
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vo_o"}))[5], "     1000" + std::string(2 + 5, ' ') + "1000");
}

TEST(ColumnListing, DirectoryEntriesHeadingsAndSeparators) {
  std::vector<std::string> fi = Lines(ListBytes(Sample(), {"-fi", "-vrn"}));
  EXPECT_EQ(fi[7], " <dir> DOCS\\");
  std::vector<std::string> fb = Lines(ListBytes(Sample(), {"-fb", "-von"}));
  EXPECT_EQ(fb[5], "          [\\]");
  EXPECT_EQ(fb[6], "     1000 README.TXT");
  EXPECT_EQ(fb[7], "          [DOCS\\]");
  EXPECT_EQ(fb[10], "          [\\]");
  std::vector<std::string> sep = Lines(ListBytes(Sample(), {"-cl61", "-wl40"}));
  EXPECT_EQ(sep[4], std::string(40, '='));
}

TEST(ColumnListing, DirectoryRowsNameTheirDirectoryOnce) {
  const std::string both = ListBytes(Sample(), {"-fp", "-fi"});
  EXPECT_NE(both.find("<dir>  12-31-1996 12:00:00a  DOCS\\\r\n"), std::string::npos) << both;
  EXPECT_EQ(both.find("DOCS\\DOCS\\"), std::string::npos);
}

TEST(ColumnListing, QuietAndColours) {
  // -mq: the entry lines only.
  std::string q = ListBytes(Sample(), {"-mq", "-vn"});
  EXPECT_EQ(q, Crlf("README.TXT\nMANUAL.DOC\nDOCS\\\nGROWN.BIN\nSECRET.DAT *\n"));
  std::vector<std::string> a = Lines(ListBytes(Sample(), {"-a+", "-von"}));
  EXPECT_EQ(a[0], "\x1b[1;40;37m");  // the identification line's colour, then its CR LF
  EXPECT_EQ(a[5], "\x1b[1;40;31m     1000 \x1b[1;40;33mREADME.TXT");
  EXPECT_EQ(a[4], "\x1b[1;40;37m" + kSep);
}

TEST(ColumnListing, NothingListed) {
  // No member passes the size filter: the header, no second separator, and
  // a totals line with zeros and "No Files.".
  std::string out = ListBytes(Sample(), {"-s9999999"});
  EXPECT_EQ(out, Crlf("\n\xFE Examined ARCHIVE.DAT (Zip v2.0 Archive)\n\n"
                      "  Original    Archived  Ratio  Date       Time       Name\n" +
                      kSep +
                      "\n"
                      "         0           0         04-14-1994 11:17:34a    No Files.\n"
                      "\n\xFE This archive contains passworded files.\n"));
}

}  // namespace

namespace {

TEST(ColumnListing, DateAndTimeForms) {
  struct Case {
    std::vector<std::string> sw;
    const char* line;  // README.TXT's date and time: 7 March 1995, 13:05:08
  } cases[] = {
      {{"-vdt"}, "03-07-1995 01:05:08p"},
      {{"-vdt", "-df1"}, "07-03-1995 13:05:08"},
      {{"-vdt", "-df2", "-cd$2e"}, "1995.03.07 13:05:08"},
      {{"-vdt", "-dfs"}, "03-07-95 01:05:08p"},
      {{"-vdt", "-dfv"}, "Mar 07 1995 01:05:08p"},
      {{"-vdt", "-dfv", "-df1"}, "07 Mar 1995 13:05:08"},
      {{"-vdt", "-dts", "-ct$2e"}, "03-07-1995 13.05"},
      {{"-vdt", "-dfvs"}, "Mar 07 95 01:05:08p"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> l = Lines(ListBytes(Sample(), c.sw));
    EXPECT_EQ(l[5], c.line) << c.sw.back();
  }
  // The column widths follow the forms: 11 with month names, 8 with short
  // years, 5 for short times.
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vdn", "-dfv"}))[3], "Date        Name");
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vdn", "-dfs"}))[3], "Date     Name");
  EXPECT_EQ(Lines(ListBytes(Sample(), {"-vtn", "-dts"}))[3], "Time  Name");
}

}  // namespace

namespace {

// Entries put straight into an Archive with sizes no 32-bit field holds
// (3 GiB, 5 GiB and 2^40 bytes), listed with the switches given.
std::string ListLargeSizes(const std::vector<std::string>& switches) {
  arvtest::FreshRun(switches);
  static arv::Archive c;
  c.ResetForFile();
  c.formatId = arv::FormatId::kZip;
  c.archiveTime = static_cast<arv::i32>(DosTime(2024, 1, 2, 3, 4, 6));
  const arv::i32 t = static_cast<arv::i32>(DosTime(2023, 6, 15, 12, 0, 0));
  c.AddEntry(3LL << 30, 1000, t, 0, 0x20, "THREE.BIN", arv::HostOs::kUnix, false, 8000);
  c.AddEntry(1LL << 40, 4000, t, 0, 0x20, "TERA.BIN", arv::HostOs::kUnix, false, 8000);
  c.AddEntry(5LL << 30, 2000, t, 0, 0x20, "FIVE.BIN", arv::HostOs::kUnix, false, 8000);
  arv::host::BeginCapture();
  arv::ListArchive(c);
  return arv::host::EndCapture();
}

TEST(ColumnListing, SizesBeyond32BitsAreShownWhole) {
  EXPECT_EQ(ListLargeSizes({}),
            Crlf("\n"
                 "  Original    Archived  Ratio  Date       Time       Name\n" +
                 kSep + "\n"
                 "3221225472        1000  0.000  06-15-2023 12:00:00p  THREE.BIN\n"
                 "1099511627776        4000  0.000  06-15-2023 12:00:00p  TERA.BIN\n"
                 "5368709120        2000  0.000  06-15-2023 12:00:00p  FIVE.BIN\n" +
                 kSep + "\n"
                 "1108101562368        7000  0.000  01-02-2024 03:04:06a     3 Files.\n"));
  // The raw list takes as many digits as a value needs, 8 where they do.
  EXPECT_EQ(ListLargeSizes({"-mx"}), Crlf("c0000000 000003e8 0020 56cf6000 00000000 \\THREE.BIN\n"
                                          "10000000000 00000fa0 0020 56cf6000 00000000 \\TERA.BIN\n"
                                          "140000000 000007d0 0020 56cf6000 00000000 \\FIVE.BIN\n"));
  // Sizes sort and filter in 64 bits.
  EXPECT_EQ(ListLargeSizes({"-oo", "-b"}), Crlf("\nTHREE.BIN\nFIVE.BIN\nTERA.BIN\n"));
  EXPECT_EQ(ListLargeSizes({"-s4000m,", "-b"}), Crlf("\nTERA.BIN\nFIVE.BIN\n"));
}

}  // namespace
