// ZIP: the local headers are walked from the start of the archive to
// collect the members, then the central directory that follows them adds
// each member's host system and attributes. Where the walk meets bytes that
// are no header, the central directory found through the end record names
// the members after them. A listing written while the archive is read takes
// its rows from the central directory alone, where a first walk shows that
// they are the same (StreamZip).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "catalog/filter.h"
#include "common/datetime.h"
#include "common/text.h"
#include "host/codepage.h"
#include "readers/cursor.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Local file header, 30 bytes.
// The methods whose members -mr can examine.
constexpr u16 kMethodStored = 0, kMethodDeflated = 8;
constexpr int kLocVersion = 4, kLocFlags = 6, kLocMethod = 8, kLocTime = 10, kLocCrc = 14, kLocPacked = 18,
              kLocOrig = 22, kLocNameLen = 26, kLocExtraLen = 28, kLocSize = 30;
// Central directory header, 46 bytes.
constexpr int kCenHost = 5, kCenVersion = 6, kCenFlags = 8, kCenTime = 12, kCenCrc = 16, kCenPacked = 20, kCenOrig = 24,
              kCenNameLen = 28, kCenExtraLen = 30, kCenCommentLen = 32, kCenDiskStart = 34, kCenInternal = 36,
              kCenExternal = 38, kCenLocalOffset = 42, kCenSize = 46;
// End of central directory record, 22 bytes.
constexpr int kEndDirSize = 12, kEndDirOffset = 16, kEndCommentLen = 20, kEndSize = 22;

constexpr u16 kFlagEncrypted = 0x0001;
constexpr u16 kFlagDescriptor = 0x0008;  // sizes and CRC follow the data
constexpr u16 kFlagUtf8 = 0x0800;        // the name is UTF-8
constexpr u8 kHostUnix = 3;
constexpr u16 kExtraUnicodePath = 0x7075;
constexpr u16 kExtraZip64 = 0x0001;
// Times beside the DOS field: the extended timestamp (its flags' bit 0 says
// a modification time follows, Unix seconds) and the NTFS times (after 4
// reserved bytes, attributes of a tag and a size; tag 1 holds the
// modification, access and creation FILETIMEs).
constexpr u16 kExtraTimestamp = 0x5455, kExtraNtfs = 0x000A;
constexpr u8 kTimestampModified = 0x01;
constexpr u16 kNtfsTimes = 0x0001;
// A 32-bit field holding this says its value is in the Zip64 extra field.
constexpr u32 kInZip64 = 0xFFFFFFFFu;
// Zip64 end of central directory record and its locator.
constexpr int kLocatorSize = 20, kLocatorRecordPos = 8;
constexpr int kEnd64Fixed = 56, kEnd64Entries = 32, kEnd64DirSize = 40, kEnd64DirOffset = 48;
// End record fields beyond those above.
constexpr int kEndThisDisk = 4, kEndDirDisk = 6, kEndEntries = 10;

// The "version made by" host byte: 0 MS-DOS, 1 Amiga, 2 VMS, 3 Unix,
// 4 VM/CMS, 5 Atari ST, 6 OS/2, 7 Macintosh, 8 Z-System, 9 CP/M.
HostOs MapHost(u8 zipHost) {
  using H = HostOs;
  static const H map[10] = {H::kDos, H::kAmiga, H::kVms,   H::kUnix,    H::kVmCms,
                            H::kAtariSt, H::kOs2, H::kMac, H::kZSystem, H::kCpm};
  return zipHost < 10 ? map[zipHost] : H::kUnknown;
}

// The stored name, as much of it as a member name holds; the rest is
// skipped.
// Both read into the caller's string, whose storage serves every member.
void ReadName(ReaderFrame& f, u16 length, std::string& name) {
  const std::size_t keep = std::min<std::size_t>(length, kMaxMemberName);
  name.resize(keep);
  f.ReadBlock(name.data(), name.size());
  if (length > keep) f.SeekBy(length - static_cast<std::int64_t>(keep));
}

void ReadExtra(ReaderFrame& f, u16 length, std::string& extra) {
  extra.resize(length);
  f.ReadBlock(extra.data(), extra.size());
}

// What the extra fields of a header say: the first Zip64 field, the first
// Unicode path field that stands for the stored name, and the first
// modification time of each kind.
struct ExtraFields {
  const std::string* stored = nullptr;  // the header's stored name
  bool hasZip64 = false;
  std::string_view zip64;
  bool hasUnicodeName = false;
  std::string_view unicodeName;
  bool hasUnixTime = false, hasFileTime = false;
  u32 unixTime = 0;
  u64 fileTime = 0;

  // The member's time: the modification time of the extra fields, in
  // local time as unzip and 7-Zip show it (the NTFS one first, the finer),
  // else the DOS field, which the writer filled in its own zone.
  i32 Time(u32 dosField) const {
    if (hasFileTime) return FileTimeToDos(fileTime);
    if (hasUnixTime) return UnixToDos(ApplyZone(unixTime));
    return static_cast<i32>(dosField);
  }

  // The k-th 64-bit value of the Zip64 extended information field: it
  // holds, in this order, the original size, the compressed size and the
  // local header offset, each only where the header's own field says so.
  bool Zip64Value(int k, u64& value) const {
    const std::size_t at = 8 * static_cast<std::size_t>(k);
    if (!hasZip64 || at + 8 > zip64.size()) return false;
    value = Le64(reinterpret_cast<const u8*>(zip64.data()) + at);
    return true;
  }
  // A Zip64 field with a value: a data descriptor then has 8-byte sizes.
  bool HasZip64() const {
    u64 unused;
    return Zip64Value(0, unused);
  }
};

void DecodeZip64(Cursor& data, ExtraFields& x) {
  if (x.hasZip64) return;
  x.hasZip64 = true;
  x.zip64 = data.Text(data.Left());
}

// The Unicode path field: version 1, the CRC-32 of the stored name, then
// the name in UTF-8. It names the member only while its CRC matches the
// stored name: an archiver that renamed the member without knowing the
// field leaves a stale one behind.
void DecodeUnicodePath(Cursor& data, ExtraFields& x) {
  if (x.hasUnicodeName || data.Byte() != 1 || data.Le32() != Crc32(*x.stored)) return;
  x.hasUnicodeName = true;
  x.unicodeName = data.Text(data.Left());
}

