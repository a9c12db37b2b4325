#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

struct CabFile {
  std::string name;
  std::uint32_t size = 0;
  std::uint16_t folder = 0;
  std::uint16_t attribs = 0x20;
  std::uint32_t stamp = 0;
  std::uint32_t offset = 0;  // in the folder's bytes
};

struct CabFolder {
  std::vector<std::uint16_t> blocks;  // compressed bytes of each CFDATA block
  std::uint16_t compression = 1;      // MSZIP
};

// CFHEADER (with the reserved-area sizes when reserve is set), CFFOLDER
// records, CFFILE records, then each folder's CFDATA blocks.
std::string MakeCab(const std::vector<CabFile>& files, const std::vector<CabFolder>& folders, unsigned flags = 0,
                    int dataReserve = 0) {
  Bytes extra;
  if (flags & 0x0004) extra.u16(0).u8(0).u8(static_cast<unsigned>(dataReserve));
  if (flags & 0x0001) extra.str("PREV.CAB").u8(0).str("Disk 0").u8(0);
  if (flags & 0x0002) extra.str("NEXT.CAB").u8(0).str("Disk 2").u8(0);
  Bytes records;
  for (const CabFile& f : files)
    records.u32(f.size).u32(f.offset).u16(f.folder).u16(f.stamp >> 16).u16(f.stamp & 0xFFFF).u16(f.attribs).str(f.name).u8(0);
  const std::uint32_t foldersAt = 36 + static_cast<std::uint32_t>(extra.size());
  const std::uint32_t filesAt = foldersAt + 8 * static_cast<std::uint32_t>(folders.size());
  std::uint32_t dataAt = filesAt + static_cast<std::uint32_t>(records.size());
  Bytes folderRecords, data;
  for (const CabFolder& fo : folders) {
    folderRecords.u32(dataAt + static_cast<std::uint32_t>(data.size())).u16(static_cast<unsigned>(fo.blocks.size())).u16(fo.compression);
    for (std::uint16_t b : fo.blocks) data.u32(0).u16(b).u16(b * 3u).fill(static_cast<std::size_t>(dataReserve), 'r').fill(b, 'd');
  }
  const std::uint32_t total = dataAt + static_cast<std::uint32_t>(data.size());
  Bytes head;
  head.str("MSCF").u32(0).u32(total).u32(0).u32(filesAt).u32(0).u8(3).u8(1).u16(static_cast<unsigned>(folders.size()))
      .u16(static_cast<unsigned>(files.size())).u16(flags).u16(0x1234).u16(0);
  return head.str() + extra.str() + folderRecords.str() + records.str() + data.str();
}

// The fixtures against what `cabextract -l` lists for them (names, sizes,
// dates); the archived sizes are the folders' compressed bytes shared out.
TEST(CabReader, FixturesAsCabextractListsThem) {
  struct Case {
    const char* file;
    std::vector<std::pair<std::string, int>> members;  // full name, size
    bool multiVolume;
  } cases[] = {
      {"pc/cab/mszip.cab", {{"\\README.TXT", 16}, {"docs\\MANUAL.TXT", 28893}, {"docs\\with_space.txt", 4}, {"\\EMPTY.DAT", 0}},
       false},
      {"pc/cab/stored.cab", {{"\\README.TXT", 16}, {"docs\\with_space.txt", 4}}, false},
      {"pc/cab/span1.cab", {{"\\WHOLE.TXT", 38}, {"data\\BIG.BIN", 300}}, true},
      {"pc/cab/span2.cab", {{"data\\BIG.BIN", 300}, {"\\\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9.txt", 35}}, true},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)));
    EXPECT_EQ(cat.formatId, arv::FormatId::kCab) << c.file;
    EXPECT_EQ(cat.archiverName, "CAB") << c.file;
    EXPECT_EQ(cat.resultCode, 74) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(cat.status.Has(arv::Status::kMultiVolume), c.multiVolume) << c.file;
    ASSERT_EQ(cat.count, c.members.size()) << c.file;
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      EXPECT_EQ(e.path + e.name, c.members[i].first) << c.file;
      EXPECT_EQ(e.origSize, c.members[i].second) << c.file;
      EXPECT_EQ(e.hostOs, arv::HostOs::kDos);
      EXPECT_EQ(e.crc, -1);
    }
  }
  // Attribute 0x80 marks a UTF-8 name.
  arv::Archive& span = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/cab/span2.cab")));
  EXPECT_FALSE(span.Entry(1).utf8);
  EXPECT_TRUE(span.Entry(2).utf8);
  // A stored folder packs each file at its own size; gcab's dates are those
  // of the files.
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/cab/stored.cab")));
  EXPECT_EQ(cat.Entry(1).packedSize, 16);
  EXPECT_EQ(cat.Entry(2).packedSize, 4);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), arvtest::DosTime(2024, 5, 17, 14, 30, 0));
}

