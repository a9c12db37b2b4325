// LZ4 frames: a header whose flags may announce the content size, blocks
// that each give their own size up to an end mark of zero, and an optional
// content checksum; skippable frames may stand between them, and the
// legacy frame of the first lz4 tools is a run of sized blocks without an
// end mark. The frames are walked by their sizes, without decoding: the
// original size is the sum of the content sizes when every frame states
// one, else unknown (blank). A file of one frame with a content checksum
// shows it (XXH32 of the content).
#include <cstdint>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"
#include "readers/unix/skippable.h"

namespace arv {

namespace {

constexpr u32 kFrameMagic = 0x184D2204;
constexpr u32 kLegacyMagic = 0x184C2102;
constexpr u32 kSkippableMagic = 0x184D2A50;  // the low four bits are free
constexpr u32 kSkippableMask = 0xFFFFFFF0;

// Frame descriptor flags.
constexpr u8 kVersionMask = 0xC0, kVersion1 = 0x40;
constexpr u8 kBlockChecksum = 0x10, kContentSize = 0x08, kContentChecksum = 0x04, kReservedBit = 0x02,
             kDictionaryId = 0x01;
constexpr u32 kUncompressedBlock = 0x80000000;
// The largest block a legacy frame holds: 8 MiB that did not compress.
constexpr u32 kLegacyBlockMax = 8 * 1024 * 1024 + 8 * 1024 * 1024 / 255 + 16;

bool IsMagic(u32 v) {
  return v == kFrameMagic || v == kLegacyMagic || (v & kSkippableMask) == kSkippableMagic;
}

struct Totals {
  std::int64_t original = 0;
  bool sizeKnown = true;
  int frames = 0;
  i32 crc = -1;
};

bool Inside(const ReaderFrame& f) { return f.FilePosition() <= f.FileSize(); }

// A frame from the position after its magic.
bool WalkFrame(ReaderFrame& f, Totals& t) {
  const u8 flags = f.ReadByte();
  f.ReadByte();  // block maximum size
  if ((flags & kVersionMask) != kVersion1 || (flags & kReservedBit)) return false;
  if (flags & kContentSize) {
    const u64 low = f.ReadLong(), high = f.ReadLong();
    const u64 v = low | (high << 32);
    if (v > static_cast<u64>(INT64_MAX - t.original)) return false;
    t.original += static_cast<std::int64_t>(v);
  } else {
    t.sizeKnown = false;
  }
  if (flags & kDictionaryId) f.ReadLong();
  f.ReadByte();  // header checksum
  // Every block moves on by four bytes at least.
  for (;;) {
    const u32 size = f.ReadLong();
    if (!Inside(f)) return false;
    if (size == 0) break;
    f.SeekBy((size & ~kUncompressedBlock) + ((flags & kBlockChecksum) ? 4 : 0));
    if (!Inside(f)) return false;
  }
  if (flags & kContentChecksum) {
    t.crc = f.ReadLong();
    if (!Inside(f)) return false;
  }
  ++t.frames;
  return true;
}

// Legacy blocks up to the end of the file or the next frame's magic.
bool WalkLegacyFrame(ReaderFrame& f, Totals& t) {
  t.sizeKnown = false;
  while (!f.AtEnd()) {
    const u32 size = f.ReadLong();
    if (!Inside(f)) return false;
    if (IsMagic(size)) {
      f.SeekBy(-4);
      break;
    }
    if (size > kLegacyBlockMax) return false;
    f.SeekBy(size);
    if (!Inside(f)) return false;
  }
  ++t.frames;
  return true;
}

}  // namespace

// A frame's magic with version 1 in its flags, the legacy frame's magic,
// or a skippable frame before a frame.
bool IsLz4File(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  return (p.At(0, "\x04\x22\x4D\x18") && (p.bytes[4] & 0xC0) == 0x40) || p.At(0, "\x02\x21\x4C\x18") ||
         MagicAfterSkippableFrame(p, file, dataOffset) == kFrameMagic;
}

void ReadLz4(ReaderFrame& f) {
  f.Mark(Status::kCrc32);
  Totals t;
  f.SeekData(0);
  bool sound = true;
  while (sound && !f.AtEnd()) {
    const u32 magic = f.ReadLong();
    if (magic == kFrameMagic) {
      sound = WalkFrame(f, t);
    } else if (magic == kLegacyMagic) {
      sound = WalkLegacyFrame(f, t);
    } else if ((magic & kSkippableMask) == kSkippableMagic) {
      f.SeekBy(f.ReadLong());
      sound = Inside(f);
    } else {
      sound = false;  // no frame where one must begin
    }
  }
  if (!sound || t.frames == 0) f.Damaged(DamageReason::kNotAHeader);
  const std::int64_t original = sound && t.sizeKnown ? t.original : 0;
  const i32 crc = sound && t.frames == 1 ? t.crc : -1;
  f.MemberUnreached(Unreached::kMethod);
  f.AddCompressedFile(original, crc);
  f.SetArchiver();
}

}  // namespace arv