// Unix seconds are read unsigned, as other Unix archivers' 32-bit times
// are: times after 2038 are dates too.
void DecodeTimestamp(Cursor& data, ExtraFields& x) {
  if (x.hasUnixTime || !(data.Byte() & kTimestampModified)) return;
  const u32 t = data.Le32();
  if (data.Short()) return;
  x.hasUnixTime = true;
  x.unixTime = t;
}

void DecodeNtfsTimes(Cursor& data, ExtraFields& x) {
  data.Skip(4);
  while (!x.hasFileTime && data.Left() >= 4) {
    const u16 tag = data.Le16(), size = data.Le16();
    Cursor attribute = data.Sub(size);
    if (data.Short()) return;
    if (tag != kNtfsTimes) continue;
    const u64 modified = attribute.Le64();
    // A time of 0 is none.
    if (!attribute.Short() && modified != 0) {
      x.hasFileTime = true;
      x.fileTime = modified;
    }
    return;
  }
}

const SubRecord<u16, ExtraFields> kExtraFields[] = {
    {kExtraZip64, 0, DecodeZip64},
    {kExtraUnicodePath, 5, DecodeUnicodePath},
    {kExtraTimestamp, 1, DecodeTimestamp},
    {kExtraNtfs, 4, DecodeNtfsTimes},
};

// The extra area: fields of an id, a data size and the data, up to the
// first that does not fit.
ExtraFields ReadExtraFields(const std::string& extra, const std::string& stored) {
  ExtraFields x;
  x.stored = &stored;
  Cursor c(extra);
  while (c.Left() >= 4) {
    const u16 id = c.Le16(), size = c.Le16();
    Cursor data = c.Sub(size);
    if (c.Short()) break;
    DecodeSubRecord(kExtraFields, id, data, x);
  }
  return x;
}

// The sizes (and local offset) of a header whose 32-bit fields hold
// 0xFFFFFFFF, from the Zip64 field; the others stay as the header has them.
// A value beyond the signed 64-bit range comes out negative and is
// rejected as damage.
void ApplyZip64(const ExtraFields& x, i64* fields[], int n) {
  int k = 0;
  for (int i = 0; i < n; ++i) {
    if (*fields[i] != kInZip64) continue;
    u64 v;
    if (x.Zip64Value(k++, v)) *fields[i] = static_cast<i64>(v);
  }
}

// The name a member is shown and found by, and its character set: the
// Unicode path where one stands for it, the stored name otherwise, UTF-8
// with the flag that says so.
std::string_view ShownName(const std::string& stored, const ExtraFields& x, u16 flags, NameCharset& charset) {
  if (x.hasUnicodeName) {
    charset = NameCharset::kUtf8;
    return x.unicodeName;
  }
  charset = (flags & kFlagUtf8) ? NameCharset::kUtf8 : NameCharset::kCodePage;
  return stored;
}

// Where the central directory lies, as the end record (at endPos) and, in
// front of it, a Zip64 end record found through its locator say. The Zip64
// record's values are taken whenever it is there, also where the end
// record holds real values of its own (writers to a pipe and bsdtar's
// zip64 option write both): the directory ends where the Zip64 record
// begins. The locator's offset may not count bytes in front of the
// archive: the record is then looked for just in front of the locator.
struct CentralPlace {
  std::int64_t start = 0, end = 0;  // the directory's bytes in the file
  std::int64_t storedOffset = 0;    // its offset as the record stores it
  u32 thisDisk = 0;                 // the piece of a split set the end record is on
  bool zip64 = false;
};

template <class ReadAt>
bool PlaceCentralDirectory(ReadAt read, std::int64_t endPos, const u8* end, CentralPlace& place) {
  place.thisDisk = Le16(end + kEndThisDisk);
  u8 loc[kLocatorSize] = {};
  if (endPos >= kLocatorSize && read(endPos - kLocatorSize, loc, kLocatorSize) == kLocatorSize &&
      std::memcmp(loc, "PK\x06\x07", 4) == 0) {
    const u64 stored = Le64(loc + kLocatorRecordPos);
    const std::int64_t before = endPos - kLocatorSize - kEnd64Fixed;
    for (const std::int64_t at : {stored <= static_cast<u64>(endPos) ? static_cast<std::int64_t>(stored) : -1, before}) {
      u8 rec[kEnd64Fixed] = {};
      if (at < 0 || at + kEnd64Fixed > endPos || read(at, rec, kEnd64Fixed) != kEnd64Fixed ||
          std::memcmp(rec, "PK\x06\x06", 4) != 0)
        continue;
      const u64 size64 = Le64(rec + kEnd64DirSize);
      if (size64 > static_cast<u64>(at)) return false;
      place.start = at - static_cast<std::int64_t>(size64);
      place.end = at;
      place.storedOffset = static_cast<std::int64_t>(std::min<u64>(Le64(rec + kEnd64DirOffset), INT64_MAX));
      place.thisDisk = Le32(rec + 16);
      place.zip64 = true;
      return true;
    }
  }
  const std::int64_t dirSize = Le32(end + kEndDirSize);
  if (dirSize > endPos) return false;
  place.start = endPos - dirSize;
  place.end = endPos;
  place.storedOffset = Le32(end + kEndDirOffset);
  return true;
}

// The central directory as the last end record of the file places it.
bool FindCentralDirectory(ReaderFrame& f, CentralPlace& place) {
  const std::int64_t size = f.FileSize();
  std::int64_t tail = size < 65557 ? size : 65557;
  std::vector<u8> buf(static_cast<std::size_t>(tail));
  f.SeekTo(size - tail);
  f.ReadBlock(buf.data(), buf.size());
  const auto read = [&f](std::int64_t pos, u8* dst, std::size_t n) {
    f.SeekTo(pos);
    return f.ReadBlock(dst, n);
  };
  for (std::int64_t i = tail - kEndSize; i >= 0; --i) {
    if (std::memcmp(&buf[static_cast<std::size_t>(i)], "PK\x05\x06", 4) != 0) continue;
    return PlaceCentralDirectory(read, size - tail + i, &buf[static_cast<std::size_t>(i)], place);
  }
  return false;
}

