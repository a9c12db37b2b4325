// RAR 1.5 to 4 (the marker block "Rar!" 0x1A 0x07 0x00): a chain of blocks
// after the marker, each with a 7-byte base header (CRC, type, flags, size)
// and, with flag 0x8000, a 32-bit count of the data that follows the
// header. The main header comes first; file headers carry the members,
// service headers (RAR 3: comment, recovery record, access lists, streams)
// and the old subblocks carry no member; the end block closes the archive.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "host/codepage.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Base header, common to every block.
constexpr int kHeadType = 2, kHeadFlags = 3, kHeadSize = 5, kBaseSize = 7;
constexpr int kAddSize = 7;  // with kLongBlock: the data after the header
constexpr u16 kLongBlock = 0x8000;
constexpr std::string_view kMarker("Rar!\x1A\x07\x00", 7);
constexpr int kMarkerSize = 7;

constexpr u8 kMarkBlock = 0x72, kMainBlock = 0x73, kFileBlock = 0x74, kOldAuthBlock = 0x76, kOldAuthBlock2 = 0x79,
             kServiceBlock = 0x7A, kEndBlock = 0x7B;

// Main header flags.
constexpr u16 kMainVolume = 0x0001, kMainComment = 0x0002, kMainLocked = 0x0004, kMainSolid = 0x0008,
              kMainAuthenticity = 0x0020, kMainEncryptedHeaders = 0x0080;
// The old comment block inside the main header (flag kMainComment) starts
// after the main header's 13 bytes: its own base header, the unpacked
// size, the version, the method and the comment's CRC, then the text.
constexpr int kMainSize = 13, kCommentMethod = 10, kCommentSize = 13;
constexpr u8 kMethodStored = 0x30;

// File and service headers.
constexpr int kPacked = 7, kOrig = 11, kHost = 15, kCrc = 16, kTime = 20, kVersion = 24, kMethod = 25,
              kNameSize = 26, kAttr = 28, kFixedSize = 32, kHighPacked = 32, kHighOrig = 36, kHighSize = 8;
constexpr u16 kFileContinuedFrom = 0x0001, kFileContinuedIn = 0x0002, kFileEncrypted = 0x0004,
              kFileSolid = 0x0010, kFileDictionary = 0x00E0, kFileLarge = 0x0100, kFileUnicode = 0x0200;
// A dictionary field of all ones marks a directory.
constexpr u16 kFileDirectory = 0x00E0;
// The unpacked size of a member archived from a stream of unknown length,
// both halves 0x7FFFFFFF.
constexpr u32 kSizeUnknownHalf = 0x7FFFFFFF;

// 64 bits from two halves, held below any sum of positions overflowing:
// a size that large lies beyond every file anyway.
std::int64_t Wide(u32 low, u32 high) {
  const std::uint64_t v = (std::uint64_t{high} << 32) | low;
  return v > (std::uint64_t{1} << 62) ? std::int64_t{1} << 62 : static_cast<std::int64_t>(v);
}

// End block, written since RAR 3 (whose members need version 2.9).
constexpr u16 kEndNextVolume = 0x0001;
constexpr u8 kFirstVersionWithEnd = 29;

// Host systems: 0 MS-DOS, 1 OS/2, 2 Win32, 3 Unix, 4 Mac OS, 5 BeOS.
constexpr u8 kHostDos = 0, kHostOs2 = 1, kHostWin32 = 2, kHostUnix = 3, kHostMac = 4, kHostBeOs = 5;

HostOs MapHost(u8 host) {
  switch (host) {
    // The Host-OS column has no Windows: Win32 archivers store the DOS
    // attributes, so their members are shown as DOS members.
    case kHostDos:
    case kHostWin32: return HostOs::kDos;
    case kHostOs2: return HostOs::kOs2;
    case kHostUnix: return HostOs::kUnix;
    case kHostMac: return HostOs::kMac;
    default: return HostOs::kUnknown;
  }
}

