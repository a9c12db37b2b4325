// -mr over disk images: the bytes a disk reader hands over for a file are
// the file's own, through its clusters, extents, blocks or sectors, over
// images made by the real tools (tests/fixtures/inside/disk/make.sh).
#include <gtest/gtest.h>


#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

std::string Fixture(const std::string& name) { return arvtest::FixturePath("inside/disk/" + name); }
std::string Bytes(const std::string& name) { return arvtest::ReadFile(Fixture(name)); }

const arv::InnerMember* Find(const arv::Archive& a, const std::string& name) {
  for (const arv::InnerMember& m : a.inside)
    if (m.name == name) return &m;
  return nullptr;
}

// The member's bytes as the part file over the image delivers them.
std::string Gather(const std::string& image, const arv::InnerMember& m) {
  if (m.pieces.empty()) return image.substr(static_cast<std::size_t>(m.offset), static_cast<std::size_t>(m.size));
  std::string out;
  for (const arv::host::FilePiece& p : m.pieces)
    out += image.substr(static_cast<std::size_t>(p.offset), static_cast<std::size_t>(p.length));
  return out;
}

TEST(LookInsideDisks, AFileIsHandedOverAsItsOwnBytes) {
  struct Case {
    const char* image;
    const char* member;
    const char* original;  // the file written into the image
    std::size_t pieces;    // runs of the image it lies in
  } cases[] = {
      // Clusters 2 and 3 (the first gap) and 5 (the second): two runs.
      {"fat12.img", "GAME.ZIP", "game.zip", 2},
      {"hfs.hfs", "Game.zip", "game.zip", 2},
      // Each block's data after its header.
      {"ofs.adf", "Games\\Game.zip", "game.zip", 3},
      // One run (no pieces): the blocks follow each other.
      {"ffs.adf", "Game.zip", "game.zip", 0},
      // Sectors skewed by two: runs of one sector of 256 bytes, or two
      // where the skew brings them together.
      {"osb1.img", "0\\GAME.ZIP", "game.zip", 5},
      {"cpc.dsk", "0\\GAME.ZIP", "game.zip", 0},
      {"game.d64", "GAME.ZIP.PRG", "game.zip", 6},
      {"game.t64", "GAME.TAR.PRG", "game.tar", 0},
      {"game.lzx", "Game.tar", "game.tar", 0},
      {"game.lzx", "Group\\Game.tar", "game.tar", 0},
  };
  for (const Case& c : cases) {
    const std::string image = Bytes(c.image);
    const arv::Archive& a = arvtest::ReadBytes(image, {"-mr"});
    EXPECT_FALSE(a.IsDamaged()) << c.image;
    const arv::InnerMember* m = Find(a, c.member);
    ASSERT_NE(m, nullptr) << c.image << " " << c.member;
    EXPECT_EQ(m->why, arv::Unreached::kNo) << c.image;
    EXPECT_EQ(m->pieces.size(), c.pieces) << c.image;
    EXPECT_EQ(Gather(image, *m), Bytes(c.original)) << c.image << " " << c.member;
    // Without -mr nothing is kept.
    EXPECT_TRUE(arvtest::ReadBytes(image).inside.empty()) << c.image;
  }
}


// The member rows of the listing under the heading title: those between
// its first two rules.
std::string RowsUnder(const std::string& out, const std::string& title) {
  std::size_t at = out.find(title);
  if (at == std::string::npos) return "";
  at = out.find("\n\xC4", at);
  if (at == std::string::npos) return "";
  at = out.find('\n', at + 1);
  const std::size_t end = out.find("\n\xC4", at);
  return end == std::string::npos ? "" : out.substr(at, end - at);
}