bool FindCentralDirectory(ReaderFrame& f, std::int64_t& start, std::int64_t& end) {
  CentralPlace place;
  if (!FindCentralDirectory(f, place)) return false;
  start = place.start;
  end = place.end;
  return true;
}

bool SignatureAt(ReaderFrame& f, std::int64_t pos, const char* sig) {
  u8 b[4];
  f.SeekTo(pos);
  f.ReadBlock(b, 4);
  return std::memcmp(b, sig, 4) == 0;
}

// What a central header adds to a member's attributes: the text and
// authenticity marks, and the DOS attributes or the Unix mode of its host.
u16 CentralAttributes(ReaderFrame& f, const u8* h, u16 attr) {
  u16 internal = Le16(h + kCenInternal);
  u32 external = Le32(h + kCenExternal);
  if (internal & 1) attr |= atText;
  if (internal & 2) {
    f.Mark(Status::kAuthenticity);
    attr |= atMark400;
  }
  u8 host = h[kCenHost];
  if (host == 0) {
    attr |= external & 0xFF;
  } else if (host == kHostUnix) {
    // The Unix mode in the high half, read as a tar mode is read.
    u32 mode = external >> 16;
    attr |= UnixModeAttributes(mode);
    if ((mode & 0170000) == 0040000) attr |= atDirectory;
  }
  return attr;
}

// Sizes and CRC of members whose local header defers them to a data
// descriptor (flags bit 3), taken from the central directory. A cursor
// moves forward through it, so each central header is read at most once.
class DeferredSizes {
 public:
  explicit DeferredSizes(ReaderFrame& f) : f_(f) {}

  // Fills the values for the local header at localPos named name.
  bool Find(std::int64_t localPos, const std::string& name, i64& packed, i64& orig, i32& crc) {
    if (!located_) Locate();
    while (cursor_ >= 0 && cursor_ + kCenSize <= end_) {
      u8 h[kCenSize];
      const std::int64_t at = cursor_;
      f_.SeekTo(cursor_);
      f_.ReadBlock(h, kCenSize);
      if (std::memcmp(h, "PK\x01\x02", 4) != 0) break;
      std::string& cname = name_;
      std::string& extra = extra_;
      ReadName(f_, Le16(h + kCenNameLen), cname);
      cursor_ = f_.FilePosition() + Le16(h + kCenExtraLen) + Le16(h + kCenCommentLen);
      ReadExtra(f_, Le16(h + kCenExtraLen), extra);
      i64 cpacked = Le32(h + kCenPacked), corig = Le32(h + kCenOrig);
      i64 offset = Le32(h + kCenLocalOffset);
      i64* fields[] = {&corig, &cpacked, &offset};
      ApplyZip64(ReadExtraFields(extra, cname), fields, 3);
      // Stubs in front of the archive may or may not be counted in the
      // stored offsets; the name settles it when neither matches.
      if (offset + f_.archive.dataOffset == localPos || offset == localPos || cname == name) {
        matched_ = at;
        packed = cpacked;
        orig = corig;
        crc = Le32(h + kCenCrc);
        return true;
      }
    }
    cursor_ = -1;
    return false;
  }
  // Where the central header that the last Find took lies.
  std::int64_t MatchedAt() const { return matched_; }

 private:
  void Locate() {
    located_ = true;
    std::int64_t start, end;
    if (FindCentralDirectory(f_, start, end)) {
      cursor_ = start;
      end_ = end;
    }
  }

  ReaderFrame& f_;
  bool located_ = false;
  std::int64_t cursor_ = -1, matched_ = -1;
  std::string name_, extra_;  // of the central header being read
  std::int64_t end_ = 0;
};


// A local header's member as the local pass takes it: its fields with the
// Zip64 sizes and the extra fields' time applied, and the name it is shown
// by (which lies in the caller's stored name or extra field).
struct LocalMember {
  std::int64_t at = 0;  // where the header starts
  u8 version = 0;
  u16 flags = 0, method = 0;
  i64 orig = 0, packed = 0;
  i32 crc = 0, time = 0;
  bool zip64 = false;  // a data descriptor then has 8-byte sizes
  NameCharset charset = NameCharset::kCodePage;
  std::string_view name;
};

enum class LocalRead { kNoHeader, kCut, kRead };

// The local header at the position, the file left at the member's data;
// kCut where the file ends inside it (its name and extra field with it).
LocalRead ReadLocalHeader(ReaderFrame& f, std::string& stored, std::string& extra, LocalMember& m) {
  m.at = f.FilePosition();
  u8 h[kLocSize];
  const std::size_t got = f.ReadBlock(h, kLocSize);
  if (std::memcmp(h, "PK\x03\x04", 4) != 0) return LocalRead::kNoHeader;
  if (got < kLocSize || !f.Need(std::int64_t{Le16(h + kLocNameLen)} + Le16(h + kLocExtraLen))) return LocalRead::kCut;
  // The high byte of "version needed" is no part of the version (some
  // zippers put their host system there).
  m.version = h[kLocVersion];
  m.flags = Le16(h + kLocFlags);
  m.method = Le16(h + kLocMethod);
  ReadName(f, Le16(h + kLocNameLen), stored);
  const u16 extraLen = Le16(h + kLocExtraLen);
  const std::int64_t extraPos = f.FilePosition();
  ReadExtra(f, extraLen, extra);
  if (extraLen != 0) {
    f.SeekTo(extraPos);
    if (f.ReadWord() == 7) f.Mark(Status::kAuthenticity);  // authenticity verification
  }
  f.SeekTo(extraPos + extraLen);
  const ExtraFields x = ReadExtraFields(extra, stored);
  m.name = ShownName(stored, x, m.flags, m.charset);
  // Sizes are unsigned 32-bit fields, or 64-bit ones in the Zip64 field.
  m.packed = Le32(h + kLocPacked);
  m.orig = Le32(h + kLocOrig);
  i64* fields[] = {&m.orig, &m.packed};
  ApplyZip64(x, fields, 2);
  m.zip64 = x.HasZip64();
  m.crc = static_cast<i32>(Le32(h + kLocCrc));
  m.time = x.Time(Le32(h + kLocTime));
  return LocalRead::kRead;
}

