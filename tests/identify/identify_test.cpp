#include "identify/identify.h"

#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;
using F = arv::FormatId;

// Lengthens a signature to a believable file; a head already long enough is returned as it is.
// Pad("UC2") is 3 bytes of signature and 597 of 0x01. The default 600 clears the 32-byte minimum
// checked in ShortFilesAreDamaged. A head with a zero byte in it must come as a std::string of
// stated length, since a plain literal would end at the zero.
std::string Pad(std::string head, std::size_t size = 600, char fill = '\x01') {
  if (head.size() < size) head.append(size - head.size(), fill);
  return head;
}

// An ARC member header: marker, method, the 13-byte name field, the
// compressed size, then date, time, CRC and original size left 0.
std::string ArcHeader(unsigned method, std::string name, std::uint32_t packed) {
  name.resize(13, '\0');
  return Bytes().u8(0x1A).u8(method).str(name).u32(packed).zeros(method == 1 ? 6 : 10);
}

// The name is part of the input because some rules look at the extension: the same bytes are
// kQueasy as X.QEZ and kNone as X.DAT. The label only tells a failing row apart.
struct RuleCase {
  const char* what;
  std::string bytes;
  const char* name;
  arv::FormatId formatId;
};

TEST(Identify, SignatureRules) {
  std::string lbr = std::string("\0", 1) + std::string(11, ' ') + std::string("\0\0", 2);
  std::string tar(1024, '\0');
  tar.replace(0, 5, "x.txt");
  for (int off : {100, 108, 116, 128, 140}) tar.replace(static_cast<std::size_t>(off), 7, "0000644");
  std::string mac = Pad("", 512, '\0');
  mac.replace(65, 8, "PACTCPCT");
  mac.replace(128, 2, "\x01\x01");
  std::string macSit = Pad("", 512, '\0');
  macSit.replace(65, 4, "SIT!");
  macSit.replace(128, 4, "SIT!");
  std::string codec = Pad("\x76\xFF");
  codec.replace(51, 4, "\x77\xFF\x78\xFF");
  const RuleCase cases[] = {
      {"queasy", Pad(Bytes().u16(3).u8(0).u8(0).u8(0).u8(0).str()), "\\X.QEZ", F::kQueasy},
      {"queasy needs its extension", Pad(Bytes().u16(3).u8(0).u8(0).u8(0).u8(0).str()), "\\X.DAT", F::kNone},
      {"hyper", Pad("\x1AST"), "\\X", F::kHyper},
      {"cp-shrink", Pad(std::string("ab\0\0", 4)), "\\X.CPZ", F::kCpShrink},
      {"zip", Pad("PK\x03\x04"), "\\X", F::kZip},
      {"hpack", Pad("HPAK"), "\\X", F::kHpack},
      {"sqz", Pad("HLSQZ"), "\\X", F::kSqz},
      {"hap", Pad("\x91\x33HF"), "\\X", F::kHap},
      {"arj", Pad("\x60\xEA"), "\\X", F::kArj},
      {"arj with its largest basic header", Pad("\x60\xEA\x28\x0A"), "\\X", F::kArj},
      {"arj: a basic header over 2600 bytes is none", Pad("\x60\xEA\x29\x0A"), "\\X", F::kNone},
      {"ha", Pad(std::string("HA\x01\0", 4)), "\\X", F::kHa},
      {"rar", Pad("RE~^"), "\\X", F::kRar},
      {"zoo", Pad(std::string(20, 'z') + "\xDC\xA7\xC4\xFD"), "\\X", F::kZoo},
      {"uc2", Pad("UC2"), "\\X", F::kUc2},
      {"lha LH", Pad("abcLH"), "\\X", F::kLhaAt3},
      {"lha", Pad("ab-lh5-"), "\\X", F::kLha},
      {"larc", Pad("ab-lz4-"), "\\X", F::kLarc},
      {"arc", Pad(ArcHeader(8, std::string("README.TXT\0", 11), 40)), "\\X", F::kArc},
      {"lbr", Pad(lbr), "\\X", F::kLbr},
      {"zi-lite", Pad("\x01ZPK\x01"), "\\X", F::kZiLite},
      {"gzip before compress", Pad("\x1F\x8B"), "\\X", F::kGzip},
      {"yabba", Pad("\x19\x01\x02\x02\x01"), "\\X", F::kYabba},
      {"freeze", Pad("\x1F\x9F"), "\\X", F::kFreeze},
      {"compress", Pad("\x1F\x9D\x90"), "\\X", F::kCompress},
      {"codec", codec, "\\X", F::kCodec},
      {"sq", Pad("\x76\xFF"), "\\X", F::kSq},
      {"amg", Pad("\xAD\x36"), "\\X", F::kAmg},
      {"limit", Pad(std::string("LM\x1A\0\0\x12\0\0\x23\xF1", 10)), "\\X", F::kLimit},
      {"jrchive", Pad("JRchive"), "\\X", F::kJrchive},
      {"shrinkit", Pad("N\xF5" "F"), "\\X", F::kShrinkIt},
      {"splint", Pad("\x93\xB9"), "\\X", F::kSplint},
      {"pgp", Pad("\x84\x8C"), "\\X", F::kPgp},
      {"windows freeze", Pad("FR"), "\\X", F::kWinFreeze},
      {"powerpacker", Pad("PX20"), "\\X", F::kPowerPacker},
      {"powerpacker 1.1", Pad("PP11"), "\\X", F::kPowerPacker},
      {"text beginning PPP", std::string("PPP is an acronym.\r\n") + std::string(100, 'a'), "\\X", F::kAsciiText},
      {"text beginning PX-", std::string("PX-1 manual\r\n") + std::string(100, 'b'), "\\X", F::kAsciiText},
      {"diet", Pad("\xB4L\xCD!"), "\\X", F::kDiet},
      {"ms compress", Pad("SZDD"), "\\X", F::kMsCompress},
      {"kboom", Pad("\xA8MP\xA8"), "\\X", F::kKboom},
      {"slim", Pad("\xCD sLiM"), "\\X", F::kSlim},
      {"tar", tar, "\\X", F::kTar},
      {"tar needs whole blocks", tar + "x", "\\X", F::kNone},
      {"knowledge dynamics", Pad(std::string(34, 'a') + "\x01"), "\\X.LIF", F::kKnowledgeDynamics},
      {"dms", Pad("DMS!"), "\\X", F::kDms},
      {"mdcd", Pad("MDmd"), "\\X", F::kMdcd},
      {"stuffit", Pad("SIT!"), "\\X", F::kStuffIt},
      {"diskdoubler", Pad("DDAR"), "\\X", F::kDiskDoubler},
      {"macbinary stuffit", macSit, "\\X", F::kStuffIt},
      {"compact pro", Pad("\x01\x01"), "\\X", F::kCompactPro},
      {"macbinary compact pro", mac, "\\X", F::kCompactPro},
      {"packit", Pad("PMag"), "\\X", F::kPackIt},
      {"text", std::string(100, 'a') + "\r\n\tend", "\\X", F::kAsciiText},
      {"text with one high byte", std::string(100, 'a') + "\x80", "\\X", F::kNone},
      {"escape text", Pad("\x1b[0m"), "\\X", F::kEscapeText},
      {"zeros", std::string(1024, '\0'), "\\X", F::kNone},
  };
  for (const RuleCase& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes, {}, c.name);
    EXPECT_EQ(cat.formatId, c.formatId) << c.what;
  }
  EXPECT_EQ(ReadBytes(mac).dataOffset, 128);
  EXPECT_EQ(ReadBytes(Pad("PK\x03\x04")).dataOffset, 0);
}

