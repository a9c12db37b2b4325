/*
 * Builds 7z archives byte by byte in memory, or loads fixture files, runs them through the reader
 * and compares the catalog with known values. A test fills SzFile records, PlainHeader turns them
 * into an end header, and Make7z puts the signature header and the packed bytes in front. When the
 * header itself is to be packed, it goes behind the data as more packed bytes, and EncodedHeader
 * describes where it lies. Make7z computes its CRCs over the bytes it is given, so a change made
 * before that call keeps them valid and a change made after it can break them.
 */
#include <gtest/gtest.h>

#include <optional>

#ifdef ARV_HAVE_LZMA
#include <lzma.h>
#endif

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

// Works bit by bit with the reflected CRC-32 polynomial, so the low bit leaves first. An empty
// string gives 0, since the two inversions cancel, and the archive without members stores that
// value.
std::uint32_t Crc32(const std::string& s) {
  std::uint32_t c = 0xFFFFFFFFu;
  // The loop variable must be unsigned: a plain char of 0x80 or more could be sign-extended and
  // disturb the upper 24 bits of c.
  for (unsigned char b : s) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// The format's variable-length number: as many leading one bits in the
// first byte as bytes follow, low byte first, the top of the value in the
// rest of the first byte.
std::string Num(std::uint64_t v) {
  // Counts the bytes after the first; each one adds seven bits of room. For 300 it becomes 1, the
  // first byte is 0x80 | (300 >> 8) = 0x81, and 0x2C follows. The test extra < 8 comes first, so
  // the shift stays at 56 or less.
  int extra = 0;
  while (extra < 8 && v >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
  std::string s(1, static_cast<char>((0xFF00u >> extra) & 0xFF));
  // With 8 extra bytes the first byte is 0xFF and has no room for value bits, and a shift by 64
  // would be undefined, so this step is left out.
  if (extra < 8) s[0] = static_cast<char>(s[0] | static_cast<char>(v >> (8 * extra)));
  for (int i = 0; i < extra; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Fixed width, low byte first, whatever the byte order of the machine. Bytes of v beyond the width
// are dropped.
std::string Le(std::uint64_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Bits, highest first.
std::string BitField(const std::vector<bool>& bits) {
  // Rounded up to whole bytes, with unused low bits left zero: {1, 0, 1} gives the single byte
  // 0xA0, and no bits give an empty string.
  std::string s((bits.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) s[i / 8] = static_cast<char>(s[i / 8] | (0x80 >> (i % 8)));
  return s;
}

// One item of the archive to build. Only an item with `empty` unset takes part in the packed block
// and uses size and crc; emptyFile and anti are written only for items with `empty` set. The tests
// fill it by position, so moving a field changes their meaning.
struct SzFile {
  std::u16string name;
  std::uint64_t size = 0;  // 0 with `empty` for an empty stream
  bool empty = false;
  bool emptyFile = false;  // an empty stream that is a file, not a directory
  bool anti = false;
  // Without a value the item gets a 0 in the bit field and no stored bytes, which is not the same
  // as a stored zero. The same goes for mtime.
  std::optional<std::uint32_t> attributes;
  std::optional<std::uint64_t> mtime;
  std::uint32_t crc = 0;
};

// The length counts the bytes of data, so data has to be complete before the call.
std::string Property(int id, const std::string& data) { return Num(static_cast<std::uint64_t>(id)) + Num(data.size()) + data; }

// A plain end header: all non-empty files in one folder of one copied pack
// stream of `packed` bytes.
std::string PlainHeader(const std::vector<SzFile>& files, std::uint64_t packed, std::uint64_t packPos = 0,
                        const std::string& coder = std::string("\x01\x00", 2)) {
  // Keeps the order of files. Sizes and CRCs below are matched to their items by that order alone.
  std::vector<const SzFile*> streams;
  std::uint64_t total = 0;
  for (const SzFile& f : files)
    if (!f.empty) {
      streams.push_back(&f);
      total += f.size;
    }
  std::string h = "\x01";
  // If each item is empty there is no stream section, and the header goes straight on to the file
  // list.
  if (!streams.empty()) {
    h += "\x04";
    // The position counts from the end of the 32-byte signature header. Zero bytes are added as
    // std::string(1, '\0') because a literal holding just a NUL would append nothing.
    h += "\x06" + Num(packPos) + Num(1) + "\x09" + Num(packed) + std::string(1, '\0');
    // One folder with one coder. The total is the unpacked size of the whole block and need not
    // match packed: the test of huge sizes has 10 packed bytes for more than 5 GiB.
    h += "\x07\x0B" + Num(1) + std::string(1, '\0') + Num(1) + coder + "\x0C" + Num(total) + std::string(1, '\0');
    h += "\x08\x0D" + Num(streams.size()) + "\x09";
    // The last size is left out because it is what remains of the total: with sizes 4 and 6 only
    // the 4 is written, and 10 - 4 gives the other.
    for (std::size_t i = 0; i + 1 < streams.size(); ++i) h += Num(streams[i]->size);
    // The 1 says that each stream has a CRC, so no bit field comes before the values.
    h += "\x0A\x01";
    for (const SzFile* f : streams) h += Le(f->crc, 4);
    h += std::string(1, '\0');
    h += std::string(1, '\0');
  }
  h += "\x05" + Num(files.size());
  std::vector<bool> empty, emptyFile, anti;
  bool anyAnti = false, anyEmptyFile = false;
  for (const SzFile& f : files) {
    empty.push_back(f.empty);
    // These two fields have one bit per item without a stream, not one per file. Seven items of
    // which the 1st, 3rd and 4th are empty give 0xB0 for the empty field, while the other two hold
    // just three bits.
    if (f.empty) {
      emptyFile.push_back(f.emptyFile);
      anti.push_back(f.anti);
      anyAnti |= f.anti;
      anyEmptyFile |= f.emptyFile;
    }
  }
  // Has to come before the next two properties, because the number of bits set here tells how many
  // bits they hold.
  if (streams.size() != files.size()) h += Property(0x0E, BitField(empty));
  if (anyEmptyFile) h += Property(0x0F, BitField(emptyFile));
  if (anyAnti) h += Property(0x10, BitField(anti));
  // The leading zero byte says that the names are stored right here.
  std::string names(1, '\0');
  for (const SzFile& f : files) {
    // UTF-16 units are copied as they are, so an unpaired surrogate reaches the reader unchanged.
    for (char16_t c : f.name) names += Le(c, 2);
    names += Le(0, 2);
  }
  h += Property(0x11, names);
  std::vector<bool> hasTime, hasAttr;
  std::string times, attrs;
  for (const SzFile& f : files) {
    hasTime.push_back(f.mtime.has_value());
    if (f.mtime) times += Le(*f.mtime, 8);
    hasAttr.push_back(f.attributes.has_value());
    if (f.attributes) attrs += Le(*f.attributes, 4);
  }
  // The first zero byte says that not each item need have a time, so a bit field follows. The
  // times then come for the set bits alone, without gaps; an item lacking one takes no 8 bytes.
  h += Property(0x14, std::string(1, '\0') + BitField(hasTime) + std::string(1, '\0') + times);
  h += Property(0x15, std::string(1, '\0') + BitField(hasAttr) + std::string(1, '\0') + attrs);
  h += std::string(1, '\0');
  h += std::string(1, '\0');
  return h;
}

// The signature header, the packed streams, then the end header.
std::string Make7z(const std::string& packed, const std::string& header) {
  // The 20 bytes that the start CRC covers: where the end header begins, its size and its CRC. The
  // start counts from byte 32, so it equals the packed size. In the finished file these fields lie
  // at bytes 12 to 31, the start CRC at 8 to 11.
  std::string tail = Le(packed.size(), 8) + Le(header.size(), 8) + Le(Crc32(header), 4);
  // The length of 8 is given because the zero byte near the end would otherwise cut the literal
  // short.
  return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + Le(Crc32(tail), 4) + tail + packed + header;
}

// An encoded header: a stream description whose one folder (coder `coder`,
// unpacking to `unpacked` bytes) holds the real end header, stored at
// `packPos` as `packedSize` bytes.
std::string EncodedHeader(std::uint64_t packPos, std::uint64_t packedSize, const std::string& coder,
                          std::uint64_t unpacked, std::optional<std::uint32_t> crc) {
  // The pack and folder sections have the same form as in a plain header, but no file list follows
  // them.
  std::string h = "\x17";
  h += "\x06" + Num(packPos) + Num(1) + "\x09" + Num(packedSize) + std::string(1, '\0');
  h += "\x07\x0B" + Num(1) + std::string(1, '\0') + Num(1) + coder + "\x0C" + Num(unpacked);
  // Without a value the field is missing altogether, and the reader has nothing to check the
  // unpacked header against.
  if (crc) h += "\x0A\x01" + Le(*crc, 4);
  h += std::string(1, '\0');
  h += std::string(1, '\0');
  return h;
}

// The coder that stores bytes unchanged. The length keeps its trailing zero.
const std::string kCopy("\x01\x00", 2);

// FILETIME of a Unix time.
std::uint64_t FileTime(std::uint64_t unix) { return (unix + 11644473600ull) * 10000000ull; }

// The fixtures against `7zz l -slt`: sizes, CRCs, directories, empty files,
// encryption; the packed sizes of the one-block-per-file archive are its
// own, and those of a solid block add up to the block's.
TEST(SevenZipReader, FixturesAs7zzListsThem) {
  // The name is path and name joined, so a file at the top starts with a backslash, and a
  // directory, whose own name is empty, ends with one.
  struct Member {
    const char* name;
    int size;
    std::uint32_t crc;
    bool directory;
  };
  // In catalog order. MANUAL.TXT has to stay third from the end in each list, since the read-only
  // check below takes entry size - 2: 6 of 8, 5 of 7 and 4 of 6.
  const std::vector<Member> all = {{"docs\\", 0, 0, true},
                                   {"docs\\sub\\", 0, 0, true},
                                   {"empty\\", 0, 0, true},
                                   {"\\EMPTY.DAT", 0, 0, false},
                                   {"\\README.TXT", 16, 0x48EA9350, false},
                                   {"docs\\MANUAL.TXT", 28893, 0x8E54CC81, false},
                                   {"docs\\sub\\deep.txt", 5, 0x279EB882, false},
                                   {"docs\\with_space.txt", 4, 0xA9AA3A2E, false}};
  auto without = [&](std::initializer_list<const char*> names) {
    std::vector<Member> v;
    for (const Member& m : all)
      if (std::none_of(names.begin(), names.end(), [&](const char* n) { return std::string(n) == m.name; })) v.push_back(m);
    return v;
  };
  struct Case {
    const char* file;
    std::vector<Member> members;
    bool encrypted;
    int solidPacked;  // the block's packed size, or 0 when not solid
    bool needsLzma;
  } cases[] = {
      {"pc/7z/plain.7z", all, false, 1073, false},
      {"pc/7z/packed.7z", all, false, 1073, true},
      {"pc/7z/nonsolid.7z", without({"empty\\"}), false, 0, true},
      {"pc/7z/encdata.7z", without({"empty\\", "\\EMPTY.DAT"}), true, 1088, true},
  };
  for (const Case& c : cases) {
#ifndef ARV_HAVE_LZMA
    // A packed header cannot be opened without liblzma, and the listing must say so. plain.7z goes
    // through the full checks in both builds.
    if (c.needsLzma) {
      std::string out = arvtest::ListBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)));
      EXPECT_NE(out.find("\xFE This file is encoded, and cannot be viewed.\r\n"), std::string::npos) << out;
      continue;
    }
#endif
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kSevenZip) << c.file;
    EXPECT_EQ(cat.archiverName, "7z") << c.file;
    EXPECT_EQ(cat.resultCode, 75) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32)) << c.file;
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), c.encrypted) << c.file;
    ASSERT_EQ(cat.count, c.members.size()) << c.file;
    std::int64_t packed = 0;
    for (std::size_t i = 0; i < c.members.size(); ++i) {
      const arv::CatalogEntry& e = cat.Entry(static_cast<arv::u16>(i + 1));
      const Member& m = c.members[i];
      EXPECT_EQ(e.path + e.name, m.name) << c.file;
      EXPECT_EQ(e.origSize, m.size) << m.name;
      // An item without data must show -1, for no CRC, and not 0.
      EXPECT_EQ(e.crc, m.size ? static_cast<std::int32_t>(m.crc) : -1) << m.name;
      EXPECT_EQ((e.attr & arv::atDirectory) != 0, m.directory) << m.name;
      EXPECT_EQ((e.attr & arv::atEncrypted) != 0, c.encrypted && m.size > 0) << m.name;
      EXPECT_EQ(e.hostOs, arv::HostOs::kUnix) << m.name;
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), arvtest::DosTime(2024, 5, 17, 14, 30, 0)) << m.name;
      // Summed up because a solid block has one packed size for several files; only the sum can be
      // held against it.
      packed += e.packedSize;
    }
    // Made with 444: read-only.
    EXPECT_TRUE(cat.Entry(static_cast<arv::u16>(c.members.size() - 2)).attr & arv::atReadOnly) << c.file;
    if (c.solidPacked) {
      // One byte at least for each of the three small files.
      EXPECT_GE(packed, c.solidPacked) << c.file;
      EXPECT_LE(packed, c.solidPacked + 3) << c.file;
    }
  }
