#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

std::uint16_t Crc16(const std::string& s) {
  std::uint16_t crc = 0;
  for (unsigned char c : s) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::string Be16(unsigned v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

constexpr unsigned kBanner = 0xFFFF, kFileId = 80;
constexpr std::uint32_t kMay2024 = 1715956200;  // 2024-05-17 14:30:00 UTC

// A track: "TR", number, packed, middle and unpacked lengths, flags,
// mode, checksum, data CRC and header CRC, then the data.
std::string Track(unsigned number, const std::string& data, unsigned mode = 0, std::size_t unpacked = 0) {
  std::string h = "TR" + Be16(number) + Be16(0) + Be16(static_cast<unsigned>(data.size())) +
                  Be16(static_cast<unsigned>(data.size())) +
                  Be16(static_cast<unsigned>(unpacked ? unpacked : data.size())) + std::string(1, '\0') +
                  std::string(1, static_cast<char>(mode)) + Be16(0) + Be16(Crc16(data));
  return h + Be16(Crc16(h)) + data;
}

// The 56-byte header: "DMS!", the information (general info at 10, date
// at 12, tracks, packed and unpacked sizes) and its CRC.
std::string Dms(const std::string& tracks, unsigned info = 0, std::uint32_t unpacked = 22528) {
  std::string body = "PRO" + std::string(1, '\0') + Be16(0) + Be16(info) + Be32(kMay2024) + Be16(0) + Be16(1) +
                     Be32(0) + Be32(unpacked);
  body.resize(50, '\0');
  return "DMS!" + body + Be16(Crc16(body)) + tracks;
}

std::string Comment(const arv::Archive& cat) {
  return std::string(reinterpret_cast<const char*>(cat.comment.buffer.get()), cat.comment.length);
}

// The fixtures as `xdms v` shows them: the unpacked size and date of the
// header, the tracks' packed data; `xdms b` and `xdms d` print the banner
// and FILEID.DIZ that -vc shows.
TEST(DmsReader, FixturesAsXdmsShowsThem) {
  struct Case {
    const char* file;
    const char* name;
    int size, packed;
    const char* comment;
  } cases[] = {
      {"disk/dms/stored.dms", "STORED", 22528, 22528, ""},
      {"disk/dms/rle.dms", "RLE", 901120, 88441, "Packed for ARV\nby make.py\nFFS Disk (1/1)\nA test disk"},
  };
  for (const Case& c : cases) {
    arv::Archive& cat =
        ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0", "-vc"}, std::string("\\D\\") + c.name + ".DMS");
    EXPECT_EQ(cat.formatId, arv::FormatId::kDms) << c.file;
    EXPECT_EQ(cat.archiverName, "DMS");
    EXPECT_EQ(cat.resultCode, 61);
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_FALSE(cat.status.Has(arv::Status::kEncoded));
    ASSERT_EQ(cat.count, 1) << c.file;
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.origSize, c.size) << c.file;
    EXPECT_EQ(e.packedSize, c.packed) << c.file;
    EXPECT_EQ(static_cast<std::uint32_t>(e.time), arvtest::DosTime(2024, 5, 17, 14, 30, 0));
    EXPECT_EQ(e.hostOs, arv::HostOs::kAmiga);
    EXPECT_EQ(e.crc, -1);
    EXPECT_EQ(Comment(cat), c.comment) << c.file;
  }
}

TEST(DmsReader, TextTracksAndNames) {
  // A banner run-length coded ("ab", a run of five "-", the mark byte
  // itself, "\n") and NUL-padded, and a stored FILEID.DIZ.
  const std::string rle = std::string("ab\x90\x05-\x90\x00\n\0\0", 10);
  const std::string dms =
      Dms(Track(kBanner, rle, 1, 11) + Track(0, std::string(100, 'x')) + Track(kFileId, "About\n"), 0x0108);
  arv::Archive& cat = ReadBytes(dms, {"-vc"});
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(Comment(cat), "ab-----\x90\nAbout");
  EXPECT_EQ(cat.Entry(1).packedSize, static_cast<int>(rle.size()) + 100 + 6);
  EXPECT_EQ(Comment(ReadBytes(dms)), "");
  // Encrypted: passworded, and the banner is not text; FILEID.DIZ never
  // is encrypted.
  arv::Archive& secret = ReadBytes(Dms(Track(kBanner, "Hidden\n") + Track(0, "x") + Track(kFileId, "Shown\n"), 0x0002),
                                   {"-vc"});
  EXPECT_TRUE(secret.status.Has(arv::Status::kPassworded));
  EXPECT_EQ(secret.Entry(1).attr, arv::atEncrypted);
  EXPECT_EQ(Comment(secret), "Shown");
  // Text whose CRC fails is not shown, and is no damage.
  std::string badText = Dms(Track(0, "x") + Track(kFileId, "About\n"));
  badText[badText.size() - 2] ^= 1;
  arv::Archive& bad = ReadBytes(badText, {"-vc"});
  EXPECT_FALSE(bad.IsDamaged());
  EXPECT_EQ(Comment(bad), "");
  // The member is the file's name without its extension.
  const std::pair<const char*, const char*> names[] = {
      {"\\D\\GAME.DMS", "GAME"}, {"\\D\\DISK.1.DMS", "DISK.1"}, {"\\D\\NOEXT", "NOEXT"}, {"\\D\\.DMS", "disk"}};
  for (const auto& [file, name] : names) EXPECT_EQ(ReadBytes(Dms(Track(0, "x")), {}, file).Entry(1).name, name);
}

TEST(DmsReader, TheTrackChainIsWalkedToTheEnd) {
  const std::string one = Track(0, std::string(300, 'a')), two = Track(1, std::string(200, 'b'));
  std::string badHeader = Dms(one + two);
  badHeader[56 + 20 + 300 + 5] ^= 1;
  std::string badFile = Dms(one + two);
  badFile[20] ^= 1;
  struct Case {
    const char* what;
    std::string bytes;
    arv::DamageReason reason;
    std::int64_t offset;
    int count, packed;
  } cases[] = {
      {"sound", Dms(one + two), arv::DamageReason::kNone, -1, 1, 500},
      {"padded to a block", Dms(one + two) + std::string(80, '\x1A'), arv::DamageReason::kNone, -1, 1, 500},
      {"cut inside the second track's data", Dms(one + two).substr(0, 56 + 320 + 100), arv::DamageReason::kTruncated,
       56 + 320, 1, 300},
      {"cut inside its header", Dms(one + two).substr(0, 56 + 320 + 10), arv::DamageReason::kTruncated, 56 + 320, 1,
       300},
      {"no track header after the first", Dms(one + "XX" + two), arv::DamageReason::kNotAHeader, 56 + 320, 1, 300},
      {"a track header's CRC fails", badHeader, arv::DamageReason::kCheckFailed, 56 + 320 + 18, 1, 300},
      {"the file header's CRC fails", badFile, arv::DamageReason::kCheckFailed, 54, 1, 500},
      {"no tracks at all", Dms(""), arv::DamageReason::kTruncated, 56, 0, 0},
      {"cut inside the file header", Dms(one).substr(0, 40), arv::DamageReason::kTruncated, 0, 0, 0},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kDms) << c.what;
    EXPECT_EQ(cat.damage.reason, c.reason) << c.what;
    EXPECT_EQ(cat.damage.offset, c.offset) << c.what;
    ASSERT_EQ(cat.count, c.count) << c.what;
    if (c.count) {
      EXPECT_EQ(cat.Entry(1).packedSize, c.packed) << c.what;
    }
  }
}

}  // namespace