// The single-byte signatures hold only where the header they begin reads
// as one: a file of 600 bytes, the rest of it 0x01 (no text).
TEST(Identify, WeakSignaturesNeedTheirHeader) {
  const std::string name = std::string("MAIN.C\0", 7);
  const RuleCase cases[] = {
      {"arc: lower-case names as Unix arc stores them", Pad(ArcHeader(2, std::string("rep.txt\0", 8), 40)), "\\X",
       F::kArc},
      {"arc: method 1, its short header", Pad(ArcHeader(1, name, 571)), "\\X", F::kArc},
      {"arc: data up to the end of the file", Pad(ArcHeader(8, name, 600 - 29)), "\\X", F::kArc},
      {"arc: data beyond the end of the file", Pad(ArcHeader(8, name, 600 - 28)), "\\X", F::kNone},
      {"arc: the end marker alone, an empty archive", Pad("\x1A", 600, '\0'), "\\X", F::kArc},
      {"arc: a name of 13 bytes without its NUL", Pad(ArcHeader(8, "ABCDEFGH.TXTZ", 40)), "\\X", F::kNone},
      {"arc: an empty name", Pad(ArcHeader(8, "", 40)), "\\X", F::kNone},
      {"arc: a control byte in the name", Pad(ArcHeader(8, std::string("A\x01B\0", 4), 40)), "\\X", F::kNone},
      {"arc: a blank in the name", Pad(ArcHeader(8, std::string("A B\0", 4), 40)), "\\X", F::kNone},
      {"arc: a character DOS names cannot hold", Pad(ArcHeader(8, std::string("A*B\0", 4), 40)), "\\X",
       F::kNone},
      {"arc: code page letters", Pad(ArcHeader(8, std::string("\x8E\x99.TXT\0", 7), 40)), "\\X", F::kArc},
      {"compress: 9 bits", Pad("\x1F\x9D\x89"), "\\X", F::kCompress},
      {"compress: 16 bits", Pad("\x1F\x9D\x10"), "\\X", F::kCompress},
      {"compress: 8 bits", Pad("\x1F\x9D\x88"), "\\X", F::kNone},
      {"compress: 17 bits", Pad("\x1F\x9D\x91"), "\\X", F::kNone},
  };
  for (const RuleCase& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes, {}, c.name);
    EXPECT_EQ(cat.formatId, c.formatId) << c.what;
  }
}