#ifdef ARV_HAVE_LZMA
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/7z/nonsolid.7z")));
  ASSERT_EQ(cat.count, 7);
  // README.TXT to with_space.txt are entries 4 to 7. Tiny files grow when packed: 16 bytes take 20
  // and 5 take 9, so a packed size above the original is right here.
  EXPECT_EQ(cat.Entry(4).packedSize, 20);
  EXPECT_EQ(cat.Entry(5).packedSize, 1047);
  EXPECT_EQ(cat.Entry(6).packedSize, 9);
  EXPECT_EQ(cat.Entry(7).packedSize, 8);
#endif
}

// Encryption of the end header hides even the names. This is not damage: the catalog stays empty,
// the password flag is set and the listing explains why.
TEST(SevenZipReader, EncryptedHeaderListsNothing) {
  std::string bytes = arvtest::ReadFile(arvtest::FixturePath("pc/7z/encheader.7z"));
  arv::Archive& cat = ReadBytes(bytes);
  EXPECT_EQ(cat.formatId, arv::FormatId::kSevenZip);
  EXPECT_EQ(cat.count, 0);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kPassworded));
  std::string out = arvtest::ListBytes(bytes);
  EXPECT_NE(out.find("\xFE This archive contains passworded files.\r\n"), std::string::npos) << out;
}

