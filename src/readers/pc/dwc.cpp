// DWC: the directory is a table at the end of the file, in front of a
// 27-byte trailer that gives the entry size, the entry count and the
// archive's time. A member's path, when it has one, is stored after its
// data. All positions are file offsets, so a DWC archive behind a
// self-extracting stub is read like a plain one.
#include <cstring>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"

namespace arv {

namespace {

// Trailer, the last 27 bytes of the file. The count is a word, but the
// table is located with the same bytes taken as a long.
constexpr int kTrailerSize = 27;
constexpr int kTrEntrySize = 2, kTrTime = 16, kTrCount = 20, kTrMagic = 24;

// Directory entry: the fields lie in its first 34 bytes.
constexpr int kEnName = 0, kEnNameSize = 13, kEnOrig = 13, kEnTime = 17, kEnPacked = 21, kEnDataPos = 25,
              kEnPathLen = 31, kEnCrc = 32;
constexpr std::size_t kEntryFields = 34;
// Entries longer than this are read in their first kEntryKept bytes and
// stepped over whole.
constexpr std::size_t kEntryKept = 50;

}  // namespace

// The trailer's magic at the end of the file: DWC archives are found from
// their end, also behind a self-extracting stub.
bool IsDwcArchiveAtEnd(host::File& file, std::int64_t size) {
  u8 tail[32] = {};
  file.Seek(size - 32);
  file.Read(tail, 32);
  return std::memcmp(tail + 32 - kTrailerSize + kTrMagic, "DWC", 3) == 0;
}

void ReadDwc(ReaderFrame& f) {
  Archive& archive = f.archive;
  const std::int64_t trailerPos = std::int64_t{f.FileSize()} - kTrailerSize;
  f.SeekTo(trailerPos);
  u8 t[kTrailerSize];
  f.ReadBlock(t, kTrailerSize);
  if (std::memcmp(t + kTrMagic, "DWC", 3) != 0) {
    f.Damaged(DamageReason::kNotAHeader, trailerPos);
    return;
  }
  archive.archiveTime = UnixToDos(ApplyZone(static_cast<i32>(Le32(t + kTrTime))));

  const std::size_t entrySize = t[kTrEntrySize];
  const u16 count = Le16(t + kTrCount);
  const std::int64_t tableCount = Le32(t + kTrCount);
  const std::int64_t tableStart = trailerPos - static_cast<std::int64_t>(entrySize) * tableCount;
  // An entry too short to hold its fields is of no layout this reader
  // knows, and a table that would start before the file has a count that
  // cannot be right: both list nothing and mark the archive damaged rather
  // than show what other bytes or the zeros past the file hold.
  if (count != 0 && (entrySize < kEntryFields || tableStart < 0)) {
    f.Damaged(DamageReason::kOutOfRange, trailerPos);
    f.SetArchiver();
    return;
  }

  for (u16 i = 0; i < count; ++i) {
    const std::int64_t entryPos = tableStart + static_cast<std::int64_t>(i) * static_cast<std::int64_t>(entrySize);
    f.SeekTo(entryPos);
    u8 e[kEntryKept] = {};
    f.ReadBlock(e, entrySize < kEntryKept ? entrySize : kEntryKept);

    const i32 packed = static_cast<i32>(Le32(e + kEnPacked));
    std::string name;
    if (const u8 pathLen = e[kEnPathLen]; pathLen != 0) {
      f.SeekTo(std::int64_t{Le32(e + kEnDataPos)} + std::int64_t{static_cast<u32>(packed)});
      char path[256] = {};
      f.ReadBlock(path, pathLen);
      name = MemberName(std::string_view(path, pathLen));
    }
    AppendCut(name, MemberName(std::string_view(reinterpret_cast<const char*>(e + kEnName), kEnNameSize)), kMaxMemberName);
    f.AddEntry(Le32(e + kEnOrig), static_cast<u32>(packed),
               UnixToDos(ApplyZone(static_cast<i32>(Le32(e + kEnTime)))), Le16(e + kEnCrc), atArchive, name);
  }
  f.SetArchiver();
}

}  // namespace arv