// Where the next local header lies after the data descriptor at pos.
std::int64_t AfterDescriptor(ReaderFrame& f, std::int64_t pos, bool zip64) {
  f.SeekTo(pos);
  u8 sig[4];
  f.ReadBlock(sig, 4);
  // With a Zip64 field the descriptor's sizes are 8 bytes each.
  const bool signature = std::memcmp(sig, "PK\x07\x08", 4) == 0;
  return pos + (signature ? 4 : 0) + (zip64 ? 20 : 12);
}

// The central header at at into h, stored and extra: the position after
// it, or -1 where there is none.
std::int64_t ReadCentralHeader(ReaderFrame& f, std::int64_t at, u8* h, std::string& stored, std::string& extra) {
  f.SeekTo(at);
  f.ReadBlock(h, kCenSize);
  if (std::memcmp(h, "PK\x01\x02", 4) != 0) return -1;
  ReadName(f, Le16(h + kCenNameLen), stored);
  const std::int64_t after = f.FilePosition() + Le16(h + kCenExtraLen) + Le16(h + kCenCommentLen);
  ReadExtra(f, Le16(h + kCenExtraLen), extra);
  return after;
}

// What a central header read into h (with its name and extra field) says
// of its member: the name as shown, the sizes and the local header's
// offset, with Zip64 values where the header defers to them. name may
// point into x: the fields are filled in place.
struct CentralFields {
  u16 flags = 0;
  ExtraFields x;
  NameCharset charset = NameCharset::kCodePage;
  std::string_view name;
  i64 orig = 0, packed = 0, offset = 0;
};

void DecodeCentral(const u8* h, const std::string& stored, const std::string& extra, CentralFields& c) {
  c.flags = Le16(h + kCenFlags);
  c.x = ReadExtraFields(extra, stored);
  c.name = ShownName(stored, c.x, c.flags, c.charset);
  c.orig = Le32(h + kCenOrig);
  c.packed = Le32(h + kCenPacked);
  c.offset = Le32(h + kCenLocalOffset);
  i64* fields[] = {&c.orig, &c.packed, &c.offset};
  ApplyZip64(c.x, fields, 3);
}

// Names of ASCII alone are no UTF-8 names (see IsUtf8Name).
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<u8>(c) >= 0x80) return false;
  return true;
}

// What a member's central header adds to the entry its local header made.
void ApplyCentral(ReaderFrame& f, CatalogEntry& e, const u8* h, const ExtraFields& x) {
  e.attr = CentralAttributes(f, h, e.attr);
  e.hostOs = MapHost(h[kCenHost]);
  if (h[kCenHost] == kHostUnix) e.mode = Le32(h + kCenExternal) >> 16;
  // A time field of the central header (the local header's copy, or the
  // only one) gives the time.
  if (x.hasFileTime || x.hasUnixTime) e.time = x.Time(0);
  // A Unix zipper stores the names as the file system has them, which
  // today is UTF-8.
  if (h[kCenHost] == kHostUnix && !e.utf8 && !(IsAscii(e.path) && IsAscii(e.name)) &&
      host::IsUtf8Name(e.path + e.name))
    e.utf8 = true;
}

// The archive comment after the end record at or after pos (with -vc),
// in UTF-8 where every member comes from a Unix host, whose zippers write
// it as the system's text. False where no end record follows.
bool ReadArchiveComment(ReaderFrame& f, std::int64_t pos, bool unixHostsOnly) {
  if (!f.ViewComments()) return true;
  f.SeekTo(pos);
  const std::int64_t at = SignatureAt(f, pos, "PK\x05\x06") ? pos : f.FindString("PK\x05\x06");
  if (at == 0 && pos != 0) {
    f.Damaged(DamageReason::kTruncated);
    return false;
  }
  f.SeekTo(at);
  u8 end[kEndSize];
  f.ReadBlock(end, kEndSize);
  const u16 len = Le16(end + kEndCommentLen);
  for (u16 k = 0; k < len; ++k) f.AddComment(f.ReadByte());
  if (unixHostsOnly && host::IsUtf8Name(f.archive.comment.Text())) f.archive.comment.utf8 = true;
  return true;
}

// An archive without members says no version.
std::string ArchiverText(u8 maxVersion) {
  return maxVersion == 0 ? std::string("Zip")
                         : "Zip v" + std::to_string(maxVersion / 10) + "." + std::to_string(maxVersion % 10);
}