TEST(SevenZipReader, FileProperties) {
  const std::uint64_t t = FileTime(946684800 + 3 * 3600 + 4 * 60 + 6);  // 2000-01-01 03:04:06 UTC
  // The items with data have 10 + 3 + 2 + 1 bytes, which is the 16 packed bytes below, so the
  // packed share of A.TXT comes out as exactly its 10 bytes.
  std::vector<SzFile> files = {
      {u"DIR", 0, true, false, false, 0x10, t},
      {u"DIR/A.TXT", 10, false, false, false, 0x21, t, 0xDEADBEEF},
      {u"gone.txt", 0, true, true, true, 0x20, t},  // an anti item: a deletion, no member
      {u"EMPTY", 0, true, true, false, std::nullopt, std::nullopt},
      {u"caf\u00E9 \U0001F600", 3, false, false, false, 0x8000 | (0100755u << 16), t, 7},
      {u"bad\xD800", 2, false, false, false, 0x02, t, 8},  // an unpaired surrogate
      {u"2050", 1, false, false, false, 0x20, FileTime(2529705600ull), 9},  // 2050-03-01, past 32-bit Unix time
  };
  std::string bytes = Make7z(std::string(16, 'p'), PlainHeader(files, 16));
  arv::Archive& cat = ReadBytes(bytes, {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kSevenZip);
  EXPECT_FALSE(cat.IsDamaged());
  // Seven items give six entries: the anti item is dropped and those after it move up, which makes
  // EMPTY entry 3.
  ASSERT_EQ(cat.count, 6);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(6).time), arvtest::DosTime(2050, 3, 1, 0, 0, 0));
  const std::uint32_t dos = arvtest::DosTime(2000, 1, 1, 3, 4, 6);
  const arv::CatalogEntry& dir = cat.Entry(1);
  EXPECT_EQ(dir.path, "DIR\\");
  EXPECT_EQ(dir.name, "");
  EXPECT_EQ(dir.attr, arv::atDirectory);
  EXPECT_EQ(dir.hostOs, arv::HostOs::kDos);
  const arv::CatalogEntry& a = cat.Entry(2);
  EXPECT_EQ(a.path + a.name, "DIR\\A.TXT");
  EXPECT_EQ(a.origSize, 10);
  EXPECT_EQ(a.packedSize, 10);
  EXPECT_EQ(static_cast<std::uint32_t>(a.crc), 0xDEADBEEF);
  EXPECT_EQ(a.attr, 0x21);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), dos);
  const arv::CatalogEntry& empty = cat.Entry(3);
  EXPECT_EQ(empty.name, "EMPTY");
  // Missing attributes show as 0, but a missing time or CRC as -1.
  EXPECT_EQ(empty.attr, 0);
  EXPECT_EQ(empty.time, -1);
  EXPECT_EQ(empty.crc, -1);
  const arv::CatalogEntry& u = cat.Entry(4);
  // The blank becomes an underscore, the accented letter two UTF-8 bytes, and the surrogate pair
  // one sequence of four bytes.
  EXPECT_EQ(u.name, "caf\xC3\xA9_\xF0\x9F\x98\x80");
  EXPECT_TRUE(u.utf8);
  EXPECT_EQ(u.hostOs, arv::HostOs::kUnix);
  // Expected from the Unix mode, octal 100755, in the upper 16 bits of the attributes.
  EXPECT_EQ(u.attr, arv::atReadable | arv::atExecutable);
  // A lone surrogate has no UTF-8 form and becomes U+FFFD, the replacement character.
  EXPECT_EQ(cat.Entry(5).name, "bad\xEF\xBF\xBD");
  EXPECT_EQ(cat.Entry(5).attr, arv::atHidden);
}