u16 Attributes(u32 stored, u8 host, bool directory) {
  u16 attr = 0;
  if (host == kHostDos || host == kHostOs2 || host == kHostWin32) {
    // The DOS bits only: Windows adds bits (compressed, not indexed) that
    // would read as this program's own marks.
    attr = static_cast<u16>(stored & 0x3F);
  } else if (host == kHostUnix || host == kHostBeOs) {
    attr = UnixModeAttributes(stored);
    if ((stored & 0170000) == 0040000) attr |= atDirectory;
  }
  if (directory) attr |= atDirectory;
  return attr;
}

// UTF-16 code units to UTF-8, up to the first zero unit.
std::string Utf16ToUtf8(const std::vector<char16_t>& units) {
  std::string out;
  host::AppendUtf16(out, units.data(), std::find(units.begin(), units.end(), u'\0') - units.begin());
  return out;
}

// The Unicode form of a RAR 3 name: after the stored name and a zero byte,
// a high byte and then groups of four 2-bit codes, each code taking a unit
// as a low byte (0), a low byte under the high byte (1), a whole unit (2),
// or a run of units copied from the stored name, optionally shifted (3).
// Bytes beyond the field read as no more units.
std::string DecodeUnicodeName(const std::string& field, std::size_t zero) {
  const std::string plain = field.substr(0, zero);
  const u8* enc = reinterpret_cast<const u8*>(field.data()) + zero + 1;
  const std::size_t size = field.size() - zero - 1;
  // A name has at most as many units as the field has bytes.
  const std::size_t most = field.size();
  std::vector<char16_t> units;
  std::size_t pos = 0;
  if (size == 0) return std::string();
  const u8 high = enc[pos++];
  u8 flags = 0;
  int flagBits = 0;
  auto next = [&](bool& ok) -> u8 {
    if (pos >= size) {
      ok = false;
      return 0;
    }
    return enc[pos++];
  };
  bool ok = true;
  while (ok && pos < size && units.size() < most) {
    if (flagBits == 0) {
      flags = next(ok);
      flagBits = 8;
      if (!ok) break;
    }
    switch (flags >> 6) {
      case 0: {
        u8 lo = next(ok);
        if (ok) units.push_back(lo);
        break;
      }
      case 1: {
        u8 lo = next(ok);
        if (ok) units.push_back(static_cast<char16_t>(lo | (high << 8)));
        break;
      }
      case 2: {
        u8 lo = next(ok), hi = next(ok);
        if (ok) units.push_back(static_cast<char16_t>(lo | (hi << 8)));
        break;
      }
      default: {
        u8 length = next(ok);
        if (!ok) break;
        if (length & 0x80) {
          u8 correction = next(ok);
          if (!ok) break;
          for (int n = (length & 0x7F) + 2; n > 0 && units.size() < most; --n) {
            const std::size_t i = units.size();
            const u8 b = i < plain.size() ? static_cast<u8>(plain[i]) : 0;
            units.push_back(static_cast<char16_t>(static_cast<u8>(b + correction) | (high << 8)));
          }
        } else {
          for (int n = length + 2; n > 0 && units.size() < most; --n) {
            const std::size_t i = units.size();
            units.push_back(i < plain.size() ? static_cast<u8>(plain[i]) : 0);
          }
        }
        break;
      }
    }
    flags = static_cast<u8>(flags << 2);
    flagBits -= 2;
  }
  return Utf16ToUtf8(units);
}

// The name of a file header: bytes of the archiver's code page (UTF-8
// from Unix archivers, as their file systems have it), or with the Unicode
// flag the decoded Unicode form as UTF-8 (a field without a zero byte is
// UTF-8 already, as later RAR 3 versions write it).
std::string MemberNameOf(const std::string& field, u16 flags, u8 host, NameCharset& charset) {
  charset = host == kHostUnix ? ReaderFrame::Utf8Name(field) : NameCharset::kCodePage;
  if (!(flags & kFileUnicode)) return field;
  const std::size_t zero = field.find('\0');
  charset = NameCharset::kUtf8;
  if (zero == std::string::npos) return field;
  std::string name = DecodeUnicodeName(field, zero);
  if (!name.empty()) return name;
  charset = NameCharset::kCodePage;
  return field.substr(0, zero);
}