// The stored way: the local headers are walked from the start of the
// archive to collect the members, then the central directory that follows
// them adds each member's host system and attributes.
void ReadStoredZip(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(0);
  // A split archive starts with the spanning marker (zip -s writes PK 7 8,
  // others PK 0 0) in front of its first header. Its first piece's last
  // member goes on in the next piece.
  bool spanned = false;
  {
    u8 marker[4];
    f.ReadBlock(marker, 4);
    spanned = std::memcmp(marker, "PK\x07\x08", 4) == 0 || std::memcmp(marker, "PK00", 4) == 0;
    if (!spanned) f.SeekData(0);
  }
  std::int64_t nextPos = f.FilePosition();
  // The central pass finds every member again by its name.
  f.KeepEveryEntry();
  f.Mark(Status::kCrc32);
  u8 maxVersion = 0;
  DeferredSizes deferred(f);
  std::string stored, extra;  // of the header being read

  // Local pass.
  for (;;) {
    LocalMember m;
    const LocalRead read = ReadLocalHeader(f, stored, extra, m);
    if (read == LocalRead::kNoHeader) break;
    if (read == LocalRead::kCut) {
      f.Damaged(DamageReason::kTruncated, m.at);
      nextPos = m.at;
      break;
    }
    maxVersion = std::max(maxVersion, m.version);
    u16 attr = (m.flags & kFlagEncrypted) ? atEncrypted : 0;
    bool descriptor = false;
    if (m.flags & kFlagDescriptor) {
      std::int64_t dataPos = f.FilePosition();
      descriptor = deferred.Find(m.at, std::string(stored.c_str()), m.packed, m.orig, m.crc);
      f.SeekTo(dataPos);
    }
    // Data beyond the end of the file goes on in the next piece of a split
    // set; in a single file the end cuts it: the member is listed with its
    // header's sizes, as 7-Zip lists it, and the archive is truncated.
    MemberData data = f.DataAt(f.FilePosition(), m.packed);
    const bool goesOn = spanned && data == MemberData::kCut;
    if (goesOn) {
      attr |= atContinued;
      data = MemberData::kOtherVolume;
    }
    if (f.LooksInside()) {
      if (m.method == kMethodStored && m.packed == m.orig) f.MemberBytes(f.FilePosition(), m.packed, MemberCodec::kStored);
      else if (m.method == kMethodDeflated) f.MemberBytes(f.FilePosition(), m.packed, MemberCodec::kDeflate);
      else f.MemberUnreached(Unreached::kMethod);
    }
    f.AddEntry(m.orig, m.packed, m.time, m.crc, attr, m.name, HostOs::kUnknown, NameForm::kMemberName, m.charset, data);
    if (data == MemberData::kCut) f.Truncated();
    nextPos = f.FilePosition() + m.packed;
    if (descriptor && !f.IsDamaged()) {
      nextPos = AfterDescriptor(f, nextPos, m.zip64);
      f.SeekTo(nextPos);
    } else if (m.packed > 0) {
      f.SeekTo(nextPos);
    }
    if (f.AtEnd() || f.IsDamaged()) break;
  }

  // An archive without members is its end record alone.
  const bool endRecordHere = SignatureAt(f, nextPos, "PK\x05\x06");
  if ((f.AtEnd() && !endRecordHere) || f.IsDamaged()) {
    CentralPlace place;
    if (spanned && !f.IsDamaged() && !FindCentralDirectory(f, place)) {
      // A piece of a split set before the one with the central directory.
      f.Mark(Status::kMultiVolume);
    } else {
      // Local headers up to the very end leave no room for a central
      // directory: the file ends where the next header would begin.
      f.Damaged(DamageReason::kTruncated, std::min(nextPos, f.FileSize()));
    }
  } else {
    // Central pass. Where the walk stopped on bytes that are neither a
    // central header nor the end record, the members after them are known
    // only to the central directory the end record places further on: they
    // are listed from their central headers, and the archive is damaged.
    // The last piece of a split set holds the central directory of members
    // whose local headers lie in the pieces before it: they are listed
    // from their central headers, and the set is noted.
    const std::int64_t stopPos = nextPos;
    std::int64_t centralPos = nextPos;
    bool recover = false, split = false;
    if (!SignatureAt(f, stopPos, "PK\x01\x02") && !endRecordHere) {
      CentralPlace place;
      if (FindCentralDirectory(f, place) && place.start > stopPos) {
        centralPos = place.start;
        recover = true;
        split = place.thisDisk != 0;
      }
    }
    bool recovered = false;
    // Central headers of no member found, while it is not known whether
    // the set is split: taken from their places once it is.
    std::vector<std::int64_t> orphans;
    const auto addFromCentral = [&](const u8* h, const CentralFields& c) {
      if (!split && c.offset + archive.dataOffset < stopPos) return;
      const u16 attr = (c.flags & kFlagEncrypted) ? atEncrypted : 0;
      maxVersion = std::max(maxVersion, h[kCenVersion]);
      NameCharset charset = c.charset;
      if (h[kCenHost] == kHostUnix && charset == NameCharset::kCodePage) charset = ReaderFrame::Utf8Name(c.name);
      if (h[kCenHost] == kHostUnix) f.SetUnixMode(Le32(h + kCenExternal) >> 16);
      f.AddEntry(c.orig, c.packed, c.x.Time(Le32(h + kCenTime)), Le32(h + kCenCrc), CentralAttributes(f, h, attr),
                 c.name, MapHost(h[kCenHost]), NameForm::kMemberName, charset,
                 split ? MemberData::kOtherVolume : MemberData::kHere);
      recovered = true;
    };
    u8 h[kCenSize];
    EntryIndex inOrder = 0;  // the central pass meets the members mostly in their local order
    bool unixHosts = false, otherHosts = false;
    std::string mapped;  // the central header's name as a member name
    CentralFields c;
    if (centralPos <= f.FileSize()) {
      for (std::int64_t at = centralPos; !f.IsDamaged();) {
        const std::int64_t after = ReadCentralHeader(f, at, h, stored, extra);
        if (after < 0) break;
        split |= Le16(h + kCenDiskStart) != 0;
        (h[kCenHost] == kHostUnix ? unixHosts : otherHosts) = true;
        DecodeCentral(h, stored, extra, c);
        MemberNameInto(mapped, c.name);
        const EntryIndex i = archive.FindEntryInOrder(mapped, inOrder);
        if (i != 0) {
          ApplyCentral(f, archive.Entry(i), h, c.x);
        } else if (recover) {
          addFromCentral(h, c);
        } else if (f.AtEnd()) {
          f.Damaged(DamageReason::kTruncated, at);
        } else {
          orphans.push_back(at);
        }
        at = nextPos = after;
      }
    }
    // The end record says which piece of a set this is.
    if (SignatureAt(f, nextPos, "PK\x05\x06")) {
      u8 end[kEndSize];
      f.SeekTo(nextPos);
      f.ReadBlock(end, kEndSize);
      split |= Le16(end + kEndThisDisk) != 0;
    }
    if (split) {
      for (const std::int64_t at : orphans) {
        if (ReadCentralHeader(f, at, h, stored, extra) < 0) continue;
        DecodeCentral(h, stored, extra, c);
        addFromCentral(h, c);
      }
      f.Mark(Status::kMultiVolume);
    } else if (recovered) {
      f.Damaged(DamageReason::kNotAHeader, stopPos);
    }
    // No end record after the central directory, nor anywhere in the
    // file's last bytes: the file ends before the archive does.
    if (!split && !SignatureAt(f, nextPos, "PK\x05\x06")) {
      CentralPlace place;
      if (!FindCentralDirectory(f, place)) f.Truncated();
    }
    // The archive comment follows the end record.
    ReadArchiveComment(f, nextPos, unixHosts && !otherHosts);
  }
  f.SetArchiver(ArchiverText(maxVersion));
}