TEST(SevenZipReader, EncodedHeaders) {
  std::vector<SzFile> files = {{u"ONE", 4, false, false, false, 0x20, FileTime(1000000000), 1},
                               {u"TWO", 6, false, false, false, 0x20, FileTime(1000000000), 2}};
  const std::string data(10, 'd');
  const std::string plain = PlainHeader(files, data.size());
  // The plain header lies right behind the 10 data bytes, so it starts at packed position 10 while
  // the data stays at 0. The crc passed here is for the unpacked plain header; Make7z adds another
  // for the outer one.
  auto encoded = [&](const std::string& coder, std::uint64_t unpacked, std::optional<std::uint32_t> crc) {
    return Make7z(data + plain, EncodedHeader(data.size(), plain.size(), coder, unpacked, crc));
  };
  // A wrong CRC still lists both files and marks damage, whereas a header that cannot be unpacked
  // lists nothing. A method not read and encryption set flags of their own and are not damage.
  struct Case {
    const char* what;
    std::string bytes;
    int count;
    bool damaged;
    bool encoded;  // the note that the directory cannot be unpacked
    bool passworded;
  } cases[] = {
      {"a stored header", encoded(kCopy, plain.size(), Crc32(plain)), 2, false, false, false},
      {"a stored header without a CRC", encoded(kCopy, plain.size(), std::nullopt), 2, false, false, false},
      {"a header whose CRC is wrong", encoded(kCopy, plain.size(), Crc32(plain) ^ 1), 2, true, false, false},
      {"a terabyte to unpack", encoded(kCopy, std::uint64_t{1} << 40, std::nullopt), 0, true, false, false},
      {"a method not read here (PPMd)", encoded(std::string("\x03\x03\x04\x01", 4), plain.size(), std::nullopt), 0,
       false, true, false},
      {"an encrypted header", encoded(std::string("\x04\x06\xF1\x07\x01", 5), plain.size(), std::nullopt), 0, false,
       false, true},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kSevenZip) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kEncoded), c.encoded) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), c.passworded) << c.what;
  }
  // A header of 16 MB is unpacked (trailing zeros after its end are no
  // property); one byte more is refused, though the file holds it.
  for (std::size_t size : {std::size_t{16} << 20, (std::size_t{16} << 20) + 1}) {
    std::string padded = plain + std::string(size - plain.size(), '\0');
    std::string bytes = Make7z(data + padded, EncodedHeader(data.size(), padded.size(), kCopy, padded.size(), std::nullopt));
    arv::Archive& cat = ReadBytes(bytes);
    // So 16777216 bytes list both files, and 16777217 list none.
    EXPECT_EQ(cat.IsDamaged(), size > (16u << 20)) << size;
    EXPECT_EQ(cat.count, size > (16u << 20) ? 0 : 2) << size;
  }
  // An encoded header whose stored copy is itself again is given up.
  const std::string fixed = EncodedHeader(0, 64, kCopy, 64, std::nullopt);
  // The description is 18 bytes long, padded with 46 zeros to the 64 it claims. Unpacking it
  // yields the same description, pointing at the same 64 bytes, so a reader without a bound would
  // go round for ever.
  std::string looped = Make7z(fixed + std::string(64 - fixed.size(), '\0'), fixed);
  arv::Archive& cat = ReadBytes(looped);
  EXPECT_TRUE(cat.IsDamaged());
  EXPECT_EQ(cat.count, 0);
}

