// SQZ: the archive header names the host system, the byte order and the
// time format of the whole archive; blocks follow, each led by a byte that
// is either the size of a file header or the kind of the block. File
// headers carry an 8-bit sum of their bytes. Check values are CRC-32.
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Archive header.
constexpr int kVersion = 5;  // then the host byte and the flags
constexpr u8 kFlagLittleEndian = 0x01, kFlagDosTimes = 0x02, kFlagAuthenticity = 0x04, kFlagEncrypted = 0x08;

// Block bytes: above kLastSmallBlock a file header of that size.
constexpr u8 kLastSmallBlock = 18, kBlockEnd = 3, kBlockEntry = 5, kBlockLast = 0;

// File header, after the checksum byte.
constexpr int kPacked = 1, kOrig = 5, kTime = 9, kAttr = 13, kCrc = 14, kName = 18;
// The block 5 record: an entry without data.
constexpr int kEntryTime = 0, kEntryAttr = 4, kEntryName = 9;
// Block 5 is held in this much; a longer block is cut to it (so is its
// name) and the rest of the block skipped.
constexpr std::size_t kEntryBuffer = 255;

HostOs MapHost(u8 b) {
  using H = HostOs;
  static const H map[7] = {H::kDos, H::kOs2, H::kVms, H::kOs2, H::kAmiga, H::kMac, H::kUnix};
  return b < 7 ? map[b] : H::kUnknown;
}

struct Order {
  bool little;
  u32 Long(const u8* p) const { return little ? Le32(p) : Be32(p); }
  u16 Word(u16 w) const { return little ? w : static_cast<u16>((w >> 8) | (w << 8)); }
};

// Stored times are DOS packed values or seconds since 1970, taken as they
// are, with no time-zone correction.
i32 StoredTime(u32 value, u8 flags) {
  return (flags & kFlagDosTimes) ? static_cast<i32>(value) : UnixToDos(static_cast<i32>(value));
}

std::string_view Bytes(const u8* p, std::size_t n) { return {reinterpret_cast<const char*>(p), n}; }

}  // namespace

bool IsSqzArchive(const Probe& p) { return p.At(0, "HLSQZ"); }

void ReadSqz(ReaderFrame& f) {
  f.SeekData(kVersion);
  const char version = static_cast<char>(f.ReadByte());
  const HostOs host = MapHost(f.ReadByte());
  const u8 flags = f.ReadByte();
  const Order order{(flags & kFlagLittleEndian) != 0};

  if (flags & kFlagAuthenticity) f.Mark(Status::kAuthenticity);
  f.Mark(Status::kCrc32);
  if (flags & kFlagEncrypted) {
    // The directory is encrypted too: nothing can be listed.
    f.Mark(Status::kEncoded);
  } else {
    while (!f.AtEnd() && !f.IsDamaged()) {
      const u8 n = f.ReadByte();
      if (n > kLastSmallBlock) {
        const u8 checksum = f.ReadByte();
        u8 h[255];
        f.ReadBlock(h, n);
        u8 sum = 0;
        for (int i = 0; i < n; ++i) sum = static_cast<u8>(sum + h[i]);
        if (sum != checksum) {
          f.Damaged(DamageReason::kCheckFailed, f.FilePosition() - n);
          break;
        }
        const std::int64_t packed = order.Long(h + kPacked);
        f.AddEntry(order.Long(h + kOrig), packed, StoredTime(order.Long(h + kTime), flags),
                   static_cast<i32>(order.Long(h + kCrc)), h[kAttr], Bytes(h + kName, n - std::size_t{kName}), host);
        f.SeekBy(packed);
      } else if (n == kBlockEnd) {
        f.SeekEnd();
      } else if (n == kBlockEntry) {
        const u16 m = order.Word(f.ReadWord());
        u8 b[kEntryBuffer] = {};
        const std::size_t held = m < kEntryBuffer ? m : kEntryBuffer;
        f.ReadBlock(b, held);
        f.SeekBy(m - static_cast<std::int64_t>(held));
        const std::size_t nameSize = held > kEntryName ? held - kEntryName : 0;
        f.AddEntry(0, 0, StoredTime(order.Long(b + kEntryTime), flags), -1, b[kEntryAttr], Bytes(b + kEntryName, nameSize),
                   host);
      } else {
        // Other blocks are skipped; the last block (0) ends the archive.
        const u16 m = order.Word(f.ReadWord());
        f.SeekBy(m);
        if (n == kBlockLast) break;
      }
    }
  }
  f.SetArchiver(std::string("SQZ v") + version);
}

}  // namespace arv