TEST(LookInsideDisks, InnerArchivesListUnderTheirChainAsTheyDoOnTheirOwn) {
  struct Case {
    const char* image;
    std::vector<std::string> examined, notExamined;
  } cases[] = {
      {"fat12.img", {"FAT12.IMG (FAT12 Disk Image Archive)", "FAT12.IMG\\GAME.ZIP (Zip v1.0 Archive)"}, {}},
      // OVER.BIN's fourth and fifth extents are in the extents overflow file.
      {"hfs.hfs",
       {"HFS.HFS (HFS Disk Image Archive)", "HFS.HFS\\GAME.ZIP (Zip v1.0 Archive)"},
       {"HFS.HFS\\OVER.BIN: member data not read in this format"}},
      {"ofs.adf",
       {"OFS.ADF (Amiga ADF OFS Archive)", "OFS.ADF\\BIG.ZIP (Zip v1.0 Archive)",
        "OFS.ADF\\GAMES\\GAME.ZIP (Zip v1.0 Archive)"},
       {}},
      {"osb1.img", {"OSB1.IMG (CP/M osb1sssd Disk Image Archive)", "OSB1.IMG\\0\\GAME.ZIP (Zip v1.0 Archive)"}, {}},
      {"game.d64", {"GAME.D64 (C64 D64 Disk Image Archive)", "GAME.D64\\GAME.ZIP.PRG (Zip v1.0 Archive)"}, {}},
      {"game.lzx",
       {"GAME.LZX (LZX Archive)", "GAME.LZX\\GAME.TAR (Unix TAR Archive)",
        "GAME.LZX\\GROUP\\GAME.TAR (Unix TAR Archive)"},
       {"GAME.LZX\\PACKED.TXT: packed by a method not decoded"}},
  };
  const std::string zipAlone = arvtest::RunArv({Fixture("game.zip")}).out;
  const std::string zipRows = RowsUnder(zipAlone, "(Zip v1.0 Archive)");
  ASSERT_NE(zipRows.find("DATA.BIN"), std::string::npos) << zipAlone;
  for (const Case& c : cases) {
    const arvtest::RunResult r = arvtest::RunArv({Fixture(c.image), "-mr", "-mi"});
    ASSERT_EQ(r.code, 0) << c.image << r.err;
    EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
    EXPECT_EQ(arvtest::MarginLines(r.out, "Examined"), c.examined) << c.image;
    EXPECT_EQ(arvtest::MarginLines(r.out, "Not examined"), c.notExamined) << c.image;
    // The inner GAME.ZIP lists as the ZIP file does.
    for (const std::string& heading : c.examined) {
      if (heading.find("GAME.ZIP (Zip") == std::string::npos) continue;
      EXPECT_EQ(RowsUnder(arvtest::RunArv({Fixture(c.image), "-mr"}).out, heading), zipRows) << heading;
    }
  }
}

// The fixtures' structures, found as the tools laid them out.
void SetFat12(std::string& img, unsigned cluster, unsigned value) {
  const std::size_t at = 512 + cluster + cluster / 2;  // one reserved sector
  unsigned w = static_cast<unsigned char>(img[at]) | static_cast<unsigned char>(img[at + 1]) << 8;
  w = (cluster & 1) ? (w & 0x000F) | value << 4 : (w & 0xF000) | value;
  img[at] = static_cast<char>(w & 0xFF);
  img[at + 1] = static_cast<char>(w >> 8);
}

std::size_t D64Sector(int track, int sector) {
  int n = 0;
  for (int t = 1; t < track; ++t) n += t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17;
  return static_cast<std::size_t>(n + sector) * 256;
}

