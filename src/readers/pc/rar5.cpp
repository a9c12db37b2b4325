// RAR 5 (the signature "Rar!" 0x1A 0x07 0x01 0x00): a chain of headers,
// each a CRC32, a variable-length header size and the header itself (type,
// flags, the optional extra-area and data sizes, the type's fields, the
// extra area), followed by its data area. Numbers are variable-length:
// seven bits a byte, low bits first, the high bit set in every byte but the
// last. File headers carry the members; service headers (comment, quick
// open, access lists, streams, recovery) carry none.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/cursor.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::string_view kSignature("Rar!\x1A\x07\x01\x00", 8);
constexpr int kSignatureSize = 8;
constexpr int kCrcSize = 4;
// The header size field takes at most 3 bytes: no header is over 2 MB.
constexpr std::uint64_t kMaxHeaderSize = 2 * 1024 * 1024;
constexpr int kMaxVintBytes = 10;

constexpr std::uint64_t kMainHeader = 1, kFileHeader = 2, kServiceHeader = 3, kEncryptionHeader = 4, kEndHeader = 5;

// Header flags.
constexpr std::uint64_t kHasExtra = 0x0001, kHasData = 0x0002, kSkipIfUnknown = 0x0004, kDataFromPrevious = 0x0008,
                        kDataInNext = 0x0010;
// Main header: archive flags.
constexpr std::uint64_t kArchiveVolume = 0x0001, kArchiveSolid = 0x0004, kArchiveLocked = 0x0010;
// File and service headers: file flags.
constexpr std::uint64_t kFileDirectory = 0x0001, kFileUnixTime = 0x0002, kFileCrc = 0x0004,
                        kFileSizeUnknown = 0x0008;
// End header.
constexpr std::uint64_t kEndNotLastVolume = 0x0001;

// Compression information of file headers: the method (0 stores) and the
// solid bit.
constexpr std::uint64_t kCompressionSolid = 0x0040;
constexpr int kCompressionMethodShift = 7;

// Extra records of file headers.
constexpr std::uint64_t kExtraEncryption = 0x01, kExtraTime = 0x03, kExtraVersion = 0x04, kExtraRedirection = 0x05;
// Time record flags: Unix seconds (else Windows FILETIME), which times
// follow, and nanoseconds after them.
constexpr std::uint64_t kTimeUnix = 0x0001, kTimeModified = 0x0002;

constexpr std::uint64_t kHostWindows = 0, kHostUnix = 1;

// A number: seven bits a byte, low bits first, the high bit set in every
// byte but the last, at most ten bytes.
std::uint64_t Vint(Cursor& c) {
  std::uint64_t v = 0;
  for (int i = 0; i < kMaxVintBytes; ++i) {
    const u8 b = c.Byte();
    if (c.Short()) return 0;
    v |= std::uint64_t{b & 0x7Fu} << (7 * i);
    if (!(b & 0x80)) return v;
  }
  c.MarkShort();  // no last byte in ten: no number
  return v;
}

// A size from a header as a 64-bit value, held below any sum of positions
// overflowing: a size that large lies beyond every file anyway.
std::int64_t Size64(std::uint64_t v) {
  return v > (std::uint64_t{1} << 62) ? std::int64_t{1} << 62 : static_cast<std::int64_t>(v);
}

// Unix seconds as a DOS packed local time, as other Unix times are shown.
i32 UnixTime(std::int64_t seconds) { return UnixToDos(ApplyZone(seconds)); }

u16 Attributes(std::uint64_t stored, std::uint64_t host, bool directory) {
  u16 attr = 0;
  if (host == kHostWindows) {
    // The DOS bits only: Windows adds bits (compressed, not indexed) that
    // would read as this program's own marks.
    attr = static_cast<u16>(stored & 0x3F);
  } else if (host == kHostUnix) {
    attr = UnixModeAttributes(static_cast<u32>(stored));
    if ((stored & 0170000) == 0040000) attr |= atDirectory;
  }
  if (directory) attr |= atDirectory;
  return attr;
}

HostOs MapHost(std::uint64_t host) {
  // The Host-OS column has no Windows: Windows archivers store the DOS
  // attributes, so their members are shown as DOS members.
  if (host == kHostWindows) return HostOs::kDos;
  return host == kHostUnix ? HostOs::kUnix : HostOs::kUnknown;
}

// What the extra area of a file header adds: the encryption record, the
// modification time of the time record (which replaces the Unix time of
// the header's own field), the file version, and the redirection record
// of a link, which stores no data of its own.
struct Extra {
  bool encrypted = false;
  bool hasTime = false;
  bool link = false;
  i32 time = -1;
  std::uint64_t version = 0;
};

