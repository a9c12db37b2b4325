// -mr: archives inside archives, examined as files of their own and listed
// under their chain, over fixtures made by the real archivers.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/test_support.h"

namespace {


std::string Fixture(const char* name) { return arvtest::FixturePath(std::string("inside/") + name); }

TEST(LookInside, EveryReachableArchiveIsListedUnderItsChain) {
  // Stored members of ISO 9660, tar, ZIP and LHA (-lh0-), ZIP's deflated
  // members and a gzip file's stream; a -lh5- member is not reached.
  const arvtest::RunResult r = arvtest::RunArv({Fixture("cd.iso"), "-mr", "-mi"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> expected = {
      "CD.ISO (ISO 9660 Archive)",
      "CD.ISO\\SITE.TAR (Unix TAR Archive)",
      "CD.ISO\\SITE.TAR\\DOOM.ZIP (Zip v1.0 Archive)",
      "CD.ISO\\SITE.TAR\\OLD.TGZ (GNU Zip Archive)",
      "CD.ISO\\SITE.TAR\\OLD.TGZ\\OLD.TAR (Unix TAR Archive)",
      "CD.ISO\\SITE.TAR\\OLD.TGZ\\OLD.TAR\\OLD\\DOOM.ZIP (Zip v1.0 Archive)",
      "CD.ISO\\GAMES\\DOOM.ZIP (Zip v1.0 Archive)",
      "CD.ISO\\GAMES\\PACK.ZIP (Zip v2.0 Archive)",
      "CD.ISO\\GAMES\\PACK.ZIP\\DOOM.ZIP (Zip v1.0 Archive)",
      "CD.ISO\\GAMES\\PACK.ZIP\\OLD.TAR (Unix TAR Archive)",
      "CD.ISO\\GAMES\\PACK.ZIP\\OLD.TAR\\OLD\\DOOM.ZIP (Zip v1.0 Archive)",
      "CD.ISO\\GAMES\\QUAKE.LZH (Unix LHA v2 Archive)",
      "CD.ISO\\GAMES\\QUAKE.LZH\\DOOM.ZIP (Zip v1.0 Archive)",
  };
  EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"), expected);
  EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"),
            std::vector<std::string>{"CD.ISO\\GAMES\\QUAKE.LZH\\MANUAL.TXT: packed by a method not decoded"});
  // The totals count the inner archives as files examined.
  EXPECT_NE(r.out.find("Examined 13 files."), std::string::npos);

  // Without -mr nothing changes: one file, its own listing.
  const arvtest::RunResult plain = arvtest::RunArv({Fixture("cd.iso")});
  EXPECT_EQ(arvtest::MarginLines(plain.out, "Examined"), std::vector<std::string>{"CD.ISO (ISO 9660 Archive)"});
  // The skipped members are said with -mi only.
  EXPECT_TRUE(arvtest::MarginLines(arvtest::RunArv({Fixture("cd.iso"), "-mr"}).out, "Not examined").empty());
}

TEST(LookInside, SearchesAndFiltersApplyToInnerArchives) {
  // -ms keeps the archives that hold the name, at any depth; the outer
  // archives that do not hold it themselves are not reported.
  const arvtest::RunResult r = arvtest::RunArv({Fixture("cd.iso"), "DOOM.WAD", "-mr", "-ms"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> found = arvtest::MarginLines(r.out, "Examined");
  EXPECT_EQ(found.size(), 6u) << r.out;
  for (const std::string& l : found) EXPECT_NE(l.find("DOOM.ZIP (Zip v1.0 Archive)"), std::string::npos) << l;
  EXPECT_NE(r.out.find("found    6 matched names"), std::string::npos) << r.out;
  // -mr -m- : the reset of -m switches turns it off again.
  EXPECT_EQ(arvtest::MarginLines(arvtest::RunArv({Fixture("cd.iso"), "-mr", "-m-"}).out, "Examined").size(), 1u);
}

TEST(LookInside, MachineOutputNamesTheContainers) {
  const arvtest::RunResult r = arvtest::RunArv({Fixture("cd.iso"), "-mr", "-mj"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The disk file's path as its own record gives it (the host's form).
  const std::string head = "{\"type\":\"file\",\"path\":";
  ASSERT_EQ(r.out.compare(0, head.size(), head), 0) << r.out;
  const std::string iso = r.out.substr(head.size(), r.out.find(",\"format\"") - head.size());
  EXPECT_NE(r.out.find("{\"type\":\"file\",\"container\":[" + iso +
                       ",\"SITE.TAR\",\"OLD.TGZ\"],\"path\":\"OLD.tar\",\"format\":\"Unix TAR\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"type\":\"member\",\"container\":[" + iso +
                       ",\"GAMES/PACK.ZIP\",\"OLD.TAR\"],\"archive\":\"old/DOOM.ZIP\",\"path\":\"DOOM.WAD\""),
            std::string::npos)
      << r.out;
}

TEST(LookInside, DepthAndTheDecodingBudgetEndWithANote) {
  // Ten ZIPs each inside the next: the disk file and eight inside it.
  arvtest::RunResult r = arvtest::RunArv({Fixture("nest.zip"), "-mr"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(arvtest::MarginLines(r.out, "Examined").size(), 9u);
  const std::vector<std::string> deep = arvtest::MarginLines(r.out, "Not examined");
  ASSERT_EQ(deep.size(), 1u) << r.out;
  EXPECT_NE(deep[0].find("\\L1.ZIP\\L0.ZIP: nested too deeply"), std::string::npos) << deep[0];

  // A megabyte of zeros deflated to a kilobyte: decoded within the budget
  // (it is no archive: nothing is said), or cut by a smaller one, with a
  // note.
  r = arvtest::RunArv({Fixture("bomb.zip"), "-mr"});
  EXPECT_TRUE(arvtest::MarginLines(r.out, "Not examined").empty()) << r.out;
  r = arvtest::RunArv({Fixture("bomb.zip"), "-mr"}, {{"ARVMAXDECODE", "100K"}});
  EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"), std::vector<std::string>{"BOMB.ZIP\\IMAGE.IMG: decoding budget spent"});
  EXPECT_EQ(r.code, 0);
}

TEST(LookInside, AZipThatHoldsItselfEndsAtOnce) {
  // The one member decodes to the very bytes of the archive: examining it
  // would list the same archive for ever. It is listed once.
  arvtest::RunResult r = arvtest::RunArvWithin(10, {Fixture("quine.zip"), "-mr", "-mi"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"), std::vector<std::string>{"QUINE.ZIP (Zip v2.0 Archive)"});
  EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"),
            std::vector<std::string>{"QUINE.ZIP\\R.ZIP: the same bytes as a file it lies in"});
  // Inside a tar it is the same: the member is one of the files it lies in.
  const std::string zip = arvtest::ReadFile(Fixture("quine.zip"));
  std::string header(512, '\0');
  header.replace(0, 9, "quine.zip");
  header.replace(100, 7, "0000644");
  header.replace(124, 11, "00000000636");  // 414 bytes
  header.replace(136, 11, "14621273640");
  header[156] = '0';
  header.replace(257, 6, std::string("ustar\0", 6));
  header.replace(263, 2, "00");
  unsigned sum = 0;
  header.replace(148, 8, "        ");
  for (unsigned char c : header) sum += c;
  char field[8];
  std::snprintf(field, sizeof field, "%06o", sum);
  header.replace(148, 7, std::string(field, 6) + '\0');
  arvtest::TempDir dir;
  const auto t = dir.Write("Q.TAR", header + zip + std::string(512 - zip.size() % 512, '\0') + std::string(1024, '\0'));
  r = arvtest::RunArvWithin(10, {t.string(), "-mr", "-mi"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"),
            (std::vector<std::string>{"Q.TAR (Unix TAR Archive)", "Q.TAR\\QUINE.ZIP (Zip v2.0 Archive)"}));
  EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"),
            std::vector<std::string>{"Q.TAR\\QUINE.ZIP\\R.ZIP: the same bytes as a file it lies in"});
}

TEST(LookInside, TheDataForkOfABinHexFile) {
  // A BinHex file is text: -mt reads it, -mr decodes its data fork.
  const arvtest::RunResult r = arvtest::RunArv({Fixture("doom.hqx"), "-mt", "-mr"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"),
            (std::vector<std::string>{"DOOM.HQX (BinHex Archive)", "DOOM.HQX\\DOOM.ZIP (Zip v1.0 Archive)"}));
  EXPECT_NE(r.out.find("DOOM.WAD"), std::string::npos);
}

TEST(LookInside, LargeDecodedMembersGoToAScratchFile) {
  // 70 MB decoded, past what a decoded member keeps in memory: the ZIP at
  // its end is read back from the host's temporary file.
  arvtest::RunResult r = arvtest::RunArv({Fixture("spill.zip"), "-mr"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"),
            (std::vector<std::string>{"SPILL.ZIP (Zip v2.0 Archive)", "SPILL.ZIP\\BACKUP.TAR (Unix TAR Archive)",
                                      "SPILL.ZIP\\BACKUP.TAR\\DOOM.ZIP (Zip v1.0 Archive)"}));
  EXPECT_NE(r.out.find("DOOM.WAD"), std::string::npos);
  // Where no temporary file can be made, the member is passed over with a
  // note, and the run goes on.
  r = arvtest::RunArv({Fixture("spill.zip"), "-mr", "-mi"}, {{"TMPDIR", "/nonexistent/dir"}});
  if (!arvtest::kWindowsHost) {
    EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"),
              std::vector<std::string>{"SPILL.ZIP\\BACKUP.TAR: no room for its decoded bytes"});
    EXPECT_EQ(r.code, 0);
  }
}

}  // namespace