// Files of today's systems that begin with those bytes, each once taken
// for an archive (a damaged ARC, compress of 3 bits): none is one.
TEST(Identify, FilesOnceMisreadAreNoArchives) {
  for (const char* file : {"terminfo-dumb", "locale-LC_TELEPHONE"}) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(std::string("regression/misread/") + file)));
    EXPECT_EQ(cat.formatId, F::kNone) << file;
    EXPECT_FALSE(cat.IsDamaged()) << file;
  }
}

TEST(Identify, ShortFilesAreDamaged) {
  arv::Archive& c = ReadBytes(std::string(31, 'a'));
  EXPECT_TRUE(c.IsDamaged());
  EXPECT_EQ(c.formatId, arv::FormatId::kNone);
  EXPECT_FALSE(ReadBytes(std::string(32, 'a')).IsDamaged());
}

// An MZ header whose image is (pages - 1) x 512 + last bytes long.
std::string Exe(unsigned pages, unsigned last, std::size_t total) {
  Bytes b;
  // The header stores the last page's byte count before the page count, the reverse of this
  // function's parameters.
  b.str("MZ").u16(last).u16(pages);
  std::string s = b.str();
  // The total does not alter the header, so a file can be longer or shorter than the image it
  // declares. Exe(2, 0, 20000) declares 1024 bytes and leaves 18976 after them.
  s.resize(total, '\x90');
  return s;
}

TEST(Identify, Executables) {
  // Nothing after the image: FormatId 1; with plain data after it the
  // stub tables are scanned.
  EXPECT_EQ(ReadBytes(Exe(2, 0, 1024)).formatId, arv::FormatId::kExecutable);
  arv::Archive& plain = ReadBytes(Exe(2, 0, 1024) + std::string(600, 'q'));
  EXPECT_EQ(plain.formatId, arv::FormatId::kExecutable);
  EXPECT_EQ(plain.dataOffset, 1024);
  // A page count of 0 is an image longer than the file: no scan.
  EXPECT_EQ(ReadBytes(Exe(0, 0, 40000)).formatId, arv::FormatId::kExecutable);
  // An image over 64 KB is computed without 16-bit overflow.
  std::string big = Exe(200, 17, 199 * 512 + 17) + "PK\x03\x04" + std::string(100, 'z');
  arv::Archive& b = ReadBytes(big);
  EXPECT_EQ(b.formatId, arv::FormatId::kZip);
  EXPECT_EQ(b.dataOffset, 199 * 512 + 17);
  // A last-page count of 0 is a full last page: three pages are 1536 bytes.
  arv::Archive& full = ReadBytes(Exe(3, 0, 1536) + "PK\x03\x04" + std::string(100, 'z'));
  EXPECT_EQ(full.formatId, arv::FormatId::kZip);
  EXPECT_EQ(full.dataOffset, 1536);
}

