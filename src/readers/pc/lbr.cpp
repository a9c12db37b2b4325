// LBR: the CP/M library. The directory is a table of 32-byte slots at the
// start of the file, measured in 128-byte sectors; its first slot describes
// the directory itself. Members are stored, so both sizes are the member's
// length in sectors.
#include <string>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Directory slot.
constexpr int kStatus = 0, kName = 1, kNameSize = 8, kExt = 9, kExtSize = 3, kLength = 14, kDate = 16,
              kSlotSize = 32;  // the time word follows the date word
constexpr int kSlotsPerSector = 128 / kSlotSize;
constexpr std::int64_t kSectorSize = 128;
constexpr u8 kActive = 0;  // any other status is a deleted or empty slot

// The blank-padded field without its trailing blanks, bytes as stored (a
// CP/M name may carry attribute bits in bit 7).
std::string Field(const u8* p, int size) {
  std::string s(reinterpret_cast<const char*>(p), static_cast<std::size_t>(size));
  TrimRight(s);
  return s;
}

}  // namespace

// The directory's own slot: status 0, a blank name, index 0.
bool IsLbrArchive(const Probe& p) {
  using namespace std::string_view_literals;
  return p.At(0, "\0           \0\0"sv);
}

void ReadLbr(ReaderFrame& f) {
  f.SeekData(0);
  u8 dir[kSlotSize];
  f.ReadBlock(dir, kSlotSize);
  // The directory's own slot counts among its slots.
  const i32 memberSlots = i32{Le16(dir + kLength)} * kSlotsPerSector - 1;

  for (i32 i = 0; i < memberSlots; ++i) {
    u8 s[kSlotSize];
    // A directory that runs past the end of the file was cut short: the
    // slots that are missing hold no members, and the library is damaged.
    if (!f.ReadExact(s, kSlotSize)) {
      break;
    }
    if (s[kStatus] != kActive) continue;

    std::string name = Field(s + kName, kNameSize);
    if (s[kExt] != ' ') {
      name += '.';
      name += Field(s + kExt, kExtSize);
    }
    // The date and time words are the DOS date (high half) and time; four
    // zero bytes mean the member has none.
    const u32 stamp = Le32(s + kDate);
    const i32 time = stamp == 0 ? -1 : static_cast<i32>(SwapWords(stamp));
    const std::int64_t size = std::int64_t{Le16(s + kLength)} * kSectorSize;
    // A member the archive refuses marks the library damaged; the other
    // slots are still read.
    f.AddEntry(size, size, time, -1, atNone, name, HostOs::kUnknown, NameForm::kAsStored);
  }
  f.SetArchiver();
}

}  // namespace arv
