// ZIP: the local headers are walked from the start of the archive to
// collect the members, then the central directory that follows them adds
// each member's host system and attributes. Where the walk meets bytes that
// are no header, the central directory found through the end record names
// the members after them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

// Bytes that no UTF-8 name can be made of alone.
bool IsAscii(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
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
        packed = cpacked;
        orig = corig;
        crc = Le32(h + kCenCrc);
        return true;
      }
    }
    cursor_ = -1;
    return false;
  }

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
  std::int64_t cursor_ = -1;
  std::string name_, extra_;  // of the central header being read
  std::int64_t end_ = 0;
};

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
    u8 h[kLocSize];
    std::int64_t headerPos = f.FilePosition();
    const std::size_t got = f.ReadBlock(h, kLocSize);
    if (std::memcmp(h, "PK\x03\x04", 4) != 0) break;
    // A header the file ends inside (its name and extra field with it) is
    // no member.
    if (got < kLocSize || !f.Need(std::int64_t{Le16(h + kLocNameLen)} + Le16(h + kLocExtraLen))) {
      f.Damaged(DamageReason::kTruncated, headerPos);
      nextPos = headerPos;
      break;
    }
    // The high byte of "version needed" is no part of the version (some
    // zippers put their host system there).
    maxVersion = std::max(maxVersion, h[kLocVersion]);
    u16 flags = Le16(h + kLocFlags);
    u16 attr = (flags & kFlagEncrypted) ? atEncrypted : 0;
    ReadName(f, Le16(h + kLocNameLen), stored);
    const u16 extraLen = Le16(h + kLocExtraLen);
    const std::int64_t extraPos = f.FilePosition();
    ReadExtra(f, extraLen, extra);
    if (extraLen != 0) {
      f.SeekTo(extraPos);
      if (f.ReadWord() == 7) f.Mark(Status::kAuthenticity);  // authenticity verification
    }
    f.SeekTo(extraPos + extraLen);
    const ExtraFields fields64 = ReadExtraFields(extra, stored);
    NameCharset charset;
    const std::string_view name = ShownName(stored, fields64, flags, charset);
    // Sizes are unsigned 32-bit fields, or 64-bit ones in the Zip64 field.
    i64 packed = Le32(h + kLocPacked), orig = Le32(h + kLocOrig);
    i64* fields[] = {&orig, &packed};
    ApplyZip64(fields64, fields, 2);
    const bool zip64 = fields64.HasZip64();
    i32 crc = Le32(h + kLocCrc);
    bool descriptor = false;
    if (flags & kFlagDescriptor) {
      std::int64_t dataPos = f.FilePosition();
      descriptor = deferred.Find(headerPos, std::string(stored.c_str()), packed, orig, crc);
      f.SeekTo(dataPos);
    }
    // Data beyond the end of the file goes on in the next piece of a split
    // set; in a single file the end cuts it: the member is listed with its
    // header's sizes, as 7-Zip lists it, and the archive is truncated.
    MemberData data = f.DataAt(f.FilePosition(), packed);
    const bool goesOn = spanned && data == MemberData::kCut;
    if (goesOn) {
      attr |= atContinued;
      data = MemberData::kOtherVolume;
    }
    if (f.LooksInside()) {
      const u16 method = Le16(h + kLocMethod);
      if (method == kMethodStored && packed == orig) f.MemberBytes(f.FilePosition(), packed, MemberCodec::kStored);
      else if (method == kMethodDeflated) f.MemberBytes(f.FilePosition(), packed, MemberCodec::kDeflate);
      else f.MemberUnreached(Unreached::kMethod);
    }
    f.AddEntry(orig, packed, fields64.Time(Le32(h + kLocTime)), crc, attr, name, HostOs::kUnknown,
               NameForm::kMemberName, charset, data);
    if (data == MemberData::kCut) f.Truncated();
    nextPos = f.FilePosition() + packed;
    if (descriptor && !f.IsDamaged()) {
      f.SeekTo(nextPos);
      u8 sig[4];
      f.ReadBlock(sig, 4);
      // With a Zip64 field the descriptor's sizes are 8 bytes each.
      const bool signature = std::memcmp(sig, "PK\x07\x08", 4) == 0;
      nextPos += (signature ? 4 : 0) + (zip64 ? 20 : 12);
      f.SeekTo(nextPos);
    } else if (packed > 0) {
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
    const auto addFromCentral = [&](const u8* h, std::string_view name, u16 flags, NameCharset charset,
                                    const ExtraFields& x) {
      i64 corig = Le32(h + kCenOrig), cpacked = Le32(h + kCenPacked);
      i64 offset = Le32(h + kCenLocalOffset);
      i64* fields[] = {&corig, &cpacked, &offset};
      ApplyZip64(x, fields, 3);
      if (!split && offset + archive.dataOffset < stopPos) return;
      const u16 attr = (flags & kFlagEncrypted) ? atEncrypted : 0;
      maxVersion = std::max(maxVersion, h[kCenVersion]);
      if (h[kCenHost] == kHostUnix && charset == NameCharset::kCodePage) charset = ReaderFrame::Utf8Name(name);
      if (h[kCenHost] == kHostUnix) f.SetUnixMode(Le32(h + kCenExternal) >> 16);
      f.AddEntry(corig, cpacked, x.Time(Le32(h + kCenTime)), Le32(h + kCenCrc), CentralAttributes(f, h, attr), name,
                 MapHost(h[kCenHost]), NameForm::kMemberName, charset,
                 split ? MemberData::kOtherVolume : MemberData::kHere);
      recovered = true;
    };
    // Reads the central header at the position into h, stored and extra.
    u8 h[kCenSize];
    const auto readCentral = [&](std::int64_t at) {
      f.SeekTo(at);
      f.ReadBlock(h, kCenSize);
      if (std::memcmp(h, "PK\x01\x02", 4) != 0) return std::int64_t{-1};
      ReadName(f, Le16(h + kCenNameLen), stored);
      const std::int64_t after = f.FilePosition() + Le16(h + kCenExtraLen) + Le16(h + kCenCommentLen);
      ReadExtra(f, Le16(h + kCenExtraLen), extra);
      return after;
    };
    EntryIndex inOrder = 0;  // the central pass meets the members mostly in their local order
    // Whether every member comes from a Unix host, whose zippers write the
    // comment as the system's text: UTF-8 today.
    bool unixHosts = false, otherHosts = false;
    std::string mapped;  // the central header's name as a member name
    if (centralPos <= f.FileSize()) {
      for (std::int64_t at = centralPos; !f.IsDamaged();) {
        const std::int64_t after = readCentral(at);
        if (after < 0) break;
        split |= Le16(h + kCenDiskStart) != 0;
        (h[kCenHost] == kHostUnix ? unixHosts : otherHosts) = true;
        const u16 flags = Le16(h + kCenFlags);
        const ExtraFields x = ReadExtraFields(extra, stored);
        NameCharset charset;
        const std::string_view name = ShownName(stored, x, flags, charset);
        MemberNameInto(mapped, name);
        const EntryIndex i = archive.FindEntryInOrder(mapped, inOrder);
        if (i != 0) {
          CatalogEntry& e = archive.Entry(i);
          e.attr = CentralAttributes(f, h, e.attr);
          e.hostOs = MapHost(h[kCenHost]);
          if (h[kCenHost] == kHostUnix) e.mode = Le32(h + kCenExternal) >> 16;
          // A time field of the central header (the local header's copy,
          // or the only one) gives the time.
          if (x.hasFileTime || x.hasUnixTime) e.time = x.Time(0);
          // A Unix zipper stores the names as the file system has them,
          // which today is UTF-8.
          if (h[kCenHost] == kHostUnix && (!IsAscii(e.path) || !IsAscii(e.name)) && host::IsUtf8Name(e.path + e.name))
            e.utf8 = true;
        } else if (recover) {
          addFromCentral(h, name, flags, charset, x);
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
        if (readCentral(at) < 0) continue;
        const u16 flags = Le16(h + kCenFlags);
        const ExtraFields x = ReadExtraFields(extra, stored);
        NameCharset charset;
        const std::string_view name = ShownName(stored, x, flags, charset);
        addFromCentral(h, name, flags, charset, x);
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
    if (f.ViewComments()) {
      f.SeekTo(nextPos);
      const std::int64_t at = SignatureAt(f, nextPos, "PK\x05\x06") ? nextPos : f.FindString("PK\x05\x06");
      if (at == 0 && nextPos != 0) {
        f.Damaged(DamageReason::kTruncated);
      } else {
        f.SeekTo(at);
        u8 end[kEndSize];
        f.ReadBlock(end, kEndSize);
        u16 len = Le16(end + kEndCommentLen);
        for (u16 k = 0; k < len; ++k) f.AddComment(f.ReadByte());
        if (unixHosts && !otherHosts && host::IsUtf8Name(archive.comment.Text())) archive.comment.utf8 = true;
      }
    }
  }
  // An archive without members says no version.
  f.SetArchiver(maxVersion == 0 ? std::string("Zip")
                                : "Zip v" + std::to_string(maxVersion / 10) + "." + std::to_string(maxVersion % 10));
}

}  // namespace arv