#ifdef ARV_HAVE_LZMA
// 7zz packs its headers with LZMA (the fixtures); LZMA2 is read too.
TEST(SevenZipReader, Lzma2Header) {
  std::vector<SzFile> files = {{u"PACKED.TXT", 5, false, false, false, 0x20, FileTime(1000000000), 9}};
  const std::string data(5, 'd');
  const std::string plain = PlainHeader(files, data.size());
  lzma_options_lzma opt;
  // liblzma returns true here when the preset fails.
  ASSERT_FALSE(lzma_lzma_preset(&opt, 6));
  opt.dict_size = 1 << 16;
  // The list must end with LZMA_VLI_UNKNOWN. The first filter points to opt, which has to stay
  // alive through the calls below.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  // The 1024 spare bytes leave room for data that does not shrink.
  std::string packed(plain.size() + 1024, '\0');
  std::size_t outPos = 0;
  // A raw stream without the .xz container, since 7z keeps the method and its properties in its
  // own coder record. outPos goes in as 0 and comes back as the number of bytes written.
  ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                                   reinterpret_cast<uint8_t*>(packed.data()), &outPos, packed.size()),
            LZMA_OK);
  packed.resize(outPos);
  std::uint32_t propsSize = 0;
  // Asked for first, because the encoding call takes no buffer length and relies on there being
  // enough room.
  ASSERT_EQ(lzma_properties_size(&propsSize, &filters[0]), LZMA_OK);
  std::string props(propsSize, '\0');
  ASSERT_EQ(lzma_properties_encode(&filters[0], reinterpret_cast<uint8_t*>(props.data())), LZMA_OK);
  // In the first byte, 0x01 is the length of the method number and 0x20 says that properties
  // follow. The second byte is the number of LZMA2.
  const std::string coder = std::string("\x21\x21", 2) + Num(props.size()) + props;
  std::string bytes = Make7z(data + packed, EncodedHeader(data.size(), packed.size(), coder, plain.size(), Crc32(plain)));
  arv::Archive& cat = ReadBytes(bytes);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "PACKED.TXT");
  // Packed data that is not LZMA2 is damage.
  std::string garbage = Make7z(data + std::string(packed.size(), '\x55'),
                               EncodedHeader(data.size(), packed.size(), coder, plain.size(), Crc32(plain)));
  // 0x55 cannot begin an LZMA2 chunk, so the unpacking fails at the first byte, although the sizes
  // given are right.
  EXPECT_TRUE(ReadBytes(garbage).IsDamaged());
  EXPECT_EQ(ReadBytes(garbage).count, 0);
}
#else
TEST(SevenZipReader, Lzma2Header) { GTEST_SKIP() << "built without liblzma: packed 7z headers are not read"; }
#endif