// The highest version needed, unpacked as the format writes it (29 is 2.9).
std::string ArchiverText(u8 version, u16 mainFlags) {
  std::string text = "RAR";
  if (version != 0) text += " v" + std::to_string(version / 10) + "." + std::to_string(version % 10);
  if (mainFlags & kMainLocked) text += " Locked";
  if (mainFlags & kMainSolid) text += " Solid";
  return text;
}

}  // namespace

// RAR 1.5 to 4: the marker block.
bool IsRar4Archive(const Probe& p, host::File&, std::int64_t&) { return p.At(0, kMarker); }
// Where a self-extractor's module is searched for the marker: it counts
// only where the main header's type follows it (the modules hold the
// marker's bytes themselves in places).
bool IsRar4MarkerAndMain(const u8* b) {
  return std::memcmp(b, kMarker.data(), kMarker.size()) == 0 && b[kMarkerSize + kHeadType] == kMainBlock;
}

void ReadRar4(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.Mark(Status::kCrc32);
  std::int64_t pos = std::int64_t{archive.dataOffset} + kMarkerSize;
  u16 mainFlags = 0;
  u8 version = 0;
  // RAR 3 and later end an archive with an end block; RAR 2 wrote none.
  bool endExpected = false, ended = false;

  while (!f.AtEnd()) {
    f.SeekTo(pos);
    u8 h[kFixedSize + kHighSize] = {};
    f.ReadBlock(h, kBaseSize);
    const u8 type = h[kHeadType];
    const u16 flags = Le16(h + kHeadFlags);
    const u16 headSize = Le16(h + kHeadSize);
    // Transfer programs padded files to whole blocks: padding where a
    // block should be is no damage, anything else that is no block (too
    // short, of a type RAR has not, or cut by the end of the file) is.
    if (headSize < kBaseSize || type < kMarkBlock || type > kEndBlock || pos + headSize > f.FileSize()) {
      f.SeekTo(pos);
      if (!f.OnlyPaddingFollows())
        f.Damaged(pos + std::max<int>(headSize, kBaseSize) > f.FileSize() ? DamageReason::kTruncated
                                                                          : DamageReason::kNotAHeader,
                  pos);
      else if (pos < f.FileSize())
        ended = true;  // padded as a whole file: not cut
      break;
    }
    // File and service headers always count their packed data there,
    // whatever the flag says.
    const bool fileOrService = type == kFileBlock || type == kServiceBlock;
    std::int64_t dataSize = 0;
    if ((flags & kLongBlock) || fileOrService) {
      f.ReadBlock(h + kBaseSize, 4);
      dataSize = Le32(h + kAddSize);
    }

    if (type == kMainBlock) {
      mainFlags = flags;
      if (flags & kMainVolume) f.Mark(Status::kMultiVolume);
      if (flags & kMainAuthenticity) f.Mark(Status::kAuthenticity);
      if (flags & kMainEncryptedHeaders) {
        // Every header after this one is encrypted: no member can be named.
        f.Mark(Status::kPassworded);
        ended = true;
        break;
      }
      if ((flags & kMainComment) && f.ViewComments() && headSize >= kMainSize + kCommentSize) {
        u8 c[kCommentSize];
        f.SeekTo(pos + kMainSize);
        f.ReadBlock(c, kCommentSize);
        const int commentSize = Le16(c + kHeadSize);
        const int end = std::min<int>(headSize - kMainSize, commentSize);
        // Only a stored comment can be shown; RAR 2 packs most of them.
        if (c[kHeadType] == 0x75 && c[kCommentMethod] == kMethodStored)
          for (int i = kCommentSize; i < end; ++i) f.AddComment(f.ReadByte());
      }
    } else if (fileOrService) {
      f.ReadBlock(h + kAddSize + 4, kFixedSize - kAddSize - 4);
      int fixed = kFixedSize;
      u32 highPacked = 0, highOrig = 0;
      if (flags & kFileLarge) {
        f.ReadBlock(h + kFixedSize, kHighSize);
        fixed += kHighSize;
        highPacked = Le32(h + kHighPacked);
        highOrig = Le32(h + kHighOrig);
      }
      dataSize = Wide(Le32(h + kPacked), highPacked);
      const u32 lowOrig = Le32(h + kOrig);
      const bool sizeUnknown = (flags & kFileLarge) && lowOrig == kSizeUnknownHalf && highOrig == kSizeUnknownHalf;
      const std::int64_t orig = sizeUnknown ? 0 : Wide(lowOrig, highOrig);
      const u16 nameSize = Le16(h + kNameSize);
      if (headSize < fixed + nameSize) {
        f.Damaged(DamageReason::kOutOfRange, pos);
        break;
      }
      std::string field(nameSize, '\0');
      f.ReadBlock(field.data(), field.size());

      const MemberData data = f.DataAt(pos + headSize, dataSize);
      if (type == kServiceBlock) {
        endExpected = true;
        // RAR 3 keeps its authenticity information in a service header.
        if (field == "AV") f.Mark(Status::kAuthenticity);
        // The archive comment of RAR 3, shown when stored.
        if (field == "CMT" && f.ViewComments() && h[kMethod] == kMethodStored && !(flags & kFileEncrypted)) {
          f.SeekTo(pos + headSize);
          const std::int64_t n = std::min<std::int64_t>(dataSize, TextBuffer::kCapacity);
          for (std::int64_t i = 0; i < n; ++i) f.AddComment(f.ReadByte());
        }
      } else {
        const u8 host = h[kHost];
        const bool directory = (flags & kFileDictionary) == kFileDirectory;
        u16 attr = Attributes(Le32(h + kAttr), host, directory);
        if (flags & kFileEncrypted) attr |= atEncrypted;
        if (flags & (kFileContinuedFrom | kFileContinuedIn)) {
          attr |= atContinued;
          f.Mark(Status::kMultiVolume);
        }
        if (h[kVersion] > version) version = h[kVersion];
        NameCharset charset;
        const std::string name = MemberNameOf(field, flags, host, charset);
        if (host == kHostUnix || host == kHostBeOs) f.SetUnixMode(Le32(h + kAttr));
        // -mr reaches a stored member as it lies, but not one of a solid
        // archive: its data belongs to the one stream that the members of
        // a solid archive share, which is read only from its start.
        if (flags & (kFileContinuedFrom | kFileContinuedIn)) f.MemberUnreached(Unreached::kOtherVolume);
        else if (h[kMethod] == kMethodStored && dataSize == orig && !((mainFlags & kMainSolid) || (flags & kFileSolid)))
          f.MemberBytes(pos + headSize, dataSize, MemberCodec::kStored);
        else f.MemberUnreached(Unreached::kMethod);
        // Data that the end of the file cuts: the member is listed with its
        // header's sizes, as lsar lists it, and the archive is cut.
        f.AddEntry(orig, dataSize, Le32(h + kTime), Le32(h + kCrc), attr, name, MapHost(host),
                   NameForm::kMemberName, charset, data);
        if (f.IsDamaged()) break;
      }
      if (data == MemberData::kCut) {
        f.Truncated();
        break;
      }
    } else if (type == kOldAuthBlock || type == kOldAuthBlock2) {
      f.Mark(Status::kAuthenticity);
    } else if (type == kEndBlock) {
      if (flags & kEndNextVolume) f.Mark(Status::kMultiVolume);
      ended = true;
      break;
    }
    // Every block is at least its base header long, so the walk moves on.
    pos += headSize + dataSize;
  }
  // The version RAR 3 needs (2.9), or a service block (which RAR 2 had
  // not), says the end block belongs there.
  if (version >= kFirstVersionWithEnd) endExpected = true;
  if (endExpected && !ended) f.Truncated();
  f.SetArchiver(ArchiverText(version, mainFlags));
}

}  // namespace arv