TEST(Identify, SelfExtractorTables) {
  // The stubs' offsets are tested with the formats' own tests: a local
  // header, not "PK" alone.
  std::string zipAt = Exe(3, 0, 12784) + "PK\x03\x04" + std::string(100, 'z');
  arv::Archive& z = ReadBytes(zipAt);
  EXPECT_EQ(z.formatId, arv::FormatId::kZip);
  EXPECT_EQ(z.dataOffset, 12784);
  EXPECT_EQ(ReadBytes(Exe(3, 0, 12784) + "PK" + std::string(100, 'z')).formatId, arv::FormatId::kExecutable);
  // Both 5345 and 14666 hold an ARJ header: the last match of the group wins.
  std::string arj = Exe(2, 0, 20000);
  const std::string arjHeader("\x60\xEA\x10\x00", 4);
  for (std::size_t off : {5345u, 14666u}) arj.replace(off, 4, arjHeader);
  arv::Archive& a = ReadBytes(arj);
  EXPECT_EQ(a.formatId, arv::FormatId::kArj);
  EXPECT_EQ(a.dataOffset, 14666);
  // An ARJ header whose size is 2601 or more does not count.
  std::string bad = Exe(2, 0, 20000);
  bad.replace(5345, 4, "\x60\xEA\x29\x0A");
  EXPECT_EQ(ReadBytes(bad).formatId, arv::FormatId::kExecutable);
  // DWC found from the end of the file.
  std::string dwc = Exe(2, 0, 3000) + "DWC";
  arv::Archive& d = ReadBytes(dwc);
  EXPECT_EQ(d.formatId, arv::FormatId::kDwc);
  EXPECT_EQ(d.dataOffset, 1);
  // The LHA self-extractor with "$lharc" at offset 5.
  arv::Archive& lh = ReadBytes(Pad("abcde$LHarc"));
  EXPECT_EQ(lh.formatId, arv::FormatId::kLha);
  EXPECT_EQ(lh.dataOffset, 1263);
}

TEST(Identify, FallbacksAtTheEnd) {
  std::string dwc = std::string(700, '\x80') + "DWC";
  EXPECT_EQ(ReadBytes(dwc).formatId, arv::FormatId::kDwc);
  std::string larc(700, '\x80');
  larc.replace(533, 4, "LARC");
  arv::Archive& l = ReadBytes(larc);
  EXPECT_EQ(l.formatId, arv::FormatId::kLarc);
  EXPECT_EQ(l.dataOffset, 594);
  std::string shortLarc(600, '\x80');
  shortLarc.replace(533, 4, "LARC");
  EXPECT_EQ(ReadBytes(shortLarc).formatId, arv::FormatId::kNone);  // 608 bytes or fewer: not looked for
}

TEST(Dispatch, SingleFilesAndEncodedFormats) {
  arv::Archive& c = ReadBytes(Pad("\x1F\x9D\x90"));
  EXPECT_EQ(c.archiverName, "Unix 16-bit Compress");
  EXPECT_EQ(c.resultCode, 21);
  ASSERT_EQ(c.count, 1);
  EXPECT_EQ(c.Entry(1).name, "<undefined>");
  EXPECT_EQ(c.Entry(1).packedSize, 600);
  EXPECT_EQ(c.Entry(1).origSize, 0);
  EXPECT_TRUE(c.status.Has(arv::Status::kEncoded));
  EXPECT_EQ(ReadBytes(Pad("\x1F\x9D\x09")).archiverName, "Unix 09-bit Compress");
  // In a stub the bits byte is read at dataOffset + 2.
  EXPECT_EQ(ReadBytes(Exe(2, 0, 1024) + Pad("\x1F\x9D\x8C")).archiverName, "Unix 12-bit Compress");
  arv::Archive& pp = ReadBytes(Pad("PP20"));
  EXPECT_EQ(pp.archiverName, "PowerPacker");
  EXPECT_EQ(pp.resultCode, 69);
  // DMS is read, no longer named as encoded: a header of no disk is a
  // damaged one.
  arv::Archive& dms = ReadBytes(Pad("DMS!"));
  EXPECT_EQ(dms.count, 0);
  EXPECT_EQ(dms.resultCode, 61);
  EXPECT_FALSE(dms.status.Has(arv::Status::kEncoded));
  EXPECT_TRUE(dms.IsDamaged());
  arv::Archive& txt = ReadBytes(std::string(100, 't'));
  EXPECT_EQ(txt.archiverName, "ASCII Text");
  EXPECT_EQ(txt.resultCode, 16);
  // ESC "[" text keeps "Unknown" and sets no result code: the run keeps
  // the previous file's.
  arv::Archive& esc = ReadBytes(Pad("\x1b[0m"));
  EXPECT_EQ(esc.archiverName, "Unknown");
  EXPECT_EQ(esc.resultCode, arv::Archive::kNoResultCode);
}

