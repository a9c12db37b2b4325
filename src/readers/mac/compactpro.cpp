// Compact Pro: the long at archive offset 4 points to the directory, which
// holds the record count at +4 and the records from +6 on, back to back.
// A record's lead byte L is a file record's name length (below 0x40, the
// name then a 45-byte information block) or the length of a text record
// of comment text; a lead byte of 0 is passed over once. Every record
// counts. All values are big-endian.
//
// CP-Shrink, a DOS format, keeps a plain table of 32-byte records after an
// 8-byte header; its values are little-endian.
#include <algorithm>
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kDirectoryOffset = 4;                 // archive header
constexpr int kRecordCount = 4, kFirstRecord = 6;   // from the directory
constexpr u8 kTextRecord = 0x40;
// The information block of a file record.
constexpr int kBlock = 45, kBlockOffset = 1, kBlockTime = 13, kBlockFlags = 27, kOrig1 = 29, kOrig2 = 33,
              kPacked1 = 37, kPacked2 = 41;
constexpr u16 kFlagEncrypted = 0x0001, kFlagDataLzh = 0x0004;
// Every fork is run-length coded, LZH or not; the coding's sequences all
// start with this byte, so a fork without it holds its bytes as they are.
constexpr u8 kRunEscape = 0x81;
constexpr int kMacBinaryTime = 95;

// Whether n bytes at at hold no run-length escape. Leaves the position
// anywhere.
bool WithoutEscape(ReaderFrame& f, std::int64_t at, std::int64_t n) {
  u8 buf[1 << 14];
  f.SeekTo(at);
  while (n > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(n, sizeof buf));
    const std::size_t got = f.ReadBlock(buf, want);
    if (got != want || std::find(buf, buf + got, kRunEscape) != buf + got) return false;
    n -= static_cast<std::int64_t>(got);
  }
  return true;
}

// -mr: the data fork of a file record, where it holds its bytes as they
// are: neither LZH nor encrypted, and not changed by the run-length coding.
// The forks of a sound archive do not overlap, so no more bytes are
// scanned than the file has (scanLeft); records that point at the same
// bytes again are not read.
void FindDataFork(ReaderFrame& f, const u8* b, std::int64_t& scanLeft) {
  const std::int64_t at = f.archive.dataOffset + std::int64_t{Be32(b + kBlockOffset)} + Be32(b + kPacked1);
  const std::int64_t n = Be32(b + kPacked2);
  const u16 flags = Be16(b + kBlockFlags);
  if (flags & kFlagEncrypted) return f.MemberUnreached(Unreached::kEncrypted);
  if ((flags & kFlagDataLzh) || n != Be32(b + kOrig2)) return f.MemberUnreached(Unreached::kMethod);
  if (at + n > f.FileSize() || n > scanLeft) return f.MemberUnreached(Unreached::kNotRead);
  scanLeft -= n;
  const std::int64_t back = f.FilePosition();
  const bool plain = WithoutEscape(f, at, n);
  f.SeekTo(back);
  if (plain) f.MemberBytes(at, n, MemberCodec::kStored);
  else f.MemberUnreached(Unreached::kMethod);
}

// A file record as read: L name bytes, then the information block.
void AddCompactProEntry(ReaderFrame& f, const u8* record, u8 nameLength, std::int64_t& scanLeft) {
  std::string name(reinterpret_cast<const char*>(record), nameLength);
  SanitizeName(name);
  const u8* b = record + nameLength;
  if (f.LooksInside()) FindDataFork(f, b, scanLeft);
  f.AddEntry(std::int64_t{Be32(b + kOrig1)} + std::int64_t{Be32(b + kOrig2)}, std::int64_t{Be32(b + kPacked1)} + std::int64_t{Be32(b + kPacked2)},
             MacToDos(Be32(b + kBlockTime)), -1, atNone, name, HostOs::kUnknown, NameForm::kAsStored);
}

// CP-Shrink.
constexpr int kShrinkCount = 0, kShrinkRecords = 8, kShrinkRecord = 32;
constexpr int kShrinkName = 4, kShrinkNameLength = 16, kShrinkOrig = 20, kShrinkPacked = 24, kShrinkDate = 28;

}  // namespace

// Compact Pro: the version byte 1 and the volume number 1.
bool IsCompactProArchive(const Probe& p) { return p.At(0, "\x01\x01"); }

// CP-Shrink has no signature: a .CPZ file whose count's high word is 0.
bool IsCpShrinkArchive(const Probe& p) { return p.At(2, std::string_view("\0\0", 2)) && p.ext == ".CPZ"; }

void ReadCompactPro(ReaderFrame& f) {
  Archive& archive = f.archive;
  if (archive.dataOffset != 0) {
    f.SeekTo(kMacBinaryTime);
    archive.archiveTime = MacToDos(f.ReadLongBE());
  }
  f.SeekData(kDirectoryOffset);
  const std::int64_t directory = f.ReadLongBE();
  f.SeekData(directory + kRecordCount);
  const u16 count = f.ReadWordBE();
  std::int64_t scanLeft = f.FileSize();
  for (u16 i = 0; i < count; ++i) {
    u8 lead = f.ReadByte();
    if (lead == 0) lead = f.ReadByte();
    if (lead < kTextRecord) {
      u8 record[kTextRecord + kBlock];
      const std::size_t length = std::size_t{lead} + kBlock;
      // A record that the end of the file cuts off is no entry.
      if (!f.ReadExact(record, length)) break;
      AddCompactProEntry(f, record, lead, scanLeft);
    } else if (f.ViewComments()) {
      // Comment text ends where the file does; no zeros are made up.
      for (u8 k = 0; k < lead && !f.AtEnd(); ++k) f.AddComment(f.ReadByte());
    } else {
      f.SeekBy(lead);
    }
    if (f.IsDamaged() || f.AtEnd()) break;
  }
  f.SetArchiver();
}

void ReadCpShrink(ReaderFrame& f) {
  f.SeekData(kShrinkCount);
  u8 head[4];
  f.ReadBlock(head, 4);
  const u16 count = Le16(head);
  f.SeekData(kShrinkRecords);
  for (u16 i = 0; i < count; ++i) {
    u8 r[kShrinkRecord];
    // A short record adds nothing, and neither would the rest of the
    // count, which lies beyond the end of the file.
    if (!f.ReadExact(r, kShrinkRecord)) break;
    const std::string_view name(reinterpret_cast<const char*>(r + kShrinkName), kShrinkNameLength);
    // The date word comes first: it becomes the high half.
    const i32 time = static_cast<i32>(SwapWords(Le32(r + kShrinkDate)));
    f.AddEntry(Le32(r + kShrinkOrig), Le32(r + kShrinkPacked), time, -1,
               atArchive, name);
  }
  f.SetArchiver();
}

}  // namespace arv
