// Zstandard: frames, each a header that may give the content size, blocks
// that each give their own size, and an optional checksum; skippable frames
// may stand between them. The frames and blocks are walked by their sizes,
// without decoding: the original size is the sum of the content sizes when
// every frame states one, else unknown (blank). A file of one frame with a
// checksum shows it (the low 32 bits of the content's XXH64).
#include <cstdint>

#include "common/text.h"
#include "readers/decode/tarinside.h"
#include "readers/frame.h"
#include "readers/probe.h"
#include "readers/unix/skippable.h"

namespace arv {

namespace {

constexpr u32 kFrameMagic = 0xFD2FB528;
constexpr u32 kSkippableMagic = 0x184D2A50;  // the low four bits are free
constexpr u32 kSkippableMask = 0xFFFFFFF0;

// Frame header descriptor bits.
constexpr u8 kSingleSegment = 0x20, kReserved = 0x08, kChecksum = 0x04;

// Block header, 3 bytes: last-block bit, type (2 bits), size (21 bits).
enum BlockType { kRaw = 0, kRle = 1, kCompressed = 2, kReservedType = 3 };

struct Totals {
  std::int64_t original = 0;
  bool sizeKnown = true;
  int frames = 0;
  i32 crc = -1;
};

// One frame from the position after its magic; false when it is damaged
// or runs past the end of the file.
bool WalkFrame(ReaderFrame& f, Totals& t) {
  const u8 descriptor = f.ReadByte();
  if (descriptor & kReserved) return false;
  const int sizeFlag = descriptor >> 6;
  const bool single = (descriptor & kSingleSegment) != 0;
  static const int kDictionaryBytes[] = {0, 1, 2, 4};
  if (!single) f.ReadByte();  // window descriptor
  f.SeekBy(kDictionaryBytes[descriptor & 3]);
  std::int64_t size = -1;
  switch (sizeFlag) {
    case 0: if (single) size = f.ReadByte(); break;
    case 1: size = f.ReadWord() + 256; break;
    case 2: size = f.ReadLong(); break;
    case 3: {
      const u64 low = f.ReadLong(), high = f.ReadLong();
      const u64 v = low | (high << 32);
      if (v > static_cast<u64>(INT64_MAX)) return false;
      size = static_cast<std::int64_t>(v);
      break;
    }
  }
  if (size < 0) t.sizeKnown = false;
  else if (size > INT64_MAX - t.original) return false;
  else t.original += size;
  // Every block moves on by three bytes at least.
  for (;;) {
    u8 b[3];
    if (f.ReadBlock(b, 3) != 3) return false;
    const u32 header = b[0] | (b[1] << 8) | (static_cast<u32>(b[2]) << 16);
    const int type = (header >> 1) & 3;
    const std::int64_t blockSize = header >> 3;
    if (type == kReservedType) return false;
    f.SeekBy(type == kRle ? 1 : blockSize);
    if (f.FilePosition() > f.FileSize()) return false;
    if (header & 1) break;
  }
  if (descriptor & kChecksum) {
    t.crc = f.ReadLong();
    if (f.FilePosition() > f.FileSize()) return false;
  }
  ++t.frames;
  return true;
}

}  // namespace

// A frame's magic with the reserved bit of its descriptor clear, or a
// skippable frame (pzstd begins its files with one) before such a frame.
bool IsZstdFile(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  return (p.At(0, "\x28\xB5\x2F\xFD") && !(p.bytes[4] & 0x08)) ||
         MagicAfterSkippableFrame(p, file, dataOffset) == kFrameMagic;
}

void ReadZstd(ReaderFrame& f) {
  if (ListTarInside(f, Codec::kZstd)) return;
  f.Mark(Status::kCrc32);
  Totals t;
  f.SeekData(0);
  bool sound = true;
  while (sound && !f.AtEnd()) {
    const u32 magic = f.ReadLong();
    if (magic == kFrameMagic) {
      sound = WalkFrame(f, t);
    } else if ((magic & kSkippableMask) == kSkippableMagic) {
      f.SeekBy(f.ReadLong());
      sound = f.FilePosition() <= f.FileSize();
    } else {
      sound = false;  // no frame where one must begin
    }
  }
  if (!sound || t.frames == 0) f.Damaged(DamageReason::kNotAHeader);
  const std::int64_t original = sound && t.sizeKnown ? t.original : 0;
  const i32 crc = sound && t.frames == 1 ? t.crc : -1;
  f.MemberBytes(f.archive.dataOffset, f.FileSize() - f.archive.dataOffset, MemberCodec::kZstd);
  f.AddCompressedFile(original, crc);
  f.SetArchiver();
}

}  // namespace arv