// Streaming (a listing written as the archive is read, see EntrySink):
// the rows come from the central directory as it is read, each central
// header making the entry that the stored way makes of the member's local
// and central headers together. That holds where both agree on every
// member, in the same order, and the central pass of the stored way would
// pair each central header with the local header in the same place:
// LocalAndCentralAgree and NamesRepeat show it before the first row, and
// where they do not the archive is read the stored way.

// Local headers are read a block ahead of their central headers, so that
// each walk stays in its own part of the file.
constexpr std::size_t kWalkBlock = 1024, kWalkBlockBytes = std::size_t{256} << 10;

// What the first walk keeps of a local header until its central header.
struct PendingMember {
  std::string name;
  NameCharset charset = NameCharset::kCodePage;
  u16 flags = 0;
  i64 orig = 0, packed = 0;
  i32 crc = 0, time = 0;
  std::int64_t deferredAt = -1;  // the central header a data descriptor's sizes came from
};

// The key FindEntry finds a member by, as its entry holds the name: the
// path and name parts of MemberName's form (made here in key, whose room
// serves every name), a name without a "\" in the root; hashed. False
// where the entry cuts a part, and so would not be found by its whole name.
bool EntryKeyHash(std::string_view shown, std::string& key, u64& hash) {
  std::size_t n = std::min(shown.size(), kMaxMemberName);
  if (const void* nul = n != 0 ? std::memchr(shown.data(), 0, n) : nullptr)
    n = static_cast<std::size_t>(static_cast<const char*>(nul) - shown.data());
  // key[0] holds the root's "\" for a name without one.
  key.resize(n + 1);
  char* const out = key.data() + 1;
  std::size_t slash = std::string::npos;
  const std::array<char, 256>& map = MemberNameBytes();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = map[static_cast<u8>(shown[i])];
    slash = c == '\\' ? i : slash;
    out[i] = c;
  }
  const bool root = slash == std::string::npos && n != 0;
  if ((root ? n : n - (slash == std::string::npos ? 0 : slash + 1)) > kMaxName ||
      (slash != std::string::npos && slash + 1 > kMaxPath))
    return false;
  key[0] = '\\';
  const char* p = root ? key.data() : out;
  const std::size_t length = root ? n + 1 : n;
  // Eight bytes at a time, each multiplied in and folded.
  u64 h = 0x9E3779B97F4A7C15ull ^ length;
  for (std::size_t i = 0; i < length; i += 8) {
    u64 word = 0;
    std::memcpy(&word, p + i, std::min<std::size_t>(8, length - i));
    h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 32;
  hash = h;
  return true;
}

// Whether two members share a name, found in memory that does not grow
// with the members. A round takes the names whose hashes fall in its share:
// each sets a bit of a table, and a name whose bit is set already is a
// suspect; a second walk counts each suspect's hash, and one counted twice
// is a name twice (or two names of one hash, taken as one: the stored way
// is then read, which is never wrong).
class NameRound {
 public:
  static constexpr u64 kNamesPerRound = u64{1} << 21;
  NameRound(u32 round, u32 rounds, u64 names) : round_(round), rounds_(rounds) {
    std::size_t bits = std::size_t{1} << 16;
    while (bits < 8 * names && bits < kMaxBits) bits *= 2;
    table_.assign(bits / 64, 0);
  }
  bool Mine(u64 hash) const { return (hash >> 40) % rounds_ == round_; }
  // In the first walk: false where the suspects pass their room. Each
  // name's word of the table is asked for some names ahead of its look, as
  // the names come faster than memory answers.
  bool Add(u64 hash) {
    if (!Mine(hash)) return true;
#if defined(__GNUC__)
    __builtin_prefetch(&table_[Word(hash)]);
#endif
    ahead_[in_++ % kAhead] = hash;
    return in_ - out_ < kAhead || Look(ahead_[out_++ % kAhead]);
  }
  // After the first walk: the names still ahead looked at; false as Add.
  bool EndFirstWalk() {
    while (out_ < in_)
      if (!Look(ahead_[out_++ % kAhead])) return false;
    std::vector<u64>().swap(table_);
    std::sort(suspects_.begin(), suspects_.end());
    suspects_.erase(std::unique(suspects_.begin(), suspects_.end()), suspects_.end());
    seen_.assign(suspects_.size(), false);
    // A small table of the suspects passes over most names at one look.
    filter_.assign(kFilterBits / 64, 0);
    for (const u64 hash : suspects_) filter_[FilterBit(hash) / 64] |= u64{1} << (FilterBit(hash) % 64);
    return true;
  }
  bool HasSuspects() const { return !suspects_.empty(); }
  // In the second walk: false where a suspect's hash comes again.
  bool Count(u64 hash) {
    if (!(filter_[FilterBit(hash) / 64] & (u64{1} << (FilterBit(hash) % 64))) || !Mine(hash)) return true;
    const auto it = std::lower_bound(suspects_.begin(), suspects_.end(), hash);
    if (it == suspects_.end() || *it != hash) return true;
    const std::size_t k = static_cast<std::size_t>(it - suspects_.begin());
    if (seen_[k]) return false;
    seen_[k] = true;
    return true;
  }

 private:
  static constexpr std::size_t kMaxBits = std::size_t{1} << 25;
  static constexpr std::size_t kMaxSuspects = std::size_t{1} << 18;
  static constexpr std::size_t kFilterBits = std::size_t{1} << 18;
  static constexpr std::size_t kAhead = 16;
  static std::size_t FilterBit(u64 hash) { return static_cast<std::size_t>(hash >> 24) & (kFilterBits - 1); }
  std::size_t Word(u64 hash) const { return (hash >> 6) & (table_.size() - 1); }
  bool Look(u64 hash) {
    u64& word = table_[Word(hash)];
    const u64 bit = u64{1} << (hash & 63);
    if (!(word & bit)) {
      word |= bit;
      return true;
    }
    if (suspects_.size() == kMaxSuspects) return false;
    suspects_.push_back(hash);
    return true;
  }
  u32 round_, rounds_;
  u64 ahead_[kAhead] = {};
  std::size_t in_ = 0, out_ = 0;
  std::vector<u64> table_, filter_;
  std::vector<u64> suspects_;
  std::vector<bool> seen_;
};