std::uint32_t Be32At(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The catalog file record of an HFS file: its key's name, then the record
// (type 2) at the even offset after the key.
std::size_t HfsFileRecord(const std::string& img, const std::string& name) {
  const std::string key = std::string(1, static_cast<char>(name.size())) + name;
  for (std::size_t at = img.find(key); at != std::string::npos; at = img.find(key, at + 1)) {
    const std::size_t k = at - 6;
    const std::size_t data = k + ((1 + static_cast<unsigned char>(img[k]) + 1) & ~1u);
    if (img[data] == 2) return data;
  }
  return std::string::npos;
}

// The header block of an Amiga file: type 2, secondary type -3, its name.
std::size_t AdfFileHeader(const std::string& img, const std::string& name) {
  for (std::size_t at = 0; at + 512 <= img.size(); at += 512)
    if (Be32At(img, at) == 2 && Be32At(img, at + 508) == 0xFFFFFFFD &&
        img.compare(at + 512 - 80, 1 + name.size(), std::string(1, static_cast<char>(name.size())) + name) == 0)
      return at;
  return std::string::npos;
}

TEST(LookInsideDisks, ABrokenChainLeavesTheFileUnreachedNotTheImageDamaged) {
  struct Case {
    const char* what;
    const char* image;
    std::function<void(std::string&)> breakIt;
    const char* member;
    arv::Unreached why = arv::Unreached::kBroken;
  } cases[] = {
      // GAME.ZIP's chain is 2, 3, 5; KEEP.TXT's is 4.
      {"a FAT chain that loops", "inside/disk/fat12.img", [](std::string& b) { SetFat12(b, 3, 2); }, "GAME.ZIP"},
      {"a FAT chain that ends early", "inside/disk/fat12.img", [](std::string& b) { SetFat12(b, 3, 0xFFF); }, "GAME.ZIP"},
      {"a FAT chain to a reserved cluster", "inside/disk/fat12.img", [](std::string& b) { SetFat12(b, 3, 0xFF0); }, "GAME.ZIP"},
      // GAME.ZIP's chain goes on into KEEP.TXT's cluster: the file read
      // second finds it taken.
      {"FAT chains that cross", "inside/disk/fat12.img", [](std::string& b) { SetFat12(b, 3, 4); }, "KEEP.TXT"},
      {"a D64 chain that loops", "inside/disk/game.d64",
       [](std::string& b) {
         const std::size_t entry = D64Sector(18, 1) + 32;  // the second file
         const std::size_t first = D64Sector(b[entry + 3], b[entry + 4]);
         const std::size_t second = D64Sector(b[first], b[first + 1]);
         b[second] = b[entry + 3];
         b[second + 1] = b[entry + 4];
       },
       "GAME.ZIP.PRG"},
      {"an HFS fork its extents do not cover", "inside/disk/hfs.hfs",
       [](std::string& b) { b[HfsFileRecord(b, "Game.zip") + 74 + 4 + 3] = 0; }, "Game.zip",
       arv::Unreached::kNotRead},
      {"an OFS data block of another file", "inside/disk/ofs.adf",
       [](std::string& b) {
         const std::size_t header = AdfFileHeader(b, "Game.zip");
         const std::size_t second = Be32At(b, header + 24 + 4 * 70) * std::size_t{512};
         b[second + 7] = 0;  // its header block's number
       },
       "Games\\Game.zip"},
      // Big.bin's second block is its first again.
      {"an FFS table that names a block twice", "disk/adf/ffs.adf",
       [](std::string& b) {
         const std::size_t header = AdfFileHeader(b, "Big.bin");
         b.replace(header + 24 + 4 * 70, 4, b, header + 24 + 4 * 71, 4);
         // The header's longs sum to 0 again.
         std::uint32_t sum = 0;
         for (std::size_t i = 0; i < 512; i += 4)
           if (i != 20) sum += Be32At(b, header + i);
         for (int i = 0; i < 4; ++i) b[header + 20 + i] = static_cast<char>((0u - sum) >> (24 - 8 * i));
       },
       "Big.bin"},
      {"a CP/M block list without its block", "inside/disk/osb1.img",
       [](std::string& b) { b[b.find(std::string("\0GAME    ZIP", 12)) + 16] = 0; }, "0\\GAME.ZIP"},
  };
  for (const Case& c : cases) {
    const std::string whole = arvtest::ReadFile(arvtest::FixturePath(c.image));
    std::string broken = whole;
    c.breakIt(broken);
    ASSERT_NE(broken, whole) << c.what;
    const arv::Archive& a = arvtest::ReadBytes(broken, {"-mr"});
    EXPECT_FALSE(a.IsDamaged()) << c.what;
    const arv::InnerMember* m = Find(a, c.member);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->why, c.why) << c.what;
    EXPECT_EQ(arvtest::ListBytes(broken), arvtest::ListBytes(whole)) << c.what;
    // -mi says why, under the file's name.
    std::string said = arvtest::ListBytes(broken, {"-mr", "-mi"}), want = std::string(c.member) + ": " + arv::UnreachedText(c.why);
    for (char& ch : said) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(said.find("NOT EXAMINED ARCHIVE.DAT\\" + want), std::string::npos) << said;
  }
}

