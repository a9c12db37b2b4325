// ZOO: the archive header names the first directory entry; each entry names
// the next one, so the directory is a chain through the file. All stored
// offsets count from the start of the archive proper (dataOffset), which
// lets a self-extracting ZOO be read like a plain one.
#include <cstring>
#include <string>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Archive header, read as 43 bytes.
constexpr int kArcTag = 20;
constexpr int kArcFirstEntry = 24, kArcMajor = 32, kArcMinor = 33, kArcCommentPos = 35,
              kArcCommentLen = 39, kArcSize = 43;
// Directory entry, 56 fixed bytes; the variable part follows.
constexpr int kDirTag = 0, kDirMethod = 5, kDirNext = 6, kDirData = 10, kDirDate = 14, kDirCrc = 18, kDirOrig = 20, kDirPacked = 24,
              kDirShortName = 38, kDirShortNameLen = 13, kDirVarLen = 51, kDirSize = 56;

constexpr u8 kTag[4] = {0xDC, 0xA7, 0xC4, 0xFD};  // 0xFDC4A7DC

bool HasTag(const u8* p) { return std::memcmp(p, kTag, 4) == 0; }

}  // namespace

// The tag of the archive header, after its 20-byte text.
bool IsZooArchive(const Probe& p) { return std::memcmp(p.bytes + kArcTag, kTag, sizeof kTag) == 0; }

void ReadZoo(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(0);
  u8 a[kArcSize];
  f.ReadBlock(a, kArcSize);
  // The name is known before any entry is read.
  f.SetArchiver("Zoo v" + std::to_string(a[kArcMajor]) + "." + std::to_string(a[kArcMinor]));

  f.SeekData(static_cast<i32>(Le32(a + kArcFirstEntry)));
  for (;;) {
    const std::int64_t entryPos = f.FilePosition();
    u8 e[kDirSize];
    f.ReadBlock(e, kDirSize);
    if (!HasTag(e + kDirTag)) break;

    std::string name = MemberName(std::string_view(reinterpret_cast<const char*>(e + kDirShortName), kDirShortNameLen));
    std::string dir;
    if (Le16(e + kDirVarLen) != 0) {
      u8 nameLen = f.ReadByte();
      u8 dirLen = f.ReadByte();
      if (nameLen != 0) name = MemberName(f.ReadZString());
      if (dirLen != 0) dir = MemberName(f.ReadZString()) + "\\";
    }
    i32 orig = static_cast<i32>(Le32(e + kDirOrig)), packed = static_cast<i32>(Le32(e + kDirPacked));
    // Empty members and the terminating entry have no sizes and are not listed.
    if (orig != 0 && packed != 0) {
      i32 time = static_cast<i32>(SwapWords(Le32(e + kDirDate)));
      if (e[kDirMethod] == 0 && orig == packed) f.MemberBytes(Le32(e + kDirData), packed, MemberCodec::kStored);
      else f.MemberUnreached(Unreached::kMethod);
      f.AddEntry(orig, packed, time, Le16(e + kDirCrc), atNone, dir + name);
    }
    if (f.IsDamaged()) break;

    // The chain must lead forward. The terminator's next offset is 0, which
    // leads back to the archive header, where no entry is found; an offset
    // that leads back to an entry would loop, so the chain is broken.
    const std::int64_t next = archive.dataOffset + std::int64_t{static_cast<i32>(Le32(e + kDirNext))};
    f.SeekTo(next);
    if (next <= entryPos) {
      u8 tag[4];
      f.ReadBlock(tag, 4);
      if (HasTag(tag)) f.Damaged(DamageReason::kLoop, entryPos);
      break;
    }
    if (f.AtEnd()) break;
  }

  u16 commentLen = Le16(a + kArcCommentLen);
  if (f.ViewComments() && commentLen != 0) {
    f.SeekData(static_cast<i32>(Le32(a + kArcCommentPos)));
    for (u16 k = 0; k < commentLen; ++k) f.AddComment(f.ReadByte());
  }
}

}  // namespace arv
