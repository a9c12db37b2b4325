// DiskDoubler: the record count at archive offset 6, the first record at
// 70. Each record holds the name, a link length K that places the next
// record at 124 + K bytes from this one, the time and the sizes of the two
// forks. All values are big-endian.
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kRecordCount = 6, kFirstRecord = 70;
// Record offsets; a record is read up to the end of its sizes.
constexpr int kName = 16, kLink = 82, kTime = 90, kOrig1 = 136, kPacked1 = 140, kOrig2 = 144, kPacked2 = 148,
              kRecord = 152;
constexpr int kLinkBase = 124;  // the next record is at R + 124 + K
// The name field: a length byte and up to 65 characters.
constexpr u8 kMaxNameLength = 65;

// Adds the record read at R and returns where the next one starts.
std::int64_t AddDiskDoublerEntry(ReaderFrame& f, const u8* r, std::int64_t recordPos) {
  const u8 n = r[kName] < kMaxNameLength ? r[kName] : kMaxNameLength;
  std::string name(reinterpret_cast<const char*>(r + kName + 1), n);
  SanitizeName(name);
  // A fork stored without packing has an original size of 0: its packed
  // size is its size.
  const std::int64_t o1 = std::int64_t{Be32(r + kOrig1)}, p1 = std::int64_t{Be32(r + kPacked1)};
  const std::int64_t o2 = std::int64_t{Be32(r + kOrig2)}, p2 = std::int64_t{Be32(r + kPacked2)};
  f.AddEntry((o1 != 0 ? o1 : p1) + (o2 != 0 ? o2 : p2), p1 + p2, MacToDos(Be32(r + kTime)), -1, atNone, name,
             HostOs::kUnknown, NameForm::kAsStored);
  return recordPos + kLinkBase + std::int64_t{static_cast<i32>(Be32(r + kLink))};
}

}  // namespace

bool IsDiskDoublerArchive(const Probe& p) { return p.At(0, "DDAR"); }

void ReadDiskDoubler(ReaderFrame& f) {
  f.SeekData(kRecordCount);
  const u16 count = f.ReadWordBE();
  f.SeekData(kFirstRecord);
  // A link that leads back reads a record again; the count still ends the
  // walk.
  for (u16 i = 0; i < count && !f.AtEnd(); ++i) {
    const std::int64_t recordPos = f.FilePosition();
    u8 r[kRecord];
    f.ReadBlock(r, kRecord);
    f.SeekTo(AddDiskDoublerEntry(f, r, recordPos));
    if (f.IsDamaged()) break;
  }
  f.SetArchiver();
}

}  // namespace arv