// What the disk fixtures' scripts wrote into their files.
std::string NumberedLines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(LookInsideDisks, TheOtherDiskFixturesHandOverTheirFilesBytes) {
  std::string ramp;
  for (int i = 0; i < 256 * 320; ++i) ramp += static_cast<char>(i & 0xFF);
  struct Case {
    const char* image;
    const char* member;
    std::string bytes;
    // CP/M: the size in whole records, the last padded with ^Z, where the
    // disk keeps no byte count of the last record.
    bool records;
  } cases[] = {
      {"disk/fat/fat16.img", "Documents\\Long File Name.text", "long\r\n", false},
      // The cluster's number has its high word.
      {"disk/fat/fat32.img", "SRC\\MANUAL.TXT", NumberedLines(1, 300), false},
      {"disk/fat/part.img", "3\\DATA.TXT", "bottom\r\n", false},
      {"disk/hfs/floppy.hfs", "Documents\\Manual", NumberedLines(1, 300), false},
      // A DiskCopy image: the volume after its 84-byte header.
      {"disk/hfs/floppy.dsk", "Read_Me", "Read me first.\r", false},
      // 160 blocks: the header's table and two extension blocks.
      {"disk/adf/ffs.adf", "Big.bin", ramp, false},
      {"disk/adf/ofs.adf", "Docs\\Manual.txt", NumberedLines(1, 400), false},
      {"disk/adf/hd.adf", "Data\\Table.dat", std::string(5000, '\0'), false},
      // Three extents, sectors skewed by six.
      {"disk/cpm/ibm3740.img", "0\\LONG.TXT", NumberedLines(1, 4000), true},
      {"disk/cpm/kpiv.img", "0\\LONG.TXT", NumberedLines(1, 4000), true},
      {"disk/cpm/cpcsys.dsk", "0\\MAIN.C", "int main(void) { return 0; }\n", true},
      // Across the 1571's two sides.
      {"disk/c64/disk.d71", "BIG2.PRG", std::string(60000, 'x'), false},
      {"disk/c64/disk.d81", "MANUAL.SEQ", NumberedLines(1, 300), false},
  };
  for (const Case& c : cases) {
    const std::string image = arvtest::ReadFile(arvtest::FixturePath(c.image));
    const arv::Archive& a = arvtest::ReadBytes(image, {"-mr"});
    const arv::InnerMember* m = Find(a, c.member);
    ASSERT_NE(m, nullptr) << c.image << " " << c.member;
    ASSERT_EQ(m->why, arv::Unreached::kNo) << c.image;
    const std::string got = Gather(image, *m);
    if (!c.records) {
      EXPECT_EQ(got, c.bytes) << c.image;
      continue;
    }
    ASSERT_GE(got.size(), c.bytes.size()) << c.image;
    ASSERT_LT(got.size(), c.bytes.size() + 128) << c.image;
    EXPECT_EQ(got.substr(0, c.bytes.size()), c.bytes) << c.image;
    EXPECT_EQ(got.substr(c.bytes.size()), std::string(got.size() - c.bytes.size(), '\x1A')) << c.image;
  }
}

}  // namespace
