// xz: one or more streams, each a header, its blocks, an index of the
// blocks' sizes and a footer that gives the index's size; stream padding
// (groups of four zero bytes) may follow a stream. The original size is
// the sum of the index records, found from the end of the file backward,
// stream by stream, without decoding anything. A file of one block whose
// check is a CRC-32 has the CRC-32 of the whole original: that is shown.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "readers/decode/tarinside.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::int64_t kHeaderSize = 12, kFooterSize = 12;
constexpr char kHeaderMagic[] = "\xFD" "7zXZ";  // and a NUL: six bytes
// Stream header: magic (6), flags (2: 0, check type), CRC-32 (4).
constexpr int kCheckType = 7;
// Stream footer: CRC-32 (4), backward size (4), flags (2), "YZ".
constexpr int kBackwardSize = 4, kFooterMagic = 10;
constexpr u8 kCheckCrc32 = 0x01;

std::int64_t RoundUp4(std::int64_t v) { return (v + 3) / 4 * 4; }

// An index number: seven bits a byte, the lowest first, at most nine bytes,
// none of them beyond the index.
bool ReadNumber(ReaderFrame& f, std::int64_t end, std::int64_t& v) {
  v = 0;
  for (int i = 0; i < 9 && f.FilePosition() < end; ++i) {
    const u8 b = f.ReadByte();
    v |= static_cast<std::int64_t>(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Back over the stream padding before pos, a chunk at a time, as far as
// padding goes: more zeros than that are no padding (a hole, or a file
// that was never written), and what lies before them is not looked for.
std::int64_t SkipPadding(ReaderFrame& f, std::int64_t start, std::int64_t pos) {
  u8 buf[4096];
  const std::int64_t from = pos;
  while (pos - start >= 4 && from - pos < ReaderFrame::kMaxPadding) {
    const std::int64_t n = std::min<std::int64_t>(sizeof buf, (pos - start) / 4 * 4);
    f.SeekTo(pos - n);
    f.ReadBlock(buf, static_cast<std::size_t>(n));
    for (std::int64_t i = n; i >= 4; i -= 4) {
      if (Le32(buf + i - 4) != 0) return pos;
      pos -= 4;
    }
  }
  return pos;
}

struct Totals {
  std::int64_t original = 0;
  i32 crc = -1;
};

// The streams from the end of the file back to start; false when what is
// found there is no xz stream (a cut or damaged file).
bool WalkStreams(ReaderFrame& f, std::int64_t start, Totals& t) {
  std::int64_t pos = f.FileSize();
  int streams = 0;
  std::int64_t records = 0;
  while (pos > start) {
    pos = SkipPadding(f, start, pos);
    if (pos - start < kHeaderSize + kFooterSize) return false;
    u8 foot[kFooterSize];
    f.SeekTo(pos - kFooterSize);
    f.ReadBlock(foot, sizeof foot);
    if (foot[kFooterMagic] != 'Y' || foot[kFooterMagic + 1] != 'Z') return false;
    const std::int64_t indexSize = (static_cast<std::int64_t>(Le32(foot + kBackwardSize)) + 1) * 4;
    const std::int64_t indexEnd = pos - kFooterSize, indexStart = indexEnd - indexSize;
    if (indexStart < start + kHeaderSize) return false;
    f.SeekTo(indexStart);
    std::int64_t count = 0;
    if (f.ReadByte() != 0 || !ReadNumber(f, indexEnd, count)) return false;
    // Each record takes two bytes at least: the index's size bounds the
    // loop whatever the count says.
    std::int64_t blocks = 0, original = 0, firstUnpadded = 0;
    for (std::int64_t i = 0; i < count; ++i) {
      std::int64_t unpadded = 0, uncompressed = 0;
      if (!ReadNumber(f, indexEnd, unpadded) || !ReadNumber(f, indexEnd, uncompressed)) return false;
      if (unpadded == 0 || unpadded > indexStart) return false;
      blocks += RoundUp4(unpadded);
      if (blocks > indexStart) return false;
      if (uncompressed > INT64_MAX - original) return false;
      original += uncompressed;
      if (i == 0) firstUnpadded = unpadded;
    }
    const std::int64_t streamStart = indexStart - blocks - kHeaderSize;
    if (streamStart < start) return false;
    u8 head[kHeaderSize];
    f.SeekTo(streamStart);
    f.ReadBlock(head, sizeof head);
    if (std::memcmp(head, kHeaderMagic, 6) != 0) return false;
    if (original > INT64_MAX - t.original) return false;
    t.original += original;
    records += count;
    ++streams;
    // The check ends the block; the block ends at its unpadded size
    // rounded up to four.
    if (count == 1 && head[kCheckType] == kCheckCrc32) {
      f.SeekTo(streamStart + kHeaderSize + RoundUp4(firstUnpadded) - 4);
      t.crc = f.ReadLong();
    }
    pos = streamStart;
  }
  if (streams != 1 || records != 1) t.crc = -1;
  return true;
}

}  // namespace

// The stream header's magic, a zero flag byte and a check type.
bool IsXzFile(const Probe& p, host::File&, std::int64_t&) {
  return p.At(0, std::string_view("\xFD" "7zXZ\0", 6)) && p.bytes[6] == 0 && p.bytes[7] < 16;
}

void ReadXz(ReaderFrame& f) {
  if (ListTarInside(f, Codec::kXz)) return;
  f.Mark(Status::kCrc32);
  Totals t;
  if (!WalkStreams(f, f.archive.dataOffset, t)) {
    t = Totals();
    f.Damaged(DamageReason::kNotAHeader, -1);
  }
  f.MemberBytes(f.archive.dataOffset, f.FileSize() - f.archive.dataOffset, MemberCodec::kXz);
  f.AddCompressedFile(t.original, t.crc);
  f.SetArchiver();
}

}  // namespace arv