// The key hashes of count central headers from start, each to take
// (false from it stops the walk: false).
template <class Take>
bool WalkCentralNames(ReaderFrame& f, std::int64_t start, u32 count, Take take) {
  std::string stored, extra, key;
  u8 h[kCenSize];
  std::int64_t at = start;
  for (u32 k = 0; k < count; ++k) {
    at = ReadCentralHeader(f, at, h, stored, extra);
    if (at < 0) return false;
    NameCharset charset;
    u64 hash = 0;
    if (!EntryKeyHash(ShownName(stored, ReadExtraFields(extra, stored), Le16(h + kCenFlags), charset), key, hash) ||
        !take(hash))
      return false;
  }
  return true;
}

constexpr u32 kMostNameRounds = 16;

// Whether two of the count central headers from start name one entry.
// first: a round over all names that the walk of LocalAndCentralAgree
// filled (null where there are more names than one round takes).
bool NamesRepeat(ReaderFrame& f, std::int64_t start, u32 count, NameRound* first) {
  const u32 rounds = static_cast<u32>((count + NameRound::kNamesPerRound - 1) / NameRound::kNamesPerRound);
  // Each round walks all names twice: beyond some rounds the stored way
  // is the quicker, whatever it holds.
  if (rounds > kMostNameRounds) return true;
  for (u32 r = 0; r < rounds; ++r) {
    std::unique_ptr<NameRound> own;
    NameRound* round = rounds == 1 ? first : nullptr;
    if (!round) {
      own = std::make_unique<NameRound>(r, rounds, count / rounds + 1);
      round = own.get();
      if (!WalkCentralNames(f, start, count, [round](u64 hash) { return round->Add(hash); })) return true;
    }
    if (!round->EndFirstWalk()) return true;
    if (!round->HasSuspects()) continue;
    if (!WalkCentralNames(f, start, count, [round](u64 hash) { return round->Count(hash); })) return true;
  }
  return false;
}

// What the first walk found of an archive whose headers agree.
struct ZipAgreement {
  u32 members = 0;
  u8 maxVersion = 0;
  bool unixHosts = false, otherHosts = false;
  std::int64_t centralEnd = 0;  // after the last central header
};

// Walks the local headers as the stored way's local pass does and, beside
// them, the central directory the end record places: true where every
// local header is whole, with its data in the file, the central headers
// follow the last one, one for each member in the same order, each giving
// the member what its local header gives it (name, sizes, check value,
// time, encryption), none on another disk. names takes the key of each.
bool LocalAndCentralAgree(ReaderFrame& f, const CentralPlace& place, NameRound* names, ZipAgreement& z) {
  DeferredSizes deferred(f);
  std::vector<PendingMember> block(kWalkBlock);
  std::string stored, extra, key;
  std::int64_t local = f.archive.dataOffset, central = place.start;
  for (bool more = true; more;) {
    std::size_t n = 0, bytes = 0;
    for (; n < kWalkBlock && bytes < kWalkBlockBytes; ++n) {
      f.SeekTo(local);
      LocalMember m;
      const LocalRead read = ReadLocalHeader(f, stored, extra, m);
      if (read == LocalRead::kNoHeader) {
        more = false;
        break;
      }
      if (read == LocalRead::kCut) return false;
      z.maxVersion = std::max(z.maxVersion, m.version);
      PendingMember& p = block[n];
      p.deferredAt = -1;
      if (m.flags & kFlagDescriptor) {
        const std::int64_t dataPos = f.FilePosition();
        if (!deferred.Find(m.at, std::string(stored.c_str()), m.packed, m.orig, m.crc)) return false;
        p.deferredAt = deferred.MatchedAt();
        f.SeekTo(dataPos);
      }
      // Sizes that AddEntry refuses, data that the end of the file cuts.
      if (m.orig < 0 || m.packed < 0 || (m.orig != 0 && m.packed == 0) || m.packed > f.FileSize() ||
          f.DataAt(f.FilePosition(), m.packed) != MemberData::kHere)
        return false;
      local = f.FilePosition() + m.packed;
      if (m.flags & kFlagDescriptor) local = AfterDescriptor(f, local, m.zip64);
      f.SeekTo(local);
      if (f.AtEnd() || f.IsDamaged()) return false;
      p.name.assign(m.name.data(), m.name.size());
      p.charset = m.charset;
      p.flags = m.flags;
      p.orig = m.orig;
      p.packed = m.packed;
      p.crc = m.crc;
      p.time = m.time;
      bytes += p.name.size();
    }
    CentralFields c;
    for (std::size_t k = 0; k < n; ++k) {
      u8 h[kCenSize];
      const std::int64_t after = ReadCentralHeader(f, central, h, stored, extra);
      if (after < 0 || f.AtEnd() || Le16(h + kCenDiskStart) != 0) return false;
      DecodeCentral(h, stored, extra, c);
      const PendingMember& p = block[k];
      // Without a time field the central header's DOS field stands for
      // the local header's time.
      const bool ownTime = c.x.hasFileTime || c.x.hasUnixTime;
      if (c.name != p.name || c.charset != p.charset || ((c.flags ^ p.flags) & kFlagEncrypted) != 0 ||
          c.orig != p.orig || c.packed != p.packed || static_cast<i32>(Le32(h + kCenCrc)) != p.crc ||
          (!ownTime && static_cast<i32>(Le32(h + kCenTime)) != p.time) ||
          (p.deferredAt >= 0 && p.deferredAt != central))
        return false;
      u64 hash = 0;
      if (!EntryKeyHash(c.name, key, hash) || (names && !names->Add(hash))) return false;
      (h[kCenHost] == kHostUnix ? z.unixHosts : z.otherHosts) = true;
      central = after;
      if (++z.members == UINT32_MAX) return false;
    }
    // A long Unicode name's room goes with its block.
    for (std::size_t k = 0; k < n; ++k)
      if (block[k].name.capacity() > kMaxMemberName) std::string().swap(block[k].name);
  }
  // The stored way's central pass starts where the local headers end and
  // reads central headers while they come.
  if (z.members == 0 || local != place.start || SignatureAt(f, central, "PK\x01\x02") || f.IsDamaged()) return false;
  z.centralEnd = central;
  return true;
}