// -mr: a disk whose tracks are all stored is the disk itself, and its
// files are examined in turn; one packed track leaves it unreached.
TEST(DmsReader, AStoredDiskIsExaminedAsTheDisk) {
  const std::string adf = arvtest::ReadFile(arvtest::FixturePath("inside/disk/ffs.adf"));
  constexpr std::size_t kTrack = 11264, kTracks = 80;
  auto disk = [&](unsigned packedTrack, unsigned missingTrack) {
    std::string tracks;
    for (unsigned t = 0; t < kTracks; ++t) {
      if (t == missingTrack) continue;
      const std::string data = adf.substr(t * kTrack, kTrack);
      // A run-length track that keeps its bytes as they are: the same
      // length, another mode.
      tracks += Track(t, data, t == packedTrack ? 1 : 0);
    }
    return Dms(tracks, 0, static_cast<std::uint32_t>(adf.size()));
  };
  struct Case {
    const char* what;
    unsigned packedTrack, missingTrack;
    arv::Unreached why;
  } cases[] = {
      {"every track stored", kTracks, kTracks, arv::Unreached::kNo},
      {"track 5 run-length coded", 5, kTracks, arv::Unreached::kMethod},
      {"track 40 left out", kTracks, 40, arv::Unreached::kNotRead},
  };
  for (const Case& c : cases) {
    const std::string dms = disk(c.packedTrack, c.missingTrack);
    const arv::Archive& a = ReadBytes(dms, {"-mr"}, "\\D\\GAMES.DMS");
    ASSERT_EQ(a.inside.size(), 1u) << c.what;
    const arv::InnerMember& m = a.inside[0];
    EXPECT_EQ(m.why, c.why) << c.what;
    if (c.why != arv::Unreached::kNo) continue;
    std::string bytes;
    for (const arv::host::FilePiece& p : m.pieces) bytes += dms.substr(p.offset, p.length);
    EXPECT_EQ(bytes, adf);
    // The disk, and the ZIP on it.
    const std::string out = arvtest::ListBytes(dms, {"-mr"}, "\\D\\GAMES.DMS");
    EXPECT_NE(out.find("GAMES.DMS\\GAMES (Amiga ADF FFS Archive)"), std::string::npos) << out;
    EXPECT_NE(out.find("GAMES.DMS\\GAMES\\GAME.ZIP (Zip v1.0 Archive)"), std::string::npos) << out;
  }
}
