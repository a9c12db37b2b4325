// CoDec: an archive header with the archiver's version and the archive's
// date, then a chain of records. A record is a 50-byte header, the member's
// path and file name, its attribute word and its data; the header gives
// the length of the whole record. Values are little-endian, times Unix
// seconds, check values 32 bits wide.
#include <cstring>
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kVersion = 2, kArchiveTime = 3, kFirstRecord = 51;

// Record header.
constexpr int kOrig = 10, kCrc = 14, kRecordLength = 18, kTime = 34, kFlags = 38, kPathLength = 44,
              kNameLength = 45, kHeaderSize = 50;
constexpr u8 kFlagEncrypted = 0x01;
// Every record starts with these bytes.
constexpr u8 kRecordId[4] = {0x77, 0xFF, 0x78, 0xFF};
// Stands for the path separator in the stored name.
constexpr char kSeparator = 0x01;

}  // namespace

// The signature SQ shares, and the id of the first record after the
// archive header.
bool IsCodecArchive(const Probe& p) {
  return p.At(0, "\x76\xFF") && std::memcmp(p.bytes + kFirstRecord, kRecordId, sizeof kRecordId) == 0;
}

void ReadCoDec(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(kVersion);
  const u8 version = f.ReadByte();
  archive.archiveTime = UnixToDos(ApplyZone(static_cast<i32>(f.ReadLong())));
  f.SeekData(kFirstRecord);
  f.Mark(Status::kCrc32);

  do {
    const std::int64_t start = f.FilePosition();
    u8 h[kHeaderSize];
    f.ReadBlock(h, kHeaderSize);
    const u8 pathLength = h[kPathLength];
    // The path and the name are read whole, so that the attribute word is
    // read from its place; both fit a member name (two lengths of a byte).
    u8 stored[2 * kMaxString];
    const std::size_t length = pathLength + std::size_t{h[kNameLength]};
    f.ReadBlock(stored, length);
    std::string name(reinterpret_cast<const char*>(stored), length);
    u16 attr = f.ReadWord();
    if (pathLength != 0)
      for (char& c : name)
        if (c == kSeparator) c = '\\';
    if (h[kFlags] & kFlagEncrypted) attr |= atEncrypted;
    // A rejected entry is skipped; the record length still leads on.
    f.AddEntry(Le32(h + kOrig), Le32(h + kRecordLength),
               UnixToDos(ApplyZone(static_cast<i32>(Le32(h + kTime)))), Le32(h + kCrc), attr, name, HostOs::kUnknown,
               NameForm::kAsStored);
    // A record length that is not positive would lead back to this record
    // or before it: the walk ends there, and where a record stands the
    // chain is broken.
    const i32 recordLength = static_cast<i32>(Le32(h + kRecordLength));
    if (recordLength <= 0) {
      f.SeekTo(start + recordLength);
      u8 id[sizeof kRecordId];
      f.ReadBlock(id, sizeof id);
      if (std::memcmp(id, kRecordId, sizeof id) == 0) f.Damaged(DamageReason::kLoop, start);
      break;
    }
    f.SeekTo(start + recordLength);
  } while (!f.AtEnd());
  f.SetArchiver("CoDec " + VersionText(version));
}

}  // namespace arv