TEST(CabReader, FolderSizesSharedOverTheirFiles) {
  const std::uint32_t t = arvtest::DosTime(1997, 6, 30, 12, 0, 0);
  // Folder 0 packs 300 bytes for 1000 + 2000 + 0 original; folder 1 packs
  // 50 for 7.
  std::string cab = MakeCab({{"A.TXT", 1000, 0, 0x21, t}, {"B.TXT", 2000, 0, 0x20, t}, {"EMPTY", 0, 0, 0x20, t},
                             {"DIR\\C.TXT", 7, 1, 0x06, t}},
                            {{{100, 200}}, {{50}}});
  arv::Archive& cat = ReadBytes(cab);
  ASSERT_EQ(cat.count, 4);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.Entry(1).packedSize, 100);
  EXPECT_EQ(cat.Entry(2).packedSize, 200);
  EXPECT_EQ(cat.Entry(3).packedSize, 0);
  EXPECT_EQ(cat.Entry(4).packedSize, 50);
  EXPECT_EQ(cat.Entry(1).attr, 0x21);
  EXPECT_EQ(cat.Entry(4).attr, 0x06);
  EXPECT_EQ(cat.Entry(4).path, "DIR\\");
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(4).time), t);

  // A folder that packs far below its files' sizes still gives every file
  // with data a byte at least, taken from the larger files after it.
  std::string tight = MakeCab({{"TINY1", 1, 0}, {"TINY2", 1, 0}, {"LARGE", 100000, 0}, {"TINY3", 1, 0}}, {{{10}}});
  arv::Archive& c2 = ReadBytes(tight);
  ASSERT_EQ(c2.count, 4);
  EXPECT_FALSE(c2.IsDamaged());
  EXPECT_EQ(c2.Entry(1).packedSize, 1);
  EXPECT_EQ(c2.Entry(2).packedSize, 1);
  EXPECT_EQ(c2.Entry(3).packedSize, 7);
  EXPECT_EQ(c2.Entry(4).packedSize, 1);
}

TEST(CabReader, UnsignedSizesBeyondTwoGiB) {
  std::string cab = MakeCab({{"HUGE.DAT", 3000000000u, 0}, {"SMALL", 0, 0}}, {{{100}}});
  arv::Archive& cat = ReadBytes(cab);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).origSize, 3000000000);
  EXPECT_EQ(cat.Entry(1).packedSize, 100);
}

TEST(CabReader, SpanningFilesAndReservedAreas) {
  // Files continued from the previous cabinet lie in the first folder, those
  // continued in the next in the last; both are marked continued.
  std::string cab = MakeCab({{"FROM.PRV", 40, 0xFFFD}, {"MID", 10, 0}, {"TO.NXT", 60, 0xFFFE}}, {{{25}}, {{30}}},
                            0x0001 | 0x0002 | 0x0004, 3);
  arv::Archive& cat = ReadBytes(cab);
  ASSERT_EQ(cat.count, 3);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kMultiVolume));
  EXPECT_EQ(cat.Entry(1).packedSize, 20);
  EXPECT_EQ(cat.Entry(2).packedSize, 5);
  EXPECT_EQ(cat.Entry(3).packedSize, 30);
  EXPECT_TRUE(cat.Entry(1).attr & arv::atContinued);
  EXPECT_FALSE(cat.Entry(2).attr & arv::atContinued);
  EXPECT_TRUE(cat.Entry(3).attr & arv::atContinued);
  std::string out = arvtest::ListBytes(cab);
  EXPECT_NE(out.find("(CAB Archive)"), std::string::npos) << out;
  EXPECT_NE(out.find("\xFE This file is part of a multipartite archive.\r\n"), std::string::npos) << out;
}

TEST(CabReader, DamagedDirectories) {
  std::string good = MakeCab({{"A", 5, 0}, {"B", 6, 0}}, {{{11}}});
  std::string badFolder = MakeCab({{"A", 5, 0}, {"B", 6, 7}}, {{{11}}});
  // (A folder without blocks, so that the name's bytes are read as no block.)
  std::string noName = MakeCab({{"A", 5, 0}, {"B", 6, 0}}, {{}}).substr(0, 36 + 8 + 18 + 16) + std::string(300, 'n');
  std::string truncated = good.substr(0, good.size() - 4);
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"a file in a folder the cabinet does not have", badFolder, 1},
      {"a name that never ends", noName, 1},
      {"data blocks cut off", truncated, 2},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kCab) << c.what;
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

