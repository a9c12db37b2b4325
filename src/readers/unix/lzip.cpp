// lzip: members, each a 6-byte header ("LZIP", version 1, dictionary size)
// and LZMA data closed by a 20-byte trailer: the CRC-32 of the member's
// original data, its original size and the size of the whole member. The
// trailers are walked from the end of the file backward, each member size
// leading to the header before it, without decoding. A file of one member
// shows its CRC-32.
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "readers/decode/tarinside.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::int64_t kHeaderSize = 6, kTrailerSize = 20;
// Trailer: CRC-32 (4), original size (8), member size (8).
constexpr int kDataSize = 4, kMemberSize = 12;

std::int64_t Get64(const u8* p) {
  const u64 v = Le32(p) | (static_cast<u64>(Le32(p + 4)) << 32);
  return v > static_cast<u64>(INT64_MAX) ? -1 : static_cast<std::int64_t>(v);
}

struct Totals {
  std::int64_t original = 0;
  i32 crc = -1;
};

// The members from the end of the file back to start; false when a trailer
// does not lead to a member header (a cut or damaged file).
bool WalkMembers(ReaderFrame& f, std::int64_t start, Totals& t) {
  std::int64_t pos = f.FileSize();
  int members = 0;
  while (pos > start) {
    u8 trailer[kTrailerSize];
    f.SeekTo(pos - kTrailerSize);
    f.ReadBlock(trailer, sizeof trailer);
    const std::int64_t dataSize = Get64(trailer + kDataSize), memberSize = Get64(trailer + kMemberSize);
    // Each member moves back by its header and trailer at least.
    if (dataSize < 0 || memberSize < kHeaderSize + kTrailerSize || memberSize > pos - start) return false;
    u8 header[kHeaderSize];
    f.SeekTo(pos - memberSize);
    f.ReadBlock(header, sizeof header);
    if (std::memcmp(header, "LZIP\x01", 5) != 0) return false;
    if (dataSize > INT64_MAX - t.original) return false;
    t.original += dataSize;
    t.crc = Le32(trailer);
    ++members;
    pos -= memberSize;
  }
  if (members != 1) t.crc = -1;
  return true;
}

}  // namespace

// "LZIP" and version 1, the one whose trailers give member sizes.
bool IsLzipFile(const Probe& p, host::File&, std::int64_t&) { return p.At(0, "LZIP\x01"); }

void ReadLzip(ReaderFrame& f) {
  if (ListTarInside(f, Codec::kLzip)) return;
  f.Mark(Status::kCrc32);
  Totals t;
  if (!WalkMembers(f, f.archive.dataOffset, t)) {
    t = Totals();
    f.Damaged(DamageReason::kNotAHeader, -1);
  }
  f.MemberBytes(f.archive.dataOffset, f.FileSize() - f.archive.dataOffset, MemberCodec::kLzip);
  f.AddCompressedFile(t.original, t.crc);
  f.SetArchiver();
}

}  // namespace arv
