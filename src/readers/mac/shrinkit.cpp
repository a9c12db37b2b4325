// ShrinkIt/NuFX (Apple II): a master header with the record count and the
// archive's date, then the records. A record is an attribute section whose
// length it gives itself, the old-style name, a table of threads (filename,
// comments, data and resource forks, disk images) and then the threads'
// stored data, in table order. The archivers write attribute sections of
// 58, 60 or 64 bytes and several threads per record, so nothing after the
// fixed fields is at a fixed offset. All values are little-endian.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Master header: the fields the listing needs lie in its first 42 bytes;
// the first record follows at 48.
constexpr int kMasterCount = 8, kMasterModWhen = 20, kMasterRead = 42, kFirstRecord = 48;

// Record header, from the record id.
constexpr int kRecordId = 0, kAttribCount = 6, kThreadCount = 10, kModWhen = 40;
constexpr u8 kRecordIdBytes[4] = {'N', 0xF5, 'F', 0xD8};
// The fixed fields end with the archive time at 56; the old-style name
// length is the last word of the section, so no shorter section is a record.
constexpr int kFixedRead = 56, kMinAttribCount = 58;

// Thread record, 16 bytes each.
constexpr int kThreadClass = 0, kThreadLength = 8, kThreadStored = 12, kThreadSize = 16;
constexpr u16 kClassData = 2;      // data fork, disk image, resource fork
constexpr u16 kClassFilename = 3;

// The readable part of a name; a longer stored name is cut here and the
// rest skipped, so the record is still left in step.
constexpr std::int64_t kNameKeep = kMaxMemberName;

std::string ReadName(ReaderFrame& f, std::int64_t length) {
  std::vector<u8> bufStore(static_cast<std::size_t>(kNameKeep));
  u8* buf = bufStore.data();
  std::size_t keep = static_cast<std::size_t>(std::min(length, kNameKeep));
  std::size_t got = f.ReadBlock(buf, keep);
  f.SeekBy(length - static_cast<std::int64_t>(got));
  return std::string(reinterpret_cast<const char*>(buf), got);
}

}  // namespace

// The master header's id, "NuFile" in alternating high bits.
bool IsShrinkItArchive(const Probe& p) { return p.At(0, "N\xF5" "F"); }

void ReadShrinkIt(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(0);
  u8 m[kMasterRead];
  f.ReadBlock(m, kMasterRead);
  const u32 records = Le32(m + kMasterCount);
  archive.archiveTime = NuFxTimeToDos(m + kMasterModWhen);

  f.SeekData(kFirstRecord);
  for (u32 done = 0; done < records && !f.IsDamaged(); ++done) {
    // The count promises another record: a file that ends first was cut.
    if (f.AtEnd()) {
      f.Damaged(DamageReason::kTruncated);
      break;
    }
    const std::int64_t recordPos = f.FilePosition();
    u8 h[kFixedRead];
    const std::size_t got = f.ReadBlock(h, kFixedRead);
    const u16 attribCount = Le16(h + kAttribCount);
    // A record that is cut short in its header, or that is no record, ends
    // the walk without an entry.
    if (got < kFixedRead || std::memcmp(h + kRecordId, kRecordIdBytes, 4) != 0 || attribCount < kMinAttribCount) {
      f.Damaged(got < kFixedRead ? DamageReason::kTruncated : DamageReason::kNotAHeader, f.FilePosition() - got);
      break;
    }
    f.SeekTo(recordPos + attribCount - 2);
    const u16 nameLength = f.ReadWord();
    std::string name = ReadName(f, nameLength);

    // Threads: the forks give the sizes, the first filename thread the name
    // when the old-style one is empty.
    std::int64_t orig = 0, packed = 0, stored = 0;
    std::int64_t filenameAt = -1, filenameLength = 0;
    const u32 threads = Le32(h + kThreadCount);
    for (u32 t = 0; t < threads; ++t) {
      u8 th[kThreadSize];
      if (!f.ReadExact(th, kThreadSize)) break;
      const u16 threadClass = Le16(th + kThreadClass);
      const std::int64_t length = Le32(th + kThreadLength);
      const std::int64_t storedLength = Le32(th + kThreadStored);
      if (threadClass == kClassData) {
        orig += length;
        packed += storedLength;
      } else if (threadClass == kClassFilename && filenameAt < 0) {
        filenameAt = stored;
        // The name never reaches into the next thread's data.
        filenameLength = std::min(length, storedLength);
      }
      stored += storedLength;
    }
    if (f.IsDamaged()) break;
    const std::int64_t dataPos = f.FilePosition();
    if (name.empty() && filenameAt >= 0) {
      f.SeekTo(dataPos + filenameAt);
      name = ReadName(f, filenameLength);
    }

    f.AddEntry(orig, packed, NuFxTimeToDos(h + kModWhen), -1, atArchive, name, HostOs::kUnknown,
               NameForm::kAsStored);
    f.SeekTo(dataPos + stored);
  }
  f.SetArchiver();
}

}  // namespace arv
