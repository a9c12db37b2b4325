// LHA family: LHA (-lh methods), LArc (-lz methods), PMarc (-pm methods)
// and the variant with "LH" at offset 3 share one member header, written in
// four levels. Levels 0 and 1 keep the name in the fixed header and count
// the header size from byte 2; levels 2 and 3 keep the name in an extended
// header, store a Unix time and give the size of the whole header, after
// which the member data starts. Level 3 widens the header and
// extended-header sizes to 32 bits.
#include <algorithm>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/cursor.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// The fixed block every header starts with, 22 bytes.
constexpr int kHdrSize = 0,  // 0 ends the archive; levels 0 and 1: bytes after the first two;
                             // level 2: the whole header, 16 bits; level 3: 4, the width of its sizes
    kHdrChecksum = 1,        // levels 0 and 1: the sum of the header's bytes after the first two
    kHdrMethod = 2,          // "-lh5-"
    kHdrMethodChar = 5,      // the character in "-lh5-"
    kHdrPacked = 7, kHdrOrig = 11,
    kHdrTime = 15,         // levels 0 and 1: DOS packed; levels 2 and 3: Unix seconds
    kHdrAttr = 19, kHdrLevel = 20,
    kHdrNameLen = 21,      // levels 0 and 1
    kHdrCrcLow = 21,       // levels 2 and 3
    kBlockSize = 22;
// Levels 2 and 3 go on with the CRC's high byte and the OS id; level 3 then
// holds the 32-bit size of the whole header.

// The OS id of LHA for OS-9/68k.
constexpr u8 kOsOs968k = 'K';

// LArc's self-extractor: its name in the stub, and where the archive starts.
constexpr std::int64_t kLarcSfxName = 533, kLarcSfxArchive = 594;

// Extended header types the listing needs.
constexpr u8 kExtName = 0x01, kExtDirectory = 0x02, kExtSizes64 = 0x42;
// Longer extended headers are skipped unread: a name or directory of
// 1023 bytes fits with room to spare.
constexpr std::int64_t kExtReadLimit = 4096;

// What an extended-header chain supplies; a later header of a type
// replaces an earlier one. Only the name and the directory become part of
// the member name: the CRC header (type 0) comes first in real archives,
// and Unix and Amiga archivers add headers (permissions, owner, time,
// comment) that are not part of it.
struct ExtHeaders {
  std::string name, directory;
  // 64-bit sizes (the extension of the 32-bit LHA for files of 4 GiB and
  // more): the compressed size, then the original size.
  bool sizes64 = false;
  std::int64_t packed64 = 0, orig64 = 0;
  std::int64_t total = 0;  // the bytes of the chain's headers
};

const SubRecord<u8, ExtHeaders> kExtHeaders[] = {
    {kExtName, 0, [](Cursor& d, ExtHeaders& x) { x.name = MemberName(d.Text(d.Left())); }},
    {kExtDirectory, 0, [](Cursor& d, ExtHeaders& x) { x.directory = MemberName(d.Text(d.Left())); }},
    {kExtSizes64, 16,
     [](Cursor& d, ExtHeaders& x) {
       // Beyond the signed 64-bit range a size is damage (negative).
       x.packed64 = static_cast<std::int64_t>(d.Le64());
       x.orig64 = static_cast<std::int64_t>(d.Le64());
       x.sizes64 = true;
     }},
};

// How an extended-header chain ended: at its size 0, at the end of the
// file (the header is cut), or at a header too short to hold its type.
enum class Chain { kWhole, kCut, kBad };

// Walks the extended headers from the size field at the current position to
// the size 0 that ends them; sizeWidth is the width of the size fields (2,
// or 4 at level 3). Each header moves the position forward by its size, so
// the walk is linear in the file. A header that reaches the end of the file,
// or one too short to hold its type byte, marks the archive damaged and ends
// the walk.
Chain ReadExtHeaders(ReaderFrame& f, int sizeWidth, ExtHeaders& out) {
  for (;;) {
    const std::int64_t size = sizeWidth == 2 ? f.ReadWord() : f.ReadLong();
    if (size == 0) return Chain::kWhole;
    if (size < sizeWidth + 1 || f.FilePosition() + size >= f.FileSize()) {
      const bool bad = size < sizeWidth + 1;
      f.Damaged(bad ? DamageReason::kOutOfRange : DamageReason::kTruncated, f.FilePosition() - sizeWidth);
      return bad ? Chain::kBad : Chain::kCut;
    }
    if (size < kExtReadLimit) {
      thread_local std::vector<u8> buf(kExtReadLimit);
      f.ReadBlock(buf.data(), static_cast<std::size_t>(size - sizeWidth));
      DecodeSubRecord(kExtHeaders, buf[0], Cursor(buf.data() + 1, static_cast<std::size_t>(size - sizeWidth - 1)), out);
    } else {
      f.SeekBy(size - sizeWidth);
    }
    out.total += size;
  }
}

