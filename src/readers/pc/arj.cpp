// ARJ: the main header gives the archive's date, security envelope and
// comment; the file headers follow it to the end of the file. After the
// main header the reader stands on the second id byte (0xEA) of every
// header, so each file header is read as a block starting at header
// offset 1.
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Header offsets as the format counts them, from the 0x60 id byte.
constexpr int kId2 = 1, kBasicSize = 2, kFirstSize = 4, kMinVersion = 6, kHostOs = 7, kFlags = 8,
              kMethod = 9, kFileType = 10, kTime = 12, kPacked = 16, kOrig = 20, kCrc = 24, kMode = 30;
// Main header fields.
constexpr int kArchiveTime = 16, kSecurityLength = 30;
constexpr int kMainBlock = 34;  // the main header as read, from offset 0
constexpr int kFileBlock = 33;  // a file header as read, from offset 1
// The basic header starts after the id and its size word, and is followed
// by the header CRC (4 bytes) and the extended header size (2 bytes).
constexpr int kBasicStart = 4, kHeaderTail = 6;
// The largest basic header ARJ writes.
constexpr u16 kMaxBasicHeader = 2600;

constexpr u8 kFlagGarbled = 0x01, kFlagVolume = 0x04, kFlagBackup = 0x20, kFlagSecured = 0x40;
constexpr u8 kMethodStored = 0;
constexpr u8 kTypeText = 1, kTypeDirectory = 3;
constexpr u8 kHostUnix = 2;

// The host byte: 0 MS-DOS, 1 PRIMOS, 2 Unix, 3 Amiga, 4 Macintosh, 5 OS/2,
// 6 Apple GS, 7 Atari ST, 8 NeXT, 9 VAX VMS.
HostOs MapHost(u8 arjHost) {
  using H = HostOs;
  static const H map[10] = {H::kDos, H::kPrimos, H::kUnix,    H::kAmiga, H::kMac,
                            H::kOs2, H::kAppleGs, H::kAtariSt, H::kNext, H::kVms};
  return arjHost < 10 ? map[arjHost] : H::kUnknown;
}

// Archives made on Unix store their times as Unix seconds, others as DOS
// packed values.
i32 StoredTime(u32 value, u8 arjHost) {
  return arjHost == kHostUnix ? UnixToDos(ApplyZone(value)) : static_cast<i32>(value);
}

// On Unix the access mode is the file's permission bits, read as a tar
// mode is read; elsewhere it holds the DOS attributes.
u16 StoredAttributes(u16 mode, u8 arjHost, u8 fileType) {
  if (arjHost != kHostUnix) return mode;
  u16 attr = UnixModeAttributes(mode);
  if (fileType == kTypeDirectory) attr |= atDirectory;
  return attr;
}

}  // namespace

// The header id and a basic header of at most 2600 bytes.
bool IsArjArchive(const Probe& p) { return p.At(0, "\x60\xEA") && p.Word(kBasicSize) <= kMaxBasicHeader; }

void ReadArj(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(0);
  u8 m[kMainBlock];
  f.ReadBlock(m, kMainBlock);
  if (const u32 t = Le32(m + kArchiveTime); t != 0) archive.archiveTime = StoredTime(t, m[kHostOs]);
  // An envelope only counts when the secured flag says there is one: arj
  // 3.x writes a length there for -2d archives that carry none.
  if ((m[kFlags] & kFlagSecured) && Le16(m + kSecurityLength) != 0) f.Mark(Status::kAuthenticity);

  // Newer archivers write a longer first header; the name follows it
  // wherever it ends.
  f.SeekData(kFirstSize + m[kFirstSize]);
  f.ReadZString();  // archive name
  // The archive comment, up to its NUL (past the end bytes read as 0).
  for (u8 c = f.ReadByte(); c != 0; c = f.ReadByte())
    if (f.ViewComments()) f.AddComment(c);

  f.Mark(Status::kCrc32);
  u8 maxVersion = 0;

  // Onto the 0xEA of the first file header.
  f.SeekData(std::int64_t{kBasicStart} + Le16(m + kBasicSize) + kHeaderTail + kId2);
  bool ended = false;
  while (!f.AtEnd()) {
    std::int64_t headerPos = f.FilePosition() - kId2;
    u8 block[kFileBlock] = {};
    f.ReadBlock(block, kFileBlock);
    auto at = [&](int offset) { return block + offset - kId2; };
    // A basic header size of 0 is the end-of-archive header: the walk ends
    // there, whatever follows it (such as recovery data).
    if (*at(kId2) == 0xEA && Le16(at(kBasicSize)) == 0) {
      ended = true;
      break;
    }
    // Other blocks are no header: stepped over.
    if (*at(kId2) != 0xEA || (*at(3) == 0 && *at(kFirstSize) == 0)) continue;
    // A header the end of the file cuts is no member.
    const std::int64_t dataPos = headerPos + kBasicStart + Le16(at(kBasicSize)) + kHeaderTail;
    if (dataPos > f.FileSize()) {
      f.Damaged(DamageReason::kTruncated, headerPos);
      break;
    }

    u8 host = *at(kHostOs);
    u8 flags = *at(kFlags);
    u8 fileType = *at(kFileType);
    u16 attr = StoredAttributes(Le16(at(kMode)), host, fileType);
    if (flags & kFlagGarbled) attr |= atEncrypted;
    if (flags & kFlagVolume) {
      attr |= atContinued;
      f.Mark(Status::kMultiVolume);
    }
    if (flags & kFlagBackup) attr |= atBackup;
    if (fileType == kTypeText) attr |= atText;

    // The name follows the first header, whatever its size (it includes
    // the extended file position of flag 0x08). It holds the path: a basic
    // header of up to 2600 bytes leaves room for paths over 255 bytes.
    f.SeekTo(headerPos + kFirstSize + *at(kFirstSize));
    std::string name = f.ReadZString(kMaxMemberName);
    if (maxVersion < *at(kMinVersion)) maxVersion = *at(kMinVersion);
    // Sizes are unsigned 32-bit fields. Data that the end of the file cuts:
    // the member is listed with its header's sizes, as arj lists it, and
    // the archive is cut.
    const i64 packed = Le32(at(kPacked));
    if (host == kHostUnix) f.SetUnixMode(Le16(at(kMode)));
    const MemberData data = f.DataAt(dataPos, packed);
    if (*at(kMethod) == kMethodStored && packed == Le32(at(kOrig))) f.MemberBytes(dataPos, packed, MemberCodec::kStored);
    else f.MemberUnreached(Unreached::kMethod);
    f.AddEntry(Le32(at(kOrig)), packed, StoredTime(Le32(at(kTime)), host), Le32(at(kCrc)), attr, name,
               MapHost(host), NameForm::kMemberName, NameCharset::kCodePage, data);
    if (data == MemberData::kCut) {
      f.Truncated();
      break;
    }

    // The basic header size covers the name and the file comment.
    std::int64_t next = dataPos + std::int64_t{packed};
    if (next <= headerPos) {
      // Only a negative compressed size leads back here or before.
      f.Damaged(DamageReason::kLoop, headerPos);
      break;
    }
    f.SeekTo(next + kId2);
  }
  // ARJ ends every archive (and every volume) with an end-of-archive
  // header: without it the file was cut.
  if (!ended) f.Truncated();
  f.SetArchiver("ARJ v" + std::to_string(maxVersion));
}

}  // namespace arv