void DecodeTime(Cursor& rec, Extra& e) {
  const std::uint64_t flags = Vint(rec);
  if (!(flags & kTimeModified)) return;
  const std::uint64_t t = rec.LeN(flags & kTimeUnix ? 4 : 8);
  if (rec.Short()) return;
  e.hasTime = true;
  e.time = flags & kTimeUnix ? UnixTime(static_cast<std::int64_t>(t)) : FileTimeToDos(t);
}

void DecodeVersion(Cursor& rec, Extra& e) {
  Vint(rec);  // flags: none defined
  const std::uint64_t version = Vint(rec);
  if (!rec.Short()) e.version = version;
}

const SubRecord<std::uint64_t, Extra> kExtraRecords[] = {
    {kExtraEncryption, 0, [](Cursor&, Extra& e) { e.encrypted = true; }},
    {kExtraTime, 0, DecodeTime},
    {kExtraVersion, 0, DecodeVersion},
    {kExtraRedirection, 0, [](Cursor&, Extra& e) { e.link = true; }},
};

// The extra area: records of a size, a type and the type's data.
Extra ReadExtra(const u8* p, std::size_t n) {
  Extra e;
  Cursor area(p, n);
  while (!area.AtEnd()) {
    const std::uint64_t size = Vint(area);
    if (area.Short() || size == 0 || size > area.Left()) break;
    Cursor rec = area.Sub(size);
    const std::uint64_t type = Vint(rec);
    DecodeSubRecord(kExtraRecords, type, rec, e);
  }
  return e;
}

// Algorithm 0 is that of RAR 5.0, 1 that of RAR 7.0.
std::string ArchiverText(int algorithm, std::uint64_t archiveFlags) {
  std::string text = algorithm == 1 ? "RAR v7.0" : "RAR v5.0";
  if (archiveFlags & kArchiveLocked) text += " Locked";
  if (archiveFlags & kArchiveSolid) text += " Solid";
  return text;
}

}  // namespace

bool IsRar5Archive(const Probe& p, host::File&, std::int64_t&) { return p.At(0, kSignature); }
// Where a self-extractor's module is searched: the signature counts only
// where a main header (or the encryption header of an archive with
// encrypted headers) follows it, after its CRC and a header size of one
// to three bytes.
bool IsRar5SignatureAndMain(const u8* b) {
  if (std::memcmp(b, kSignature.data(), kSignature.size()) != 0) return false;
  std::size_t j = kSignatureSize + kCrcSize;
  while (j < kSignatureSize + kCrcSize + 2 && (b[j] & 0x80)) ++j;
  return b[j + 1] == kMainHeader || b[j + 1] == kEncryptionHeader;
}