// The rows of an archive whose headers agree, from its central directory.
void StreamCentralDirectory(ReaderFrame& f, std::int64_t start, u32 members) {
  f.KeepEveryEntry();
  f.HoldEntries();
  std::string stored, extra;
  u8 h[kCenSize];
  CentralFields c;
  std::int64_t at = start;
  for (u32 k = 0; k < members; ++k) {
    const std::int64_t header = at;
    at = ReadCentralHeader(f, at, h, stored, extra);
    // Only a file that changed since the first walk ends the headers early.
    if (at < 0) {
      f.Damaged(DamageReason::kNotAHeader, header);
      return;
    }
    DecodeCentral(h, stored, extra, c);
    f.AddEntry(c.orig, c.packed, c.x.Time(Le32(h + kCenTime)), static_cast<i32>(Le32(h + kCenCrc)),
               (c.flags & kFlagEncrypted) ? atEncrypted : 0, c.name, HostOs::kUnknown, NameForm::kMemberName, c.charset);
    if (CatalogEntry* e = f.HeldEntry()) ApplyCentral(f, *e, h, c.x);
    f.PassOnHeld();
  }
}

// The streamed reading; false where the archive must be read the stored
// way (the archive is then as it was).
bool StreamZip(ReaderFrame& f) {
  Archive& archive = f.archive;
  const StatusSet status = archive.status;
  f.Mark(Status::kCrc32);
  f.SeekData(0);
  u8 marker[4];
  f.ReadBlock(marker, 4);
  const bool spanned = std::memcmp(marker, "PK\x07\x08", 4) == 0 || std::memcmp(marker, "PK00", 4) == 0;
  CentralPlace place;
  ZipAgreement z;
  // One round of names takes them all where the directory cannot hold more.
  std::unique_ptr<NameRound> names;
  bool agree = !spanned && FindCentralDirectory(f, place) && place.thisDisk == 0;
  if (agree) {
    const u64 most = static_cast<u64>(place.end - place.start) / kCenSize;
    if (most < NameRound::kNamesPerRound) names = std::make_unique<NameRound>(0, 1, most);
    agree = LocalAndCentralAgree(f, place, names.get(), z) && !NamesRepeat(f, place.start, z.members, names.get());
  }
  names.reset();
  // The end record after the directory says which piece of a set this is.
  if (agree && SignatureAt(f, z.centralEnd, "PK\x05\x06")) {
    u8 end[kEndSize];
    f.SeekTo(z.centralEnd);
    f.ReadBlock(end, kEndSize);
    agree = Le16(end + kEndThisDisk) == 0;
  }
  agree = agree && ReadArchiveComment(f, z.centralEnd, z.unixHosts && !z.otherHosts) && !f.IsDamaged();
  if (!agree) {
    archive.status = status;
    archive.damage = Damage();
    archive.comment.Init();
    return false;
  }
  // The report before the first row names the archiver.
  f.SetArchiver(ArchiverText(z.maxVersion));
  StreamCentralDirectory(f, place.start, z.members);
  return true;
}

}  // namespace

// A local file header.
bool IsZipArchive(const Probe& p) { return p.At(0, "PK\x03\x04"); }

// The first piece of a split set (or a split archive that fits one
// piece): the spanning marker (zip -s writes PK 7 8, others PK 0 0) in
// front of the first local header.
bool IsSplitZipArchive(const Probe& p, host::File&, std::int64_t&) {
  return (p.At(0, "PK\x07\x08") || p.At(0, "PK00")) && p.At(4, "PK\x03\x04");
}

// An archive without members: the end record alone, its comment after it.
bool IsEmptyZipArchive(const Probe& p) {
  return p.got >= kEndSize && p.At(0, "PK\x05\x06") && Le16(p.bytes + kEndEntries) == 0 &&
         kEndSize + Le16(p.bytes + kEndCommentLen) == p.fileSize;
}
bool IsEmptyZipFile(const Probe& p, host::File&, std::int64_t&) { return IsEmptyZipArchive(p); }

// A ZIP archive behind something that is no stub ARV knows: unzipsfx or
// zip -A, an ELF self-extractor, a shell script, a "#!" line (Python
// zipapps). The end record in the file's last 65,557 bytes places the
// central directory; its first header leads back to the first local
// header, at its stored offset or that offset plus the bytes in front of
// the archive (when the offsets do not count them). That header is where
// the archive starts.
bool IsPrefixedZipArchive(const Probe& p, host::File& f, std::int64_t& dataOffset) {
  constexpr std::int64_t kTail = 65557;  // the end record and the longest comment
  constexpr std::int64_t kEnd = kEndSize;
  if (p.fileSize < kEnd + kCenSize) return false;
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
    if (std::memcmp(q - 2, "PK\x05\x06", 4) == 0 && i + kEnd + Le16(q - 2 + kEndCommentLen) <= tail) found = i;
    ++q;
  }
  if (found < 0) return false;
  // The record's fields are copied before the next read ends the view.
  u8 e[kEndSize];
  std::memcpy(e, buf + found, kEndSize);
  const std::int64_t endPos = p.fileSize - tail + found;
  const auto read = [&f](std::int64_t pos, u8* dst, std::size_t n) {
    f.Seek(pos);
    return f.Read(dst, n);
  };
  CentralPlace place;
  if (!PlaceCentralDirectory(read, endPos, e, place)) return false;
  const std::int64_t dirStart = place.start, dirOffset = place.storedOffset;
  u8 central[kCenSize];
  f.Seek(dirStart);
  if (f.Read(central, kCenSize) != kCenSize || std::memcmp(central, "PK\x01\x02", 4) != 0) return false;
  // The last piece of a split set holds the central directory; its members'
  // local headers lie in the pieces before it.
  if (place.thisDisk != 0) return true;
  const std::int64_t local = Le32(central + kCenLocalOffset);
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

void ReadZip(ReaderFrame& f) {
  Archive& archive = f.archive;
  EntrySink* const sink = archive.Sink();
  if (!sink) return ReadStoredZip(f);
  if (StreamZip(f)) return;
  // Read the stored way, the rows given after.
  archive.StreamTo(nullptr);
  ReadStoredZip(f);
  for (EntryIndex i = 1; i <= archive.count; ++i)
    if (Passes(f.settings.filter, archive.Entry(i))) sink->Take(archive.Entry(i));
  archive.StreamTo(sink);
}

}  // namespace arv