// Every folder may claim the same run of blocks: the walk stops once more
// blocks were read than the file can hold, here long before the end of the
// file would stop it.
TEST(CabReader, FoldersThatShareTheirBlocksEndTheWalk) {
  Bytes cab;
  const unsigned folders = 4000;
  const std::uint32_t filesAt = 36 + 8 * folders, zerosAt = filesAt + 16 + 2;
  cab.str("MSCF").u32(0).u32(0).u32(0).u32(filesAt).u32(0).u8(3).u8(1).u16(folders).u16(1).u16(0).u16(0).u16(0);
  for (unsigned i = 0; i < folders; ++i) cab.u32(zerosAt).u16(0xFFFF).u16(0);  // 65535 empty blocks each
  cab.u32(5).u32(0).u16(0).u16(0).u16(0).u16(0x20).str("A").u8(0).zeros(600000);
  arv::Archive& cat = ReadBytes(cab.str());
  EXPECT_EQ(cat.formatId, arv::FormatId::kCab);
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(cat.count, 1);
}

// -mr: a file of a folder without compression is the run of its bytes in
// the blocks' data, after each block's header and reserve; a packed
// folder's files are not reached; files that overlap take no more pieces
// than the blocks and files the cabinet has.
TEST(CabReader, StoredFilesArePiecesOfTheBlocks) {
  const int reserve = 2;
  const std::vector<CabFile> files = {{"A", 12, 0, 0x20, 0, 0}, {"B", 18, 0, 0x20, 0, 12}, {"ALL", 30, 0, 0x20, 0, 0},
                                      {"AGAIN", 30, 0, 0x20, 0, 0}, {"PACKED", 5, 1}};
  const std::string cab = MakeCab(files, {{{10, 10, 10}, 0}, {{5}}}, 0x0004, reserve);
  arv::Archive& a = ReadBytes(cab, {"-mr"});
  ASSERT_EQ(a.inside.size(), 5u);
  // The first block's data: after the header, the reserve sizes, two
  // folder records, the file records, a block header and the reserve.
  std::int64_t data = 36 + 4 + 2 * 8 + 8 + reserve;
  for (const CabFile& f : files) data += 16 + static_cast<std::int64_t>(f.name.size()) + 1;
  const std::int64_t step = 8 + reserve + 10;
  using Pieces = std::vector<arv::host::FilePiece>;
  auto same = [](const Pieces& got, const Pieces& want) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (got[i].offset != want[i].offset || got[i].length != want[i].length) return false;
    return true;
  };
  EXPECT_EQ(a.inside[0].why, arv::Unreached::kNo);
  EXPECT_TRUE(same(a.inside[0].pieces, Pieces{{data, 10}, {data + step, 2}}));
  EXPECT_EQ(a.inside[0].size, 12);
  EXPECT_TRUE(same(a.inside[1].pieces, Pieces{{data + step + 2, 8}, {data + 2 * step, 10}}));
  EXPECT_TRUE(same(a.inside[2].pieces, Pieces{{data, 10}, {data + step, 10}, {data + 2 * step, 10}}));
  // Three pieces more than the five files and three blocks allow.
  EXPECT_EQ(a.inside[3].why, arv::Unreached::kNotRead);
  EXPECT_EQ(a.inside[4].why, arv::Unreached::kMethod);
  // A file beyond its folder's bytes is not reached.
  const std::string beyond = MakeCab({{"A", 12, 0, 0x20, 0, 25}}, {{{10, 10, 10}, 0}});
  ASSERT_EQ(ReadBytes(beyond, {"-mr"}).inside.size(), 1u);
  EXPECT_EQ(ReadBytes(beyond, {"-mr"}).inside[0].why, arv::Unreached::kNotRead);
}

TEST(CabReader, SignatureNeedsItsHeader) {
  // "MSCF" with a reserved word that is not 0, or a file list inside the
  // fixed header, is not a cabinet.
  std::string cab = MakeCab({{"A", 5, 0}}, {{{5}}});
  std::string reserved = cab;
  reserved[5] = 1;
  std::string early = cab;
  early[16] = 20;
  for (const std::string& bytes : {reserved, early}) EXPECT_NE(ReadBytes(bytes).formatId, arv::FormatId::kCab);
  EXPECT_EQ(ReadBytes(cab).formatId, arv::FormatId::kCab);
}

}  // namespace