void ReadRar5(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.Mark(Status::kCrc32);
  std::int64_t pos = std::int64_t{archive.dataOffset} + kSignatureSize;
  std::uint64_t archiveFlags = 0;
  int algorithm = 0;
  std::vector<u8> buf;
  // RAR 5 ends every archive (and every volume) with an end header.
  bool ended = false;

  while (!f.AtEnd()) {
    f.SeekTo(pos + kCrcSize);
    // The header size, read byte by byte from the file: at most 3 bytes.
    std::uint64_t headerSize = 0;
    int sizeBytes = 0;
    for (;;) {
      const u8 b = f.ReadByte();
      headerSize |= std::uint64_t{b & 0x7Fu} << (7 * sizeBytes);
      ++sizeBytes;
      if (!(b & 0x80) || sizeBytes == 3) break;
    }
    // Transfer programs padded files to whole blocks: padding where a
    // header should be is no damage, anything else that is no header is.
    auto noHeader = [&](DamageReason reason) {
      f.SeekTo(pos);
      if (!f.OnlyPaddingFollows()) f.Damaged(reason, pos);
      else if (pos < f.FileSize()) ended = true;  // padded as a whole file: not cut
    };
    const std::int64_t headerStart = pos + kCrcSize + sizeBytes;
    // A header the file ends inside (its size field with it) is cut short.
    if (headerStart > f.FileSize() || headerStart + static_cast<std::int64_t>(headerSize) > f.FileSize()) {
      noHeader(DamageReason::kTruncated);
      break;
    }
    if (headerSize == 0 || headerSize > kMaxHeaderSize) {
      noHeader(DamageReason::kNotAHeader);
      break;
    }
    buf.resize(static_cast<std::size_t>(headerSize));
    f.ReadBlock(buf.data(), buf.size());
    Cursor h(buf.data(), buf.size());
    const std::uint64_t type = Vint(h);
    const std::uint64_t flags = Vint(h);
    const std::uint64_t extraSize = flags & kHasExtra ? Vint(h) : 0;
    const std::int64_t dataSize = flags & kHasData ? Size64(Vint(h)) : 0;
    if (h.Short() || type < kMainHeader || extraSize > h.Size() - h.Offset() ||
        (type > kEndHeader && !(flags & kSkipIfUnknown))) {
      noHeader(DamageReason::kNotAHeader);
      break;
    }
    const std::size_t extraStart = h.Size() - static_cast<std::size_t>(extraSize);

    if (type > kEndHeader) {
      // A header of a later version that readers may pass over: its own
      // sizes say where the next one starts.
    } else if (type == kMainHeader) {
      archiveFlags = Vint(h);
      if (archiveFlags & kArchiveVolume) f.Mark(Status::kMultiVolume);
    } else if (type == kEncryptionHeader) {
      // Every header after this one is encrypted: no member can be named.
      f.Mark(Status::kPassworded);
      ended = true;
      break;
    } else if (type == kEndHeader) {
      if (Vint(h) & kEndNotLastVolume) f.Mark(Status::kMultiVolume);
      ended = true;
      break;
    } else {
      const std::uint64_t fileFlags = Vint(h);
      const std::uint64_t unpacked = Vint(h);
      const std::uint64_t attributes = Vint(h);
      const std::uint64_t unixTime = fileFlags & kFileUnixTime ? h.LeN(4) : 0;
      const std::uint64_t crc = fileFlags & kFileCrc ? h.LeN(4) : 0;
      const std::uint64_t compression = Vint(h);
      const std::uint64_t host = Vint(h);
      std::string name(h.Text(Vint(h)));
      if (h.Short() || h.Offset() > extraStart) {
        f.Damaged(DamageReason::kOutOfRange, pos);
        break;
      }
      const Extra extra = ReadExtra(buf.data() + extraStart, static_cast<std::size_t>(extraSize));
      const bool storedData = ((compression >> kCompressionMethodShift) & 7) == 0;
      // Data that the end of the file cuts: a member is listed with its
      // header's sizes, as lsar lists it, and the archive is cut.
      const std::int64_t dataPos = headerStart + static_cast<std::int64_t>(headerSize);
      const MemberData data = f.DataAt(dataPos, dataSize);

      if (type == kServiceHeader) {
        // The archive comment, UTF-8 text, shown when stored.
        if (name == "CMT" && f.ViewComments() && storedData && !extra.encrypted) {
          f.SeekTo(headerStart + static_cast<std::int64_t>(headerSize));
          const std::int64_t n = std::min<std::int64_t>(dataSize, TextBuffer::kCapacity);
          for (std::int64_t i = 0; i < n; ++i) f.AddComment(f.ReadByte());
        }
      } else {
        const bool directory = fileFlags & kFileDirectory;
        u16 attr = Attributes(attributes, host, directory);
        if (extra.encrypted) attr |= atEncrypted;
        if (flags & (kDataFromPrevious | kDataInNext)) {
          attr |= atContinued;
          f.Mark(Status::kMultiVolume);
        }
        i32 time = -1;
        if (extra.hasTime) time = extra.time;
        else if (fileFlags & kFileUnixTime) time = UnixTime(static_cast<std::int64_t>(unixTime));
        const int version = static_cast<int>(compression & 0x3F);
        if (!directory && version > algorithm) algorithm = version;
        // CRC32 of the unpacked data; none for directories and most
        // encrypted members.
        const i32 check = fileFlags & kFileCrc ? static_cast<i32>(crc) : -1;
        // A kept older version of a file is named as RAR names it: the
        // version number after ";".
        if (extra.version != 0) {
          name.push_back(';');
          name.append(std::to_string(extra.version));
        }
        // Names are UTF-8, with "/" between directories. A link's size is
        // that of what it points to; it stores no data.
        if (host == kHostUnix) f.SetUnixMode(static_cast<u32>(attributes));
        // -mr reaches a stored member as it lies, but not one of a solid
        // archive: its data belongs to the one stream that the members of
        // a solid archive share, which is read only from its start.
        if (flags & (kDataFromPrevious | kDataInNext)) f.MemberUnreached(Unreached::kOtherVolume);
        else if (storedData && !((archiveFlags & kArchiveSolid) || (compression & kCompressionSolid)) &&
                 ((fileFlags & kFileSizeUnknown) || Size64(unpacked) == dataSize))
          f.MemberBytes(dataPos, dataSize, MemberCodec::kStored);
        else f.MemberUnreached(Unreached::kMethod);
        f.AddEntry(fileFlags & kFileSizeUnknown ? 0 : Size64(unpacked), dataSize, time, check, attr, name,
                   MapHost(host), NameForm::kMemberName, NameCharset::kUtf8,
                   extra.link && data == MemberData::kHere ? MemberData::kNone : data);
        if (f.IsDamaged()) break;
      }
      if (data == MemberData::kCut) {
        f.Truncated();
        break;
      }
    }
    // The CRC and the size field come before the header: the walk moves on.
    pos = headerStart + static_cast<std::int64_t>(headerSize) + dataSize;
  }
  if (!ended) f.Truncated();
  f.SetArchiver(ArchiverText(algorithm, archiveFlags));
}

}  // namespace arv