TEST(Report, IdentificationLines) {
  using arvtest::ListBytes;
  // DMS (0x0080) is of the PC family, PGP (0x0400) is not an archive.
  const std::string dms = ListBytes(Pad("DMS!"));
  EXPECT_EQ(dms.substr(0, dms.find(")") + 1), "\r\n\xFE Examined ARCHIVE.DAT (Possible DMS Archive)");
  EXPECT_EQ(ListBytes(Pad("\x84\x8C")), "\r\n\xFE Examined ARCHIVE.DAT (PGP Encrypted File)\r\n\r\n"
                                        "\xFE This file is encoded, and cannot be viewed.\r\n");
  EXPECT_EQ(ListBytes(Pad("\x1b[0m")), "\r\n\xFE Examined ARCHIVE.DAT (Unknown File)\r\n");
  EXPECT_EQ(ListBytes(Exe(2, 0, 1024)), "\r\n\xFE Examined ARCHIVE.DAT\r\n\xFE Unknown SFX or not an archive!\r\n");
  EXPECT_EQ(ListBytes(std::string(40, '\x80')),
            "\r\n\xFE Examined ARCHIVE.DAT\r\n\xFE Unknown file format!\r\n");
  EXPECT_EQ(ListBytes(std::string(10, 'a')),
            "\r\n\xFE Examined ARCHIVE.DAT\r\n\xFE Unknown file format!\r\n\r\n"
            "\xFE This file is either damaged, incompatable, or not an archive.\r\n");
  // -ff: the full path, and the archiver on a line of its own.
  std::string ff = ListBytes(Pad("\x84\x8C"), {"-ff"});
  EXPECT_EQ(ff.substr(0, ff.find("\r\n\r\n")), "\r\n\xFE Examined \\TEST\\ARCHIVE.DAT\r\n\xFE PGP Encrypted File");
  // A damaged archive without entries is a "Possible" one: here the file
  // ends inside the name of its first header. (A compressed size beyond
  // the file left it without entries once; that member is listed now, cut.)
  Bytes bad;
  bad.str("PK\x03\x04").u16(20).u16(0).u16(0).u32(0).u32(0).u32(10).u32(10).u16(200).u16(0).str("A");
  std::string p = ListBytes(bad.str() + std::string(40, 'z'));
  EXPECT_EQ(p.substr(0, p.find(")") + 1), "\r\n\xFE Examined ARCHIVE.DAT (Possible Zip Archive)");
  // -ms with nothing matching: no line at all.
  EXPECT_EQ(ListBytes(Pad("DMS!"), {"-ms"}), "");
}

TEST(Identify, ZipBehindAnythingIsFoundThroughItsEndRecord) {
  arvtest::Member m{"IN.TXT", 5, 5, 0, 0};
  const std::string zip = arvtest::MakeZip({m});
  // A script in front, or any prefix: self-extracting, from the local header.
  const std::string script = "#!/bin/sh\necho unpack me\nexit 0\n";
  arv::Archive& s = ReadBytes(script + zip);
  EXPECT_EQ(s.formatId, arv::FormatId::kZip);
  EXPECT_EQ(s.dataOffset, static_cast<arv::i32>(script.size()));
  ASSERT_EQ(s.count, 1);
  EXPECT_EQ(s.Entry(1).name, "IN.TXT");
  // An end record whose directory leads nowhere is no ZIP: the text stays
  // text, the rest unknown.
  std::string text = std::string(600, 'a') + "PK\x05\x06" + std::string(18, 'b');
  EXPECT_EQ(ReadBytes(text).formatId, arv::FormatId::kAsciiText);
  std::string junk = std::string(600, '\x80') + zip.substr(zip.size() - 22);
  EXPECT_EQ(ReadBytes(junk).formatId, arv::FormatId::kNone);
  // The spanning marker of a split archive in one piece.
  arv::Archive& split = ReadBytes("PK\x07\x08" + zip);
  EXPECT_EQ(split.formatId, arv::FormatId::kZip);
  EXPECT_EQ(split.dataOffset, 0);
  EXPECT_EQ(split.count, 1);
}

}  // namespace