// Writers end a directory with a separator (0xFF); Amiga archivers leave off
// the last one, so a separator is put in only where it is missing.
std::string JoinDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '\\' ? directory + name : directory + '\\' + name;
}

}  // namespace

// The method of the first header: "-lh" (LHA) or "-lz" (LArc) after the
// header's size and checksum.
bool IsLhaArchive(const Probe& p) { return p.At(kHdrMethod, "-lh"); }
bool IsLarcArchive(const Probe& p) { return p.At(kHdrMethod, "-lz"); }
// A level 0 or 1 header whole in the bytes read, its checksum (the sum of
// the bytes after the first two) right, and the member's data in the
// file: for files too short for the table's rules.
bool IsCompleteHeader(const Probe& p, std::string_view kind) {
  const std::size_t size = p.bytes[kHdrSize];
  if (!p.At(kHdrMethod, kind) || p.bytes[kHdrMethod + 4] != '-' || p.bytes[kHdrLevel] > 1 || size < kBlockSize ||
      size + 2 > p.got)
    return false;
  u8 sum = 0;
  for (std::size_t i = 2; i < size + 2; ++i) sum = static_cast<u8>(sum + p.bytes[i]);
  return sum == p.bytes[kHdrChecksum] && std::int64_t{Le32(p.bytes + kHdrPacked)} + 2 + static_cast<std::int64_t>(size) <= p.fileSize;
}
bool IsCompleteLhaHeader(const Probe& p) { return IsCompleteHeader(p, "-lh"); }
bool IsCompleteLarcHeader(const Probe& p) { return IsCompleteHeader(p, "-lz"); }
// The variant with "LH" at offset 3 (SAR).
bool IsLhaAt3Archive(const Probe& p) { return p.At(3, "LH"); }
// LHarc and LHice self-extractors: their name at offset 5 of the stub, the
// archive at 1263.
bool IsLharcSelfExtractor(const Probe& p) {
  std::string s(reinterpret_cast<const char*>(p.bytes + 5), 6);
  for (char& c : s) c = LowerChar(c);
  return s == "$lharc" || s == "$lhice";
}
// PMarc: an LHA-family header with a "-pm0-" to "-pm2-" method at level 0
// or 2, the levels its CP/M and MSX archivers wrote. Text that merely holds
// "-pm" has no level byte 0 or 2.
bool IsPmarcMethod(const u8* h) {
  const u8 variant = h[kHdrMethodChar], level = h[kHdrLevel];
  return std::memcmp(h + kHdrMethod, "-pm", 3) == 0 && variant >= '0' && variant <= '2' &&
         h[kHdrMethodChar + 1] == '-' && (level == 0 || level == 2);
}
// A PMarc self-extractor (PMarc 2's .COM files) begins with a header of
// its own, "-pms-", whose data is the extractor's code: the archive follows
// it.
bool IsPmarcArchive(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (IsPmarcMethod(p.bytes)) return true;
  if (!p.At(kHdrMethod, "-pms-")) return false;
  const std::int64_t first = dataOffset + 2 + p.bytes[kHdrSize] + Le32(p.bytes + kHdrPacked);
  u8 h[kBlockSize] = {};
  file.Seek(first);
  if (file.Read(h, sizeof h) != sizeof h || !IsPmarcMethod(h)) return false;
  dataOffset = first;
  return true;
}
// A header that is what it looks like: an LHA, LArc or PMarc method, a
// level the formats have, and at levels 0 and 1 the right checksum (the sum
// of the header's bytes after the first two). Where an extractor's own
// bytes stand in front of its archive, they fail it.
bool IsSoundLhaHeader(const u8* h, std::size_t n) {
  if (n < kBlockSize || h[kHdrMethod] != '-' || h[kHdrMethod + 4] != '-') return false;
  const std::string_view kind(reinterpret_cast<const char*>(h + kHdrMethod + 1), 2);
  if (kind != "lh" && kind != "lz" && kind != "pm") return false;
  const u8 level = h[kHdrLevel];
  if (level > 3) return false;
  if (level >= 2) return level == 3 ? Le16(h) == 4 : Le16(h) >= kBlockSize + 4;
  const std::size_t size = h[kHdrSize];
  if (size < kBlockSize || size + 2 > n) return false;
  u8 sum = 0;
  for (std::size_t i = 2; i < size + 2; ++i) sum = static_cast<u8>(sum + h[i]);
  return sum == h[kHdrChecksum];
}
// An LArc self-extractor: "LARC" at 533, the archive at 594.
bool IsLarcSelfExtractor(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (p.fileSize <= kLarcSfxArchive + 14) return false;
  u8 b[4] = {};
  file.Seek(kLarcSfxName);
  file.Read(b, sizeof b);
  if (std::memcmp(b, "LARC", 4) != 0) return false;
  dataOffset = kLarcSfxArchive;
  return true;
}

