// ACE: a chain of headers, each a 16-bit CRC, the size of the rest of the
// header, a type and flags; flag 0x0001 adds a 32-bit count of the data
// that follows the header. The main header ("**ACE**" at offset 7) gives
// the archive's flags, versions and host; file headers carry the members,
// each followed by its packed data; recovery records carry none.
#include <cstring>
#include <string>
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Every header: the CRC and size words come before what the size counts.
constexpr int kHeadSize = 2, kHeadType = 4, kHeadFlags = 5, kAddSize = 7, kPrefix = 4;
constexpr int kBaseSize = 7;  // through the flags
constexpr u16 kHasAddSize = 0x0001;
// Sizes of 64 bits (file headers of type 3).
constexpr u16 kWide = 0x0004;

constexpr u8 kMainHeader = 0, kFileHeader = 1, kWideFileHeader = 3;
// The main header's signature follows its base fields.
constexpr std::string_view kSignature = "**ACE**";
constexpr int kSignatureAt = 7;

// Main header.
constexpr int kVersionCreated = 15, kHost = 16, kMainFixed = 30;
constexpr u16 kMainVolume = 0x0800, kMainAuthenticity = 0x1000;

// File header, after the base fields: sizes (32 or 64 bits), DOS time,
// attributes, CRC32, method, quality, parameters, a reserved word, the
// name size and the name.
constexpr int kFileFixed = 4 + 4 + 4 + 4 + 4 + 4 + 2 + 2;  // with 32-bit sizes
constexpr u16 kFileContinuedFrom = 0x1000, kFileContinuedIn = 0x2000, kFileEncrypted = 0x4000;

// Host systems of the main header: 0 MS-DOS, 1 OS/2, 2 Win32, 3 Unix,
// 4 Mac OS, 5 Windows NT, 6 PRIMOS, 7 Apple GS, 8 Atari, 9 VAX VMS,
// 10 Amiga, 11 NeXT.
HostOs MapHost(u8 host) {
  using H = HostOs;
  // The Host-OS column has no Windows: Windows archivers store the DOS
  // attributes, so their members are shown as DOS members.
  static const H map[12] = {H::kDos, H::kOs2,     H::kDos,     H::kUnix, H::kMac,   H::kDos,
                            H::kPrimos, H::kAppleGs, H::kAtariSt, H::kVms, H::kAmiga, H::kNext};
  return host < 12 ? map[host] : H::kUnknown;
}

std::int64_t Field(const u8* p, bool wide) {
  if (!wide) return Le32(p);
  const std::uint64_t v = Le32(p) | (std::uint64_t{Le32(p + 4)} << 32);
  // Held below any sum of positions overflowing: a size that large lies
  // beyond every file anyway.
  return v > (std::uint64_t{1} << 62) ? std::int64_t{1} << 62 : static_cast<std::int64_t>(v);
}

}  // namespace

// The signature follows the main header's CRC, size, type and flags.
bool IsAceArchive(const Probe& p, host::File&, std::int64_t&) { return p.At(kSignatureAt, kSignature); }
// Where a self-extractor's module is searched, at the signature: it counts
// only where the main header's type stands before it.
bool IsAceSignatureAfterMain(const u8* signature) {
  return std::memcmp(signature, kSignature.data(), kSignature.size()) == 0 &&
         signature[kHeadType - kSignatureAt] == kMainHeader;
}

void ReadAce(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.Mark(Status::kCrc32);
  u8 m[kMainFixed] = {};
  f.SeekData(0);
  f.ReadBlock(m, kMainFixed);
  const u16 mainFlags = Le16(m + kHeadFlags);
  if (mainFlags & kMainVolume) f.Mark(Status::kMultiVolume);
  if (mainFlags & kMainAuthenticity) f.Mark(Status::kAuthenticity);
  const u8 host = m[kHost];
  // The archive comment is always stored compressed: it is not shown.

  std::int64_t pos = std::int64_t{archive.dataOffset} + kPrefix + Le16(m + kHeadSize);
  while (!f.AtEnd()) {
    f.SeekTo(pos);
    u8 h[kAddSize + 2 * 8 + kFileFixed] = {};
    f.ReadBlock(h, kBaseSize);
    const u16 headSize = Le16(h + kHeadSize);
    const u8 type = h[kHeadType];
    const u16 flags = Le16(h + kHeadFlags);
    // Transfer programs padded files to whole blocks: padding where a
    // header should be is no damage, anything else that is no header (too
    // short for its type and flags, or cut by the end of the file) is.
    if (headSize < kBaseSize - kPrefix || pos + kPrefix + headSize > f.FileSize()) {
      f.SeekTo(pos);
      if (!f.OnlyPaddingFollows())
        f.Damaged(pos + kPrefix + headSize > f.FileSize() ? DamageReason::kTruncated : DamageReason::kNotAHeader, pos);
      break;
    }
    const bool wide = flags & kWide;
    std::int64_t dataSize = 0;
    if (flags & kHasAddSize) {
      f.ReadBlock(h + kAddSize, wide ? 8 : 4);
      dataSize = Field(h + kAddSize, wide);
    }

    if (type == kFileHeader || type == kWideFileHeader) {
      // The packed size is the data count read above; the other fields
      // follow it.
      const int sizeBytes = wide ? 8 : 4;
      const int fixed = kBaseSize + 2 * sizeBytes + kFileFixed - 8;
      if (!(flags & kHasAddSize) || kPrefix + headSize < fixed) {
        f.Damaged(DamageReason::kNotAHeader, pos);
        break;
      }
      u8* p = h + kAddSize + sizeBytes;
      f.ReadBlock(p, static_cast<std::size_t>(fixed - kAddSize - sizeBytes));
      const std::int64_t orig = Field(p, wide);
      p += sizeBytes;
      const i32 time = Le32(p);
      const u32 stored = Le32(p + 4);
      const i32 crc = Le32(p + 8);
      const u16 nameSize = Le16(p + 18);
      if (kPrefix + headSize < fixed + nameSize) {
        f.Damaged(DamageReason::kOutOfRange, pos);
        break;
      }
      std::string name(nameSize, '\0');
      f.ReadBlock(name.data(), name.size());
      // The DOS bits only: Windows adds bits (compressed, not indexed)
      // that would read as this program's own marks.
      u16 attr = static_cast<u16>(stored & 0x3F);
      if (flags & kFileEncrypted) attr |= atEncrypted;
      if (flags & (kFileContinuedFrom | kFileContinuedIn)) {
        attr |= atContinued;
        f.Mark(Status::kMultiVolume);
      }
      f.AddEntry(orig, dataSize, time, crc, attr, name, MapHost(host));
      if (f.IsDamaged()) break;
    } else if (type == kMainHeader) {
      // A second main header is no part of this archive.
      break;
    }
    // The CRC and size words come before what the size counts: the walk
    // moves on.
    pos += kPrefix + headSize + dataSize;
  }
  const u8 v = m[kVersionCreated];
  f.SetArchiver("ACE v" + std::to_string(v / 10) + "." + std::to_string(v % 10));
}

}  // namespace arv
