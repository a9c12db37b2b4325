// -mr over the stored members of RAR, cabinet, 7z, StuffIt and Compact Pro
// archives, and the LZMA and LZMA2 folders of 7z: GAME.ZIP (and its
// copies) are reached, and list as unzip lists them; the members packed
// otherwise, encrypted or solid are passed over with a note.
#include <gtest/gtest.h>


#include "support/test_support.h"

namespace {


TEST(LookInsideStored, StoredMembersAreExaminedAndTheOthersSaid) {
  struct Case {
    const char* file;
    std::vector<std::string> examined;
    std::vector<std::string> notExamined;
  } cases[] = {
      // GAME.ZIP runs over the end of the first 32 KB data block.
      {"stored.cab", {"STORED.CAB (CAB Archive)", "STORED.CAB\\GAME.ZIP (Zip v1.0 Archive)"}, {}},
      {"mszip.cab", {"MSZIP.CAB (CAB Archive)"}, {"MSZIP.CAB\\GAME.ZIP: packed by a method not decoded"}},
      // A Copy folder, PACKED.ZIP after NOTES.TXT in an LZMA2 folder, OLD.ZIP
      // in an LZMA one; PPMd is not decoded.
      {"copy.7z",
       {"COPY.7Z (7z Archive)", "COPY.7Z\\GAME.ZIP (Zip v1.0 Archive)", "COPY.7Z\\PACKED.ZIP (Zip v1.0 Archive)",
        "COPY.7Z\\OLD.ZIP (Zip v1.0 Archive)"},
       {"COPY.7Z\\PPMD.ZIP: packed by a method not decoded"}},
      {"first.rar", {"FIRST.RAR (RAR Archive)", "FIRST.RAR\\GAME.ZIP (Zip v1.0 Archive)"},
       {"FIRST.RAR\\PACKED.ZIP: packed by a method not decoded"}},
      {"three.rar",
       {"THREE.RAR (RAR v2.9 Archive)", "THREE.RAR\\GAME.ZIP (Zip v1.0 Archive)"},
       {"THREE.RAR\\PACKED.ZIP: packed by a method not decoded", "THREE.RAR\\SECRET.ZIP: encrypted",
        "THREE.RAR\\SOLID.ZIP: packed by a method not decoded"}},
      {"five.rar",
       {"FIVE.RAR (RAR v5.0 Archive)", "FIVE.RAR\\GAME.ZIP (Zip v1.0 Archive)"},
       {"FIVE.RAR\\PACKED.ZIP: packed by a method not decoded", "FIVE.RAR\\SECRET.ZIP: encrypted",
        "FIVE.RAR\\SOLID.ZIP: packed by a method not decoded"}},
      // The data forks follow resource forks.
      {"stuffit.sit", {"STUFFIT.SIT (StuffIt! Archive)", "STUFFIT.SIT\\GAME.ZIP (Zip v1.0 Archive)"},
       {"STUFFIT.SIT\\PACKED.ZIP: packed by a method not decoded"}},
      {"stuffit5.sit",
       {"STUFFIT5.SIT (StuffIt 5 Archive)", "STUFFIT5.SIT\\GAMES\\GAME.ZIP (Zip v1.0 Archive)"},
       {"STUFFIT5.SIT\\PACKED.ZIP: packed by a method not decoded", "STUFFIT5.SIT\\SECRET.ZIP: encrypted"}},
      {"compact.cpt", {"COMPACT.CPT (Compact-Pro Archive)", "COMPACT.CPT\\GAME.ZIP (Zip v1.0 Archive)"},
       {"COMPACT.CPT\\PACKED.ZIP: packed by a method not decoded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = arvtest::FixturePath(std::string("inside/stored/") + c.file);
    const arvtest::RunResult r = arvtest::RunArv({path, "-mr", "-mi"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"), c.examined) << r.out;
    EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"), c.notExamined) << r.out;
    // The inner ZIP as `unzip -l` lists it, and whole: its bytes are the
    // member's, from the first to the last.
    if (c.examined.size() > 1) {
      const std::string listed = arvtest::RunArv({path, "-mr"}).out;
      EXPECT_NE(listed.find("      1092        1092  1.000  05-17-2024 02:30:00p  GAME.DAT"), std::string::npos)
          << listed;
      EXPECT_EQ(listed.find("damaged"), std::string::npos) << listed;
    }
    // Without -mr, one archive and nothing more.
    EXPECT_EQ(arvtest::MarginLines(arvtest::RunArv({path, "-mi"}).out, "Examined").size(), 1u);
  }
}

TEST(LookInsideStored, AFolderIsDecodedOnceAndWhatComesBeforeAFileCounts) {
  // NOTES.TXT (22000 bytes) and PACKED.ZIP (1206) make up the LZMA2
  // folder, OLD.ZIP (1206) the LZMA one.
  const std::string path = arvtest::FixturePath("inside/stored/copy.7z");
  struct Case {
    const char* budget;
    std::vector<std::string> examined, notExamined;
  } cases[] = {
      // The folder is decoded on from NOTES.TXT to PACKED.ZIP, not again
      // from its start: all three fit in 25 KB.
      {"25K",
       {"COPY.7Z (7z Archive)", "COPY.7Z\\GAME.ZIP (Zip v1.0 Archive)", "COPY.7Z\\PACKED.ZIP (Zip v1.0 Archive)",
        "COPY.7Z\\OLD.ZIP (Zip v1.0 Archive)"},
       {}},
      // NOTES.TXT does not fit in 10 KB, nor PACKED.ZIP with the bytes
      // before it; OLD.ZIP alone does.
      {"10K",
       {"COPY.7Z (7z Archive)", "COPY.7Z\\GAME.ZIP (Zip v1.0 Archive)", "COPY.7Z\\OLD.ZIP (Zip v1.0 Archive)"},
       {"COPY.7Z\\NOTES.TXT: decoding budget spent", "COPY.7Z\\PACKED.ZIP: decoding budget spent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    const arvtest::RunResult r = arvtest::RunArv({path, "-mr"}, {{"ARVMAXDECODE", c.budget}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"), c.examined) << r.out;
    EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"), c.notExamined) << r.out;
  }
}

}  // namespace