TEST(SevenZipReader, DamagedDirectories) {
  std::vector<SzFile> files = {{u"A", 4, false, false, false, 0x20, FileTime(1000000000), 1},
                               {u"B", 6, false, false, false, 0x20, FileTime(1000000000), 2}};
  const std::string data(10, 'd');
  const std::string good = Make7z(data, PlainHeader(files, data.size()));
  std::string badStartCrc = good;
  // Byte 8 is the first of the start CRC. The fields it covers stay intact, so the end header can
  // still be found.
  badStartCrc[8] ^= 1;
  std::string badHeaderCrc = good;
  // Byte 28 is the first of the stored CRC of the end header; it also lies in the range of the
  // start CRC.
  badHeaderCrc[28] ^= 1;
  // More files than the header has bytes, and an end header beyond the file.
  std::string manyFiles = Make7z(data, "\x01\x05" + Num(std::uint64_t{1} << 40) + std::string(1, '\0') + std::string(1, '\0'));
  // The start header still gives the full size, 5 bytes more than the file now has.
  std::string beyond = good.substr(0, good.size() - 5);
  // One stream for two files.
  std::string fewStreams;
  {
    // PlainHeader writes a file list that agrees with its streams, so the finished header is
    // altered here, before Make7z computes the CRCs. The lack of a stream is then the only fault.
    std::string h = PlainHeader({files[0]}, data.size());
    std::string h2 = h;
    // The first match is the file list because no earlier byte is 5: the stream has 4 bytes and
    // the pack stream 10. Other sizes could make this find the wrong place.
    std::size_t at = h2.find(std::string("\x05\x01", 2));
    ASSERT_NE(at, std::string::npos);
    h2[at + 1] = 2;  // two files
    std::size_t names = h2.find(std::string("\x11", 1), at);
    ASSERT_NE(names, std::string::npos);
    // Replaces the property number, the length, the zero byte and the 4 bytes of the name A. The
    // time and attribute properties can stay, as their one-byte bit fields already hold a 0 for a
    // second file.
    h2.replace(names, 1 + 1 + 1 + 4, std::string("\x11") + Num(1 + 4 + 4) + std::string(1, '\0') + Le('A', 2) + Le(0, 2) +
                                       Le('B', 2) + Le(0, 2));
    fewStreams = Make7z(data, h2);
  }
  struct Case {
    const char* what;
    std::string bytes;
    int count;
  } cases[] = {
      {"a start header whose CRC is wrong", badStartCrc, 2},
      {"an end header whose CRC is wrong", badHeaderCrc, 2},
      {"more files than bytes", manyFiles, 0},
      {"an end header beyond the file", beyond, 0},
      {"fewer streams than files", fewStreams, 1},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kSevenZip) << c.what;
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
  // The unaltered archive shows that the damage above comes from the changes and not from the
  // builder.
  EXPECT_FALSE(ReadBytes(good).IsDamaged());
  EXPECT_EQ(ReadBytes(good).count, 2);
}

