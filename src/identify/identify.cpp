#include "identify/identify.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "common/text.h"
#include "host/path.h"

namespace arv {

namespace {

struct Probe {
  u8 header[512];
  std::size_t got = 0;
  u8 macData[80];
  std::string ext;
  std::int64_t fileSize = 0;

  u16 w(int i) const { return Le16(header + i); }
  bool At(int off, std::string_view bytes) const {
    return std::memcmp(header + off, bytes.data(), bytes.size()) == 0;
  }
  bool MacAt(int off, std::string_view bytes) const {
    return std::memcmp(macData + off, bytes.data(), bytes.size()) == 0;
  }
};

using namespace std::string_view_literals;

// A signature rule: the FormatId it gives when its test holds, and the
// dataOffset it sets (-1 = leaves it).
struct Rule {
  FormatId id;
  bool (*test)(const Probe&);
  i32 dataOffset = -1;
};

bool AllIn(const u8* p, int n, const char* set) {
  for (int i = 0; i < n; ++i)
    if (p[i] == 0 || !std::strchr(set, p[i])) return false;
  return true;
}

using F = FormatId;

// The signature rules in the order they are tried; the first that matches
// wins. Strong signatures come first, weak single-byte ones (ARC's 0x1A,
// compress's 0x1F) late, and the MacBinary forms last.
const Rule kRules[] = {
    {F::kQueasy, [](const Probe& p) { return p.ext == ".QEZ" && p.w(0) < 509 && p.header[p.w(0) + 2] == 0; }},
    {F::kHyper, [](const Probe& p) { return p.At(0, "\x1AST"sv) || p.At(0, "\x1AHP"sv); }},
    {F::kCpShrink, [](const Probe& p) { return p.At(2, "\0\0"sv) && p.ext == ".CPZ"; }},
    {F::kZip, [](const Probe& p) { return p.At(0, "PK\x03\x04"sv); }},
    {F::kHpack, [](const Probe& p) { return p.At(0, "HPAK"sv); }},
    {F::kSqz, [](const Probe& p) { return p.At(0, "HLSQZ"sv); }},
    {F::kHap, [](const Probe& p) { return p.At(0, "\x91\x33HF"sv); }},
    {F::kArj, [](const Probe& p) { return p.At(0, "\x60\xEA"sv); }},
    // "HA" alone is a weak signature that text can begin with. An HA member
    // header ends its path and name with NUL bytes, which text never holds:
    // without a NUL in the bytes read, the file is left to the later rules,
    // so a README beginning "HAVE YOU READ" stays text.
    {F::kHa,
     [](const Probe& p) { return p.At(0, "HA"sv) && p.got > 2 && std::memchr(p.header + 2, 0, p.got - 2) != nullptr; }},
    {F::kRar, [](const Probe& p) { return p.At(0, "RE~^"sv); }},
    {F::kZoo, [](const Probe& p) { return p.At(20, "\xDC\xA7\xC4\xFD"sv); }},
    {F::kUc2, [](const Probe& p) { return p.At(0, "UC2"sv); }},
    {F::kLhaAt3, [](const Probe& p) { return p.At(3, "LH"sv); }},
    {F::kLha, [](const Probe& p) { return p.At(2, "-lh"sv); }},
    {F::kLarc, [](const Probe& p) { return p.At(2, "-lz"sv); }},
    {F::kLha,
     [](const Probe& p) {
       std::string s = LowerCopy(std::string(reinterpret_cast<const char*>(p.header + 5), 6));
       return s == "$lharc" || s == "$lhice";
     },
     1263},
    {F::kArc, [](const Probe& p) { return p.header[0] == 0x1A; }},
    {F::kLbr, [](const Probe& p) { return p.At(0, "\0           \0\0"sv); }},
    {F::kZiLite, [](const Probe& p) { return p.At(0, "\x01ZPK\x01"sv); }},
    {F::kGzip, [](const Probe& p) { return p.At(0, "\x1F\x8B"sv); }},
    {F::kYabba, [](const Probe& p) { return p.At(0, "\x19\x01\x02\x02\x01"sv); }},
    {F::kFreeze, [](const Probe& p) { return p.At(0, "\x1F\x9F"sv); }},
    {F::kCompress, [](const Probe& p) { return p.header[0] == 0x1F; }},
    {F::kCodec, [](const Probe& p) { return p.At(0, "\x76\xFF"sv) && p.At(51, "\x77\xFF\x78\xFF"sv); }},
    {F::kSq, [](const Probe& p) { return p.At(0, "\x76\xFF"sv); }},
    {F::kAmg, [](const Probe& p) { return p.At(0, "\xAD\x36"sv); }},
    // "LM" begins many texts ("LMAO"). A Limit archive's first block, at
    // offset 8, starts with the tag of a comment, directory or file block,
    // whose high bytes (0xC0, 0xD1, 0xF1) no ASCII text holds.
    {F::kLimit,
     [](const Probe& p) {
       const u16 tag = p.w(8);
       return p.At(0, "LM"sv) && (tag == 0xC033 || tag == 0xD180 || tag == 0xF123);
     }},
    {F::kJrchive, [](const Probe& p) { return p.At(0, "JRchive"sv); }},
    {F::kShrinkIt, [](const Probe& p) { return p.At(0, "N\xF5" "F"sv); }},
    {F::kSplint, [](const Probe& p) { return p.At(0, "\x93\xB9"sv); }},
    {F::kPgp, [](const Probe& p) { return p.At(0, "\x84\x8C"sv); }},
    // "FR" also begins text ("FREE", "FROM"): the first header follows it,
    // and its kind byte (file, start or end of a directory) is a control
    // code that no text holds.
    {F::kWinFreeze, [](const Probe& p) { return p.At(0, "FR"sv) && p.header[2 + 14] >= 1 && p.header[2 + 14] <= 3; }},
    // PowerPacker files carry a version after the letters ("PP20", "PX20",
    // "PP11"): two digits, which text beginning "PPP" or "PX-" lacks.
    {F::kPowerPacker,
     [](const Probe& p) {
       return (p.At(0, "PP"sv) || p.At(0, "PX"sv)) && std::isdigit(p.header[2]) && std::isdigit(p.header[3]);
     }},
    {F::kDiet, [](const Probe& p) { return p.At(0, "\xB4L\xCD!"sv); }},
    {F::kMsCompress, [](const Probe& p) { return p.At(0, "SZDD"sv); }},
    {F::kKboom, [](const Probe& p) { return p.At(0, "\xA8MP\xA8"sv); }},
    {F::kSlim, [](const Probe& p) { return p.At(0, "\xCD sLiM"sv); }},
    {F::kTar, [](const Probe& p) { return p.fileSize % 512 == 0 && TarHeaderPlausible(p.header); }},
    {F::kKnowledgeDynamics, [](const Probe& p) { return AllIn(p.header, 34, "0123456789abcdef") && p.ext == ".LIF"; }},
    {F::kDms, [](const Probe& p) { return p.At(0, "DMS!"sv); }},
    {F::kMdcd, [](const Probe& p) { return p.At(0, "MDmd"sv); }},
    {F::kStuffIt, [](const Probe& p) { return p.At(0, "SIT!"sv); }},
    {F::kDiskDoubler, [](const Probe& p) { return p.At(0, "DDAR"sv); }},
    // MacBinary: bytes 65..68 of the 128-byte header are the file type, the
    // data fork starts at 128.
    {F::kStuffIt, [](const Probe& p) { return p.MacAt(0, "SIT!"sv) && p.At(65, "SIT!"sv); }, 128},
    {F::kDiskDoubler, [](const Probe& p) { return p.MacAt(0, "DDAR"sv) && p.At(65, "APPLDSEA"sv); }, 128},
    {F::kCompactPro, [](const Probe& p) { return p.At(0, "\x01\x01"sv); }},
    {F::kCompactPro, [](const Probe& p) { return p.MacAt(0, "\x01\x01"sv) && p.At(65, "PACTCPCT"sv); }, 128},
    {F::kCompactProSea, [](const Probe& p) { return p.MacAt(0, "\x01\x01"sv) && p.At(65, "APPL"sv); }, 128},
    // "PM" is how text can begin. A PackIt member's magic goes on with "a"
    // and the variant letter: "g" (stored) is followed by the name's length
    // byte, at most 63; a digit ("4" Huffman-coded, higher ones the later
    // variants) by coded bytes.
    {F::kPackIt,
     [](const Probe& p) {
       const u8 variant = p.header[3];
       return p.At(0, "PMa"sv) && ((variant == 'g' && p.header[4] <= 63) || (variant >= '0' && variant <= '9'));
     }},
    {F::kPackIt, [](const Probe& p) { return p.MacAt(0, "PM"sv) && p.At(65, "PIT "sv); }, 128},
};

// Offsets at which known self-extracting stubs place their archive.
struct StubGroup {
  std::initializer_list<FormatId> gives;
  std::initializer_list<i32> offsets;
  FormatId (*test)(const u8*);  // what the 32 bytes at an offset hold, or kNone
};

const StubGroup kStubs[] = {
    {{F::kZip}, {2934, 3002, 12784, 15349, 15770, 28374, 30948},
     [](const u8* b) { return b[0] == 'P' && b[1] == 'K' ? F::kZip : F::kNone; }},
    {{F::kArj}, {5345, 5377, 5523, 5763, 5779, 6017, 14666, 14778, 14858, 14972, 15104, 15106, 15202, 17026, 16959},
     [](const u8* b) { return b[0] == 0x60 && b[1] == 0xEA && Le16(b + 2) < 2601 ? F::kArj : F::kNone; }},
    {{F::kLha, F::kLarc}, {649, 1295, 1635, 1636, 1702, 1704, 1870, 1945, 2569},
     [](const u8* b) {
       if (std::memcmp(b + 2, "-lh", 3) == 0) return F::kLha;
       return std::memcmp(b + 2, "-lz", 3) == 0 ? F::kLarc : F::kNone;
     }},
    {{F::kSqz}, {13434, 13474, 13703, 19987, 20640, 22956},
     [](const u8* b) { return std::memcmp(b, "HLSQZ", 5) == 0 ? F::kSqz : F::kNone; }},
    {{F::kArc}, {6867, 7716, 8601, 9758, 13138}, [](const u8* b) { return b[0] == 0x1A ? F::kArc : F::kNone; }},
    {{F::kZiLite}, {12341, 23786},
     [](const u8* b) { return std::memcmp(b, "\x01ZPK\x01", 5) == 0 ? F::kZiLite : F::kNone; }},
    {{F::kLimit}, {13250}, [](const u8* b) { return b[0] == 'L' && b[1] == 'M' ? F::kLimit : F::kNone; }},
    {{F::kJrchive}, {16202}, [](const u8* b) { return std::memcmp(b, "JRchive", 7) == 0 ? F::kJrchive : F::kNone; }},
};

// Formats that came after the table above: tried only when none of its
// rules matched, so that no file the table identifies changes. Each test
// sees the first bytes (after the image of an executable) and may read
// further in the file for a signature that lies deeper; a match sets
// formatId and, where the test says so, dataOffset.
struct LateRule {
  FormatId id;
  bool (*test)(const Probe&, host::File&, std::int64_t& dataOffset);
};

// A split ZIP archive that fits one piece: the spanning marker (zip -s
// writes PK 7 8, others PK 0 0) in front of the first local header.
bool SplitZipMarker(const Probe& p, host::File&, std::int64_t&) {
  return (p.At(0, "PK\x07\x08"sv) || p.At(0, "PK00"sv)) && p.At(4, "PK\x03\x04"sv);
}

// A ZIP archive behind something that is no stub ARV knows: unzipsfx or
// zip -A, an ELF self-extractor, a shell script, a "#!" line (Python
// zipapps). The end record in the file's last 65,557 bytes places the
// central directory; its first header leads back to the first local
// header, at its stored offset or that offset plus the bytes in front of
// the archive (when the offsets do not count them). That header is where
// the archive starts.
bool PrefixedZip(const Probe& p, host::File& f, std::int64_t& dataOffset) {
  constexpr std::int64_t kEnd = 22, kTail = 65557;
  if (p.fileSize < kEnd + 46) return false;
  const std::int64_t tail = std::min(p.fileSize, kTail);
  // The tail in place where the file's window holds it (every small file),
  // else copied.
  std::unique_ptr<u8[]> copy;
  const u8* buf = f.View(p.fileSize - tail, static_cast<std::size_t>(tail));
  if (!buf) {
    copy.reset(new u8[static_cast<std::size_t>(tail)]);
    f.Seek(p.fileSize - tail);
    if (f.Read(copy.get(), static_cast<std::size_t>(tail)) != static_cast<std::size_t>(tail)) return false;
    buf = copy.get();
  }
  // The last end record whose comment fits in the file. Most files looked
  // at here are text or unknown data with few 0x05 bytes, so the search
  // goes from one 0x05 to the next.
  std::int64_t found = -1;
  for (const u8* q = buf + 2; q < buf + (tail - kEnd) + 3;) {
    q = static_cast<const u8*>(std::memchr(q, 0x05, static_cast<std::size_t>(buf + (tail - kEnd) + 3 - q)));
    if (!q) break;
    const std::int64_t i = q - 2 - buf;
    if (std::memcmp(q - 2, "PK\x05\x06", 4) == 0 && i + kEnd + Le16(q - 2 + 20) <= tail) found = i;
    ++q;
  }
  if (found < 0) return false;
  // Read the record's fields before the next read ends the view.
  const u8* e = buf + found;
  const std::int64_t endPos = p.fileSize - tail + found;
  const std::int64_t dirSize = Le32(e + 12), dirOffset = Le32(e + 16);
  const std::int64_t dirStart = endPos - dirSize;
  if (dirStart < 0) return false;
  u8 central[46];
  f.Seek(dirStart);
  if (f.Read(central, 46) != 46 || std::memcmp(central, "PK\x01\x02", 4) != 0) return false;
  const std::int64_t local = Le32(central + 42);
  for (std::int64_t at : {local + (dirStart - dirOffset), local}) {
    u8 sig[4];
    f.Seek(at);
    if (at > 0 && at <= INT32_MAX && f.Read(sig, 4) == 4 && std::memcmp(sig, "PK\x03\x04", 4) == 0) {
      dataOffset = at;
      return true;
    }
  }
  return false;
}

// A tar archive whose first header the octal test of the table refuses: a
// GNU volume label, or base-256 numbers for a time before 1970 or after
// 2242, an id over 2,097,151 or a size of 8 GiB or more.
bool ModernTarHeader(const Probe& p, host::File&, std::int64_t&) {
  return p.got == sizeof p.header && p.fileSize % 512 == 0 && TarHeaderModern(p.header);
}

// PMarc: an LHA-family header with a "-pm0-" to "-pm2-" method at level 0
// or 2, the levels its CP/M and MSX archivers wrote. Text that merely holds
// "-pm" has no level byte 0 or 2.
bool PmarcHeader(const Probe& p, host::File&, std::int64_t&) {
  return p.At(2, "-pm"sv) && p.header[5] >= '0' && p.header[5] <= '2' && p.header[6] == '-' &&
         (p.header[20] == 0 || p.header[20] == 2);
}

// bzip2: "BZh", the block size digit and the magic of the first block (or
// of the end of an empty stream).
bool Bzip2Header(const Probe& p, host::File&, std::int64_t&) {
  return p.At(0, "BZh"sv) && p.header[3] >= '1' && p.header[3] <= '9' &&
         (p.At(4, "\x31\x41\x59\x26\x53\x59"sv) || p.At(4, "\x17\x72\x45\x38\x50\x90"sv));
}

// xz: the stream header's magic, a zero flag byte and a check type.
bool XzHeader(const Probe& p, host::File&, std::int64_t&) {
  return p.At(0, "\xFD" "7zXZ\0"sv) && p.header[6] == 0 && p.header[7] < 16;
}

// lzip: "LZIP" and version 1, the one whose trailers give member sizes.
bool LzipHeader(const Probe& p, host::File&, std::int64_t&) { return p.At(0, "LZIP\x01"sv); }

// The magic of the frame after a skippable frame at the start (Zstandard
// and LZ4 share that form; pzstd begins its files with one), else 0.
u32 MagicAfterSkippable(const Probe& p, host::File& f, std::int64_t dataOffset) {
  if ((Le32(p.header) & 0xFFFFFFF0) != 0x184D2A50) return 0;
  u8 b[4];
  f.Seek(dataOffset + 8 + Le32(p.header + 4));
  return f.Read(b, 4) == 4 ? Le32(b) : 0;
}

// Zstandard: a frame's magic, with the reserved bit of its descriptor clear.
bool ZstdHeader(const Probe& p, host::File& f, std::int64_t& dataOffset) {
  return (p.At(0, "\x28\xB5\x2F\xFD"sv) && !(p.header[4] & 0x08)) || MagicAfterSkippable(p, f, dataOffset) == 0xFD2FB528;
}

// LZ4: a frame's magic with version 1 in its flags, or the legacy frame's.
bool Lz4Header(const Probe& p, host::File& f, std::int64_t& dataOffset) {
  return (p.At(0, "\x04\x22\x4D\x18"sv) && (p.header[4] & 0xC0) == 0x40) || p.At(0, "\x02\x21\x4C\x18"sv) ||
         MagicAfterSkippable(p, f, dataOffset) == 0x184D2204;
}

bool ArHeader(const Probe& p, host::File&, std::int64_t&) { return p.At(0, "!<arch>\n"sv); }

// cpio: the first header of any of its four forms.
bool CpioFirstHeader(const Probe& p, host::File&, std::int64_t&) { return CpioArchiveStart(p.header, p.got); }

const std::vector<LateRule>& LateRules() {
  static const std::vector<LateRule> rules = {
      {F::kZip, SplitZipMarker},
      {F::kPmarc, PmarcHeader},
      {F::kTar, ModernTarHeader},
      {F::kRar4, [](const Probe& p, host::File&, std::int64_t&) { return p.At(0, "Rar!\x1A\x07\x00"sv); }},
      {F::kRar5, [](const Probe& p, host::File&, std::int64_t&) { return p.At(0, "Rar!\x1A\x07\x01\x00"sv); }},
      // The signature follows the main header's CRC, size, type and flags.
      {F::kAce, [](const Probe& p, host::File&, std::int64_t&) { return p.At(7, "**ACE**"sv); }},
      // Cabinet: "MSCF", a zero reserved word, and a file list that starts
      // after the fixed header.
      {F::kCab,
       [](const Probe& p, host::File&, std::int64_t&) {
         return p.At(0, "MSCF"sv) && Le32(p.header + 4) == 0 && Le32(p.header + 16) >= 36;
       }},
      // 7z: the six signature bytes and major version 0.
      {F::kSevenZip,
       [](const Probe& p, host::File&, std::int64_t&) { return p.At(0, "7z\xBC\xAF\x27\x1C"sv) && p.header[6] == 0; }},
      {F::kStuffIt5, [](const Probe& p, host::File&, std::int64_t&) { return p.At(0, "StuffIt (c)1997-"sv); }},
      {F::kBzip2, Bzip2Header},
      {F::kXz, XzHeader},
      {F::kZstd, ZstdHeader},
      {F::kLzip, LzipHeader},
      {F::kLz4, Lz4Header},
      {F::kAr, ArHeader},
      {F::kCpio, CpioFirstHeader},
      // ISO 9660: a volume descriptor ("CD001", version 1) at sector 16 of
      // a file that is nothing else; the 32 KB before it are the system
      // area, which may hold anything.
      {F::kIso9660,
       [](const Probe& p, host::File& f, std::int64_t& dataOffset) {
         if (dataOffset != 0 || p.fileSize < 16 * 2048 + 2048) return false;
         u8 d[7] = {};
         f.Seek(16 * 2048);
         return f.Read(d, 7) == 7 && std::memcmp(d + 1, "CD001", 5) == 0 && d[6] == 1;
       }},
      // Last: it reads the end of the file.
      {F::kZip, PrefixedZip},
  };
  return rules;
}

bool MatchLateRule(host::File& file, Archive& archive, const Probe& p) {
  for (const LateRule& r : LateRules()) {
    std::int64_t offset = archive.dataOffset;
    if (r.test(p, file, offset)) {
      archive.formatId = r.id;
      archive.dataOffset = offset;
      return true;
    }
  }
  return false;
}

// Windows executables. The image of a PE file ends with the last section's
// raw data, as the section table gives it; that of an NE file with the
// last of its segments (with their relocations), resources and non-resident
// names. Self-extractors append their archive there (the overlay).
constexpr std::int64_t kNewHeaderAt = 0x3C;
// PE: the file header follows the signature; the section table follows the
// optional header, whose data directories hold the certificate table.
constexpr int kPeSections = 6, kPeOptionalSize = 20, kPeOptional = 24;
constexpr int kSectionSize = 40, kSectionRawSize = 16, kSectionRawPointer = 20;
constexpr u16 kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr int kCertificateDirectory = 4;
// NE header fields, from the "NE" signature.
constexpr int kNeSegmentCount = 0x1C, kNeNonResidentSize = 0x20, kNeSegmentTable = 0x22, kNeResourceTable = 0x24,
              kNeResidentTable = 0x26, kNeNonResidentTable = 0x2C, kNeAlignShift = 0x32;
constexpr int kNeSegmentSize = 8;
constexpr u16 kNeSegmentRelocations = 0x0100;
// A shift beyond this is no alignment any linker wrote.
constexpr u16 kMaxShift = 24;

u16 WordAt(host::File& f, std::int64_t pos) {
  u8 b[2] = {};
  f.Seek(pos);
  f.Read(b, 2);
  return Le16(b);
}

std::int64_t PeImageEnd(host::File& f, std::int64_t at, const u8* nh) {
  const u16 sections = Le16(nh + kPeSections);
  const u16 optionalSize = Le16(nh + kPeOptionalSize);
  u8 opt[240] = {};
  f.Seek(at + kPeOptional);
  f.Read(opt, std::min<std::size_t>(optionalSize, sizeof opt));
  // The certificate table's file offset and size, when the header has one.
  std::int64_t certAt = 0, certSize = 0;
  const u16 magic = Le16(opt);
  if (magic == kPe32 || magic == kPe32Plus) {
    const int count = magic == kPe32 ? 92 : 108;
    const int dirs = count + 4;
    const int cert = dirs + 8 * kCertificateDirectory;
    if (Le32(opt + count) > kCertificateDirectory && cert + 8 <= optionalSize) {
      certAt = Le32(opt + cert);
      certSize = Le32(opt + cert + 4);
    }
  }
  std::int64_t end = 0;
  const std::int64_t table = at + kPeOptional + optionalSize;
  u8 buf[64 * kSectionSize];
  for (int done = 0; done < sections;) {
    const int n = std::min(64, sections - done);
    std::memset(buf, 0, sizeof buf);
    f.Seek(table + std::int64_t{done} * kSectionSize);
    f.Read(buf, static_cast<std::size_t>(n) * kSectionSize);
    for (int i = 0; i < n; ++i) {
      const u8* s = buf + i * kSectionSize;
      const std::int64_t raw = Le32(s + kSectionRawSize);
      if (raw != 0) end = std::max(end, raw + Le32(s + kSectionRawPointer));
    }
    done += n;
  }
  // A signed file keeps its certificate after the image: that is no archive.
  if (end != 0 && certAt == end) end += certSize;
  return end;
}

std::int64_t NeImageEnd(host::File& f, std::int64_t size, std::int64_t at, const u8* nh) {
  u16 shift = Le16(nh + kNeAlignShift);
  if (shift == 0) shift = 9;
  if (shift > kMaxShift) return 0;
  std::int64_t end = 0;
  if (const std::int64_t names = Le32(nh + kNeNonResidentTable); names != 0)
    end = names + Le16(nh + kNeNonResidentSize);
  const u16 segments = Le16(nh + kNeSegmentCount);
  const std::int64_t table = at + Le16(nh + kNeSegmentTable);
  for (u16 i = 0; i < segments; ++i) {
    u8 s[kNeSegmentSize] = {};
    f.Seek(table + std::int64_t{i} * kNeSegmentSize);
    if (f.Read(s, kNeSegmentSize) != kNeSegmentSize) break;
    const std::int64_t offset = std::int64_t{Le16(s)} << shift;
    if (offset == 0) continue;  // no data in the file
    std::int64_t segEnd = offset + (Le16(s + 2) == 0 ? 65536 : Le16(s + 2));
    // Relocation records follow the segment's data: a count, 8 bytes each.
    if (Le16(s + 4) & kNeSegmentRelocations) segEnd += 2 + std::int64_t{WordAt(f, segEnd)} * 8;
    end = std::max(end, segEnd);
  }
  // The resource table ends where the resident-name table begins.
  const std::int64_t resources = at + Le16(nh + kNeResourceTable);
  const std::int64_t resourcesEnd = std::min(at + Le16(nh + kNeResidentTable), size);
  if (resources + 2 <= resourcesEnd) {
    const u16 rshift = WordAt(f, resources);
    std::int64_t q = resources + 2;
    while (rshift <= kMaxShift && q + 8 <= resourcesEnd) {
      const u16 type = WordAt(f, q);
      if (type == 0) break;
      const u16 count = WordAt(f, q + 2);
      q += 8;
      for (u16 i = 0; i < count && q + 12 <= resourcesEnd; ++i, q += 12) {
        const std::int64_t offset = std::int64_t{WordAt(f, q)} << rshift;
        if (offset != 0) end = std::max(end, offset + (std::int64_t{WordAt(f, q + 2)} << rshift));
      }
    }
  }
  return end;
}

// Where the overlay of a Windows (PE or NE) executable starts, or 0 when
// the file is neither or nothing follows the image.
std::int64_t WindowsImageEnd(host::File& f, std::int64_t size) {
  u8 mz[64] = {};
  f.Seek(0);
  if (f.Read(mz, sizeof mz) != sizeof mz) return 0;
  const std::int64_t at = Le32(mz + kNewHeaderAt);
  if (at < 4 || at + kPeOptional > size) return 0;
  u8 nh[64] = {};
  f.Seek(at);
  f.Read(nh, sizeof nh);
  std::int64_t end = 0;
  if (std::memcmp(nh, "PE\0\0", 4) == 0) end = PeImageEnd(f, at, nh);
  else if (nh[0] == 'N' && nh[1] == 'E') end = NeImageEnd(f, size, at, nh);
  return end < size ? end : 0;
}

// The table's rules that read the first bytes only (not those that look at
// fixed places of the whole file), then the later formats' rules, on the
// bytes at offset.
bool MatchAt(host::File& file, Archive& archive, Probe p, std::int64_t offset) {
  std::memset(p.header, 0, sizeof p.header);
  file.Seek(offset);
  p.got = file.Read(p.header, sizeof p.header);
  const std::int64_t before = archive.dataOffset;
  archive.dataOffset = offset;
  for (const Rule& r : kRules) {
    if (r.dataOffset < 0 && r.test(p)) {
      archive.formatId = r.id;
      return true;
    }
  }
  if (MatchLateRule(file, archive, p)) return true;
  archive.dataOffset = before;
  return false;
}

// RAR and ACE self-extractors place their archive after the module's
// image, not always where a header says: their signature is looked for
// within 256 KB after the DOS image, and taken where a main header follows
// it (the modules hold the signature bytes themselves in places).
constexpr std::int64_t kSignatureSearch = 256 * 1024;

bool FindArchiveSignature(host::File& file, Archive& archive, std::int64_t from, std::int64_t size) {
  if (from >= size) return false;
  const std::int64_t n = std::min<std::int64_t>(kSignatureSearch + 32, size - from);
  std::vector<u8> buf(static_cast<std::size_t>(n) + 32, 0);  // zeros beyond the file
  file.Seek(from);
  file.Read(buf.data(), static_cast<std::size_t>(n));
  const std::size_t last = static_cast<std::size_t>(std::min(kSignatureSearch, n));
  for (std::size_t i = 0; i < last; ++i) {
    const u8* b = buf.data() + i;
    FormatId id = F::kNone;
    std::int64_t start = from + static_cast<std::int64_t>(i);
    if (std::memcmp(b, "Rar!\x1A\x07\x00", 7) == 0) {
      if (b[9] == 0x73) id = F::kRar4;  // the main header's type after its CRC
    } else if (std::memcmp(b, "Rar!\x1A\x07\x01\x00", 8) == 0) {
      // After the CRC, a header size of 1 to 3 bytes and the type: main,
      // or the encryption header of an archive with encrypted headers.
      int j = 12;
      while (j < 14 && (b[j] & 0x80)) ++j;
      if (b[j + 1] == 1 || b[j + 1] == 4) id = F::kRar5;
    } else if (i >= 7 && std::memcmp(b, "**ACE**", 7) == 0) {
      if (b[-3] == 0) id = F::kAce;  // the main header's type
      start -= 7;
    }
    if (id != F::kNone) {
      archive.formatId = id;
      archive.dataOffset = start;
      return true;
    }
  }
  return false;
}

// An executable the DOS tables know no archive in: a Windows self-extractor
// keeps it at the end of its image, RAR and ACE ones somewhere after it.
void FindAppendedArchive(host::File& file, Archive& archive, const Probe& p, std::int64_t exeEnd) {
  const std::int64_t overlay = WindowsImageEnd(file, p.fileSize);
  if (overlay > 0 && MatchAt(file, archive, p, overlay)) return;
  FindArchiveSignature(file, archive, exeEnd, p.fileSize);
}

bool DwcAtEnd(host::File& f, std::int64_t size) {
  u8 tail[32] = {};
  f.Seek(size - 32);
  f.Read(tail, 32);
  return std::memcmp(tail + 29, "DWC", 3) == 0;
}

void ScanSelfExtractor(host::File& file, Archive& archive, std::int64_t size) {
  archive.formatId = F::kNone;
  for (const StubGroup& g : kStubs) {
    if (archive.formatId != F::kNone) break;
    for (i32 off : g.offsets) {
      u8 b[32];
      file.Seek(off);
      if (file.Read(b, 32) != 32) continue;
      if (FormatId id = g.test(b); id != F::kNone) {
        archive.formatId = id;
        archive.dataOffset = off;
      }
    }
  }
  if (archive.formatId == F::kNone && DwcAtEnd(file, size)) {
    archive.formatId = F::kDwc;
    archive.dataOffset = 1;  // the directory is found from the end; this marks the stub
  }
  if (archive.formatId == F::kNone) archive.formatId = F::kExecutable;
}

}  // namespace

bool Identify(host::File& f, Archive& archive, const std::string& fileName) {
  if (!f.OpenUnlessDenied(fileName)) return false;
  Probe p;
  // The extension of a long name follows its last dot.
  for (std::size_t i = fileName.size(); i > 0 && fileName[i - 1] != '\\' && fileName[i - 1] != ':'; --i)
    if (fileName[i - 1] == '.') {
      p.ext.assign(fileName, i - 1, std::string::npos);
      break;
    }
  p.fileSize = f.Size();
  std::memset(p.header, 0, sizeof p.header);
  p.got = f.Read(p.header, 512);
  if (p.got < 32) {
    archive.MarkDamaged(DamageReason::kTooShort, -1);
    f.Close();
    return true;
  }
  if (p.got == 512) std::memcpy(p.macData, p.header + 128, 80);
  else std::memset(p.macData, 0, 80);

  std::int64_t exeEnd = 0;
  bool mayScan = true;
  if (p.w(0) == 0x5A4D || p.w(0) == 0x4D5A) {
    u16 pages = p.w(4);
    // A page count of 0 describes an image longer than any file. A last-page
    // count of 0 means the last page is full: the image is a whole number of
    // 512-byte pages.
    const u16 lastPage = p.w(2) == 0 ? 512 : p.w(2);
    exeEnd = pages == 0 ? INT64_MAX : (std::int64_t{pages} - 1) * 512 + lastPage;
    archive.formatId = F::kExecutable;
    if (p.fileSize > exeEnd) {
      f.Seek(exeEnd);
      archive.dataOffset = exeEnd;
      p.got = f.Read(p.header, 512);
    } else {
      std::memset(p.header, 0, sizeof p.header);
      mayScan = false;
    }
  }

  for (const Rule& r : kRules) {
    if (r.test(p)) {
      archive.formatId = r.id;
      if (r.dataOffset >= 0) archive.dataOffset = r.dataOffset;
      f.Close();
      return true;
    }
  }

  if (exeEnd != 0 && mayScan) {
    ScanSelfExtractor(f, archive, p.fileSize);
    if (archive.formatId == F::kExecutable) MatchLateRule(f, archive, p);
    if (archive.formatId == F::kExecutable) FindAppendedArchive(f, archive, p, exeEnd);
  } else if (archive.formatId == F::kNone && MatchLateRule(f, archive, p)) {
    // A later format.
  } else {
    // Printable ASCII, tab, line feed and carriage return only.
    static const auto kTextByte = [] {
      std::array<bool, 256> t{};
      for (int c = 0x20; c <= 0x7E; ++c) t[c] = true;
      t[9] = t[10] = t[13] = true;
      return t;
    }();
    bool text = true;
    for (std::size_t i = 0; i < p.got; ++i)
      if (!kTextByte[p.header[i]]) {
        text = false;
        break;
      }
    if (text) archive.formatId = F::kAsciiText;
    else if (p.header[0] == 27 && p.header[1] == '[') archive.formatId = F::kEscapeText;
    else if (DwcAtEnd(f, p.fileSize)) archive.formatId = F::kDwc;
    if (archive.formatId == F::kNone && p.fileSize > 608) {
      u8 b[32] = {};
      f.Seek(533);
      f.Read(b, 32);
      if (std::memcmp(b, "LARC", 4) == 0) {
        archive.formatId = F::kLarc;
        archive.dataOffset = 594;
      }
    }
  }
  f.Close();
  return true;
}

std::vector<FormatId> IdentificationOutcomes() {
  // What the steps after the rules can leave: nothing, a bare executable,
  // text, escape text, DWC found from the end, LArc found at offset 533.
  std::vector<FormatId> ids = {F::kNone, F::kExecutable, F::kAsciiText, F::kEscapeText, F::kDwc, F::kLarc};
  for (const Rule& r : kRules) ids.push_back(r.id);
  for (const StubGroup& g : kStubs) ids.insert(ids.end(), g.gives);
  for (const LateRule& r : LateRules()) ids.push_back(r.id);
  return ids;
}

}  // namespace arv
