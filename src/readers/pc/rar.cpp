// RAR in its first format (signature "RE~^"): a main header with the
// archive flags, then file headers without a signature of their own, each
// followed by its member's packed data, up to the end of the file.
#include <algorithm>
#include <string>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Main header: the size word and the flags byte follow the signature.
constexpr u8 kMainVolume = 0x01, kMainSolid = 0x08, kMainAuthenticity = 0x10;
// File header, 21 bytes; the name follows, then the member's data.
constexpr int kFilePacked = 0, kFileOrig = 4, kFileCrc = 8, kFileHeadSize = 10, kFileTime = 12, kFileAttr = 16,
              kFileFlags = 17, kFileNameLen = 19, kFileMethod = 20, kFileSize = 21;
constexpr u8 kMethodStored = 0;
constexpr u8 kFileContinued = 0x01 | 0x02;  // from the previous or into the next volume
constexpr u8 kFilePassword = 0x04;

}  // namespace

// The early RAR format.
bool IsRarArchive(const Probe& p) { return p.At(0, "RE~^"); }

void ReadRar(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(4);
  u16 mainSize = f.ReadWord();
  u8 mainFlags = f.ReadByte();
  if (mainFlags & kMainVolume) f.Mark(Status::kMultiVolume);
  if (mainFlags & kMainAuthenticity) f.Mark(Status::kAuthenticity);

  std::int64_t pos = std::int64_t{archive.dataOffset} + mainSize;
  f.SeekTo(pos);
  // An archive without members ends with its main header; the zeros read
  // beyond the end are no member.
  while (!f.AtEnd()) {
    u8 h[kFileSize];
    f.ReadBlock(h, kFileSize);
    // Padding to the end of the file (transfer programs padded files to
    // whole 128-byte blocks, with zeros or 0x1A) ends the archive.
    if (std::all_of(h, h + kFileSize, [](u8 b) { return b == 0 || b == 0x1A; })) {
      f.SeekTo(pos);
      if (f.OnlyPaddingFollows()) break;
      f.SeekTo(pos + kFileSize);
    }
    // A file header counts its own 21 bytes and the name: anything shorter
    // is no header.
    if (Le16(h + kFileHeadSize) < kFileSize + h[kFileNameLen]) {
      f.Damaged(DamageReason::kNotAHeader, pos);
      break;
    }
    std::string name(h[kFileNameLen], '\0');
    f.ReadBlock(name.data(), name.size());

    u16 attr = h[kFileAttr];
    u8 flags = h[kFileFlags];
    if (flags & kFileContinued) f.Mark(Status::kMultiVolume);
    if (flags & kFilePassword) attr |= atEncrypted;
    i32 packed = static_cast<i32>(Le32(h + kFilePacked));
    // -mr reaches a stored member as it lies, but not one of a solid
    // archive: its data belongs to the one stream that the members of a
    // solid archive share, which is read only from its start.
    if (flags & kFileContinued) f.MemberUnreached(Unreached::kOtherVolume);
    else if (h[kFileMethod] == kMethodStored && !(mainFlags & kMainSolid) &&
             Le32(h + kFilePacked) == Le32(h + kFileOrig))
      f.MemberBytes(pos + Le16(h + kFileHeadSize), Le32(h + kFilePacked), MemberCodec::kStored);
    else f.MemberUnreached(Unreached::kMethod);
    // The name is kept as stored, backslashes and all.
    f.AddEntry(Le32(h + kFileOrig), packed, Le32(h + kFileTime), Le16(h + kFileCrc), attr, name, HostOs::kUnknown,
               NameForm::kAsStored);

    // Nothing tests a header here, so only the sizes show a header that
    // leads nowhere: one that does not move past itself would be read
    // again and again.
    const std::int64_t step = std::int64_t{packed} + Le16(h + kFileHeadSize);
    if (step <= 0) {
      f.Damaged(DamageReason::kLoop, pos);
      break;
    }
    pos += step;
    f.SeekTo(pos);
    if (f.IsDamaged()) break;
  }
  f.SetArchiver();
}

}  // namespace arv