TEST(SevenZipReader, SizesBeyondFourGiB) {
  // A solid block of 10 bytes that unpacks to 5 GiB and 1 byte.
  const std::uint64_t big = std::uint64_t{5} << 30;
  // The size is 5368709120; cut to 32 bits it would show as 1073741824.
  std::vector<SzFile> files = {{u"BIG.ISO", big, false, false, false, 0x20, FileTime(1000000000), 1},
                               {u"ONE", 1, false, false, false, 0x20, FileTime(1000000000), 2}};
  arv::Archive& cat = ReadBytes(Make7z(std::string(10, 'd'), PlainHeader(files, 10)));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).origSize, static_cast<std::int64_t>(big));
  // The share of ONE is far below one byte but counts as 1, and BIG.ISO gets the other 9, so the
  // two still add up to the block's 10.
  EXPECT_EQ(cat.Entry(1).packedSize, 9);
  EXPECT_EQ(cat.Entry(2).packedSize, 1);
}

TEST(SevenZipReader, MoreBlocksThanAreKept) {
  // 300000 pack streams of one byte each: a real directory of that many
  // non-solid files, too many to keep. Claimed by a header too short for
  // them, the same count is damage.
  const std::uint64_t n = 300000;
  std::string sizes;
  for (std::uint64_t i = 0; i < n; ++i) sizes += Num(1);
  // Each size is a single byte, so the header really holds 300000 of them. The three zeros end the
  // pack section, the stream section and the header.
  std::string many = "\x01\x04\x06" + Num(0) + Num(n) + "\x09" + sizes + std::string(3, '\0');
  arv::Archive& cat = ReadBytes(Make7z(std::string(n, 'd'), many));
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.count, 0);
  EXPECT_TRUE(cat.status.Has(arv::Status::kTooManyEntries));
  // The same count without sizes, in a header of 10 bytes.
  std::string claimed = "\x01\x04\x06" + Num(0) + Num(n) + std::string(3, '\0');
  arv::Archive& bad = ReadBytes(Make7z(std::string(16, 'd'), claimed));
  EXPECT_TRUE(bad.IsDamaged());
  EXPECT_FALSE(bad.status.Has(arv::Status::kTooManyEntries));
}

// Position, size and CRC of the end header are 0 here. That means no members, and the zeros after
// the signature header are not damage.
TEST(SevenZipReader, EmptyArchive) {
  // 7zz writes an archive without members as the signature header alone.
  arv::Archive& cat = ReadBytes(Make7z("", "") + std::string(8, '\0'));
  EXPECT_EQ(cat.formatId, arv::FormatId::kSevenZip);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.count, 0);
}

}  // namespace