void ReadLha(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(0);
  u8 maxLevel = 0;
  u8 maxMethodChar = '0';
  bool sawDate = false;
  const std::int64_t fileSize = f.FileSize();

  for (;;) {
    const std::int64_t headerPos = f.FilePosition();
    u8 h[kBlockSize] = {};
    f.ReadBlock(h, kBlockSize);
    // At level 2 this is the low byte of a 16-bit header size, so a header
    // of a multiple of 256 bytes ends the archive too; writers avoid them.
    if (h[kHdrSize] == 0) break;
    const u8 level = h[kHdrLevel];
    maxLevel = std::max(maxLevel, level);
    maxMethodChar = std::max(maxMethodChar, h[kHdrMethodChar]);

    // Sizes are unsigned 32-bit fields, or 64-bit ones in an extended
    // header.
    std::int64_t storedPacked = Le32(h + kHdrPacked);
    i64 orig = Le32(h + kHdrOrig);
    u8 osId = 0;
    i32 crc;
    std::string name;
    ExtHeaders ext;
    Chain chain = Chain::kWhole;
    std::int64_t dataPos = 0;  // levels 2 and 3
    // The fixed part of the header (at levels 0 and 1 the name with it)
    // cut by the end of the file: no member.
    if (headerPos + (level < 2 ? h[kHdrSize] + 2 : kBlockSize + 2) > fileSize) {
      f.Damaged(DamageReason::kTruncated, headerPos);
      break;
    }
    if (level < 2) {
      // Name, CRC-16 and at level 1 the OS id; the name is kept as stored.
      const std::size_t n = h[kHdrNameLen];
      std::string rest(n + level + 2, '\0');
      f.ReadBlock(rest.data(), rest.size());
      name = rest.substr(0, n);
      // Amiga and MorphOS archivers store the file's comment after a NUL.
      if (std::size_t end = name.find('\0'); end != std::string::npos) name.resize(end);
      crc = Le16(reinterpret_cast<const u8*>(rest.data()) + n);
      if (level == 1) {
        chain = ReadExtHeaders(f, 2, ext);
        // A name too long for the fixed header is in an extended header.
        if (!ext.name.empty()) name = ext.name;
      }
    } else {
      crc = h[kHdrCrcLow] | (f.ReadByte() << 8);
      osId = f.ReadByte();
      if (level == 3) {
        dataPos = headerPos + f.ReadLong();
        chain = ReadExtHeaders(f, 4, ext);
      } else {
        // Levels above 3 are read as level 2.
        dataPos = headerPos + Le16(h + kHdrSize);
        chain = ReadExtHeaders(f, 2, ext);
      }
      const bool chainOk = chain == Chain::kWhole;
      // The data starts where the header size says, which may be after
      // padding (OS-9 archivers pad the header); extended headers that run
      // past it leave no place for the data to start.
      // LHA for OS-9/68k writes a level 2 header's size 2 bytes short: its
      // data starts where the extended headers end.
      if (chainOk && level == 2 && osId == kOsOs968k && f.FilePosition() == dataPos + 2) dataPos = f.FilePosition();
      if (chainOk && f.FilePosition() > dataPos) {
        f.Damaged(DamageReason::kOutOfRange, headerPos);
        chain = Chain::kBad;
      }
      name = ext.name;
    }
    // A header the end of the file cuts is no member.
    if (chain == Chain::kCut || (level >= 2 && dataPos > fileSize)) {
      f.Damaged(DamageReason::kTruncated, headerPos);
      break;
    }
    if (ext.sizes64) {
      storedPacked = ext.packed64;
      orig = ext.orig64;
    }
    // At level 1 the compressed size counts the extended headers too: they
    // are taken off it (which may take it below 0).
    const std::int64_t packed = level == 1 ? storedPacked - ext.total : storedPacked;
    std::string fullName = JoinDirectory(ext.directory, name);
    if (fullName.size() > kMaxMemberName) fullName.resize(kMaxMemberName);

    std::int64_t nextPos;
    if (packed < 0 || orig < 0 || storedPacked < 0) {
      f.Damaged(DamageReason::kOutOfRange, headerPos);
      nextPos = fileSize;
    } else {
      const u32 stamp = Le32(h + kHdrTime);
      i32 time = -1;
      if (stamp != 0) {
        sawDate = true;
        // Unix seconds are unsigned: times after 2038 are dates too.
        time = level >= 2 ? UnixToDos(ApplyZone(stamp)) : static_cast<i32>(stamp);
      }
      // A Unix archiver (OS id "U") stores names as the file system has
      // them, which today is UTF-8.
      const NameCharset charset = osId == 'U' ? ReaderFrame::Utf8Name(fullName) : NameCharset::kCodePage;
      // At levels 0 and 1 the stored compressed size covers the extended
      // headers as well. Both lie beyond the header start, as no size here
      // is negative and the extended headers end within the header.
      nextPos = level >= 2 ? dataPos + packed : headerPos + h[kHdrSize] + 2 + storedPacked;
      // Data that the end of the file cuts: the member is listed with its
      // header's sizes, as lha and lhasa list it, and the archive is cut.
      const MemberData data = nextPos > fileSize ? MemberData::kCut : MemberData::kHere;
      // Level 0 and 1 names are taken as stored; the parts from extended
      // headers have been through MemberName already.
      if (f.LooksInside()) {
        // -lh0-, -lz4- and -pm0- store members as they are.
        const u8* m = h + kHdrMethod;
        const bool stored = m[0] == '-' && m[4] == '-' &&
                            ((m[1] == 'l' && ((m[2] == 'h' && m[3] == '0') || (m[2] == 'z' && m[3] == '4'))) ||
                             (m[1] == 'p' && m[2] == 'm' && m[3] == '0'));
        if (stored && orig == packed) f.MemberBytes(nextPos - packed, packed, MemberCodec::kStored);
        else f.MemberUnreached(Unreached::kMethod);
      }
      f.AddEntry(orig, packed, time, crc, h[kHdrAttr], fullName, HostOs::kUnknown, NameForm::kAsStored, charset,
                 data);
      if (data == MemberData::kCut) {
        f.Truncated();
        nextPos = fileSize;
      }
    }
    // The member's extended headers ran past the end of the header: nothing
    // after them can be found.
    if (chain != Chain::kWhole) nextPos = fileSize;
    f.SeekTo(nextPos);
    if (f.AtEnd()) break;
  }

  if (maxLevel > 3) {
    f.Damaged(DamageReason::kNotAHeader, -1);
    maxLevel = 0;
  }
  if (archive.formatId == FormatId::kPmarc) {
    // The -pm methods are PMarc's own; its CP/M archives often carry no
    // dates, which makes them no AR archives.
    f.SetArchiver();
  } else if (!sawDate) {
    if (archive.formatId == FormatId::kLhaAt3)
      f.SetArchiver("SAR", 54);
    else
      f.SetArchiver("AR", 17);
  } else if (archive.formatId == FormatId::kLarc) {
    f.SetArchiver();
  } else {
    const char* d = maxMethodChar <= '1' ? "1" : maxMethodChar <= '5' ? "2" : "3";
    // Levels 2 and 3, with their Unix times, are written by Unix archivers.
    f.SetArchiver(std::string(maxLevel >= 2 ? "Unix LHA v" : "LHA v") + d);
  }
}

}  // namespace arv
