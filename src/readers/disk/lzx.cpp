// LZX: the Amiga archiver's archives. A 10-byte info header ("LZX"), then
// entries: a 31-byte header (protection, sizes, machine, pack mode,
// flags, comment length, date, the data's CRC-32 and the header's), the
// name and the comment. Files may be merged: the entries of a group carry
// no packed size but the last, whose packed data (of the whole group)
// follows it; each member of a group is given the part of the group's
// packed size that its original size takes. A member's comment follows
// its name. For -mr a member is reached where its group is stored (pack
// mode 0) as one run of bytes.
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/pc/foldershare.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::int64_t kInfoSize = 10;
constexpr int kHeaderSize = 31;
// Entry header fields: sizes and CRCs little-endian.
constexpr int kProtection = 0, kUnpacked = 2, kPacked = 6, kMachine = 10, kPackMode = 11, kDate = 18, kDataCrc = 22,
              kHeaderCrc = 26, kCommentLength = 14, kNameLength = 30;
constexpr u8 kStoredMode = 0;

// The machine byte.
constexpr u8 kMsDos = 0, kOs2 = 2, kAmiga = 10, kUnix = 20;

// Protection as LZX keeps it: read, write, delete and execute allowed
// where set, and the archive bit.
constexpr u8 kRead = 0x01, kWrite = 0x02, kExecute = 0x08, kArchived = 0x10;

// The date, a little-endian long: day (5 bits), month from 0 (4), year
// from 1970 (6), hour (5), minute (6), second (6), in local time. Fields
// no date has give none; the years before 1980 its first day.
i32 LzxTime(u32 d) {
  const DateRecord r{static_cast<u16>(((d >> 17) & 63) + 1970), static_cast<u16>(((d >> 23) & 15) + 1),
                     static_cast<u16>((d >> 27) & 31),          static_cast<u16>((d >> 12) & 31),
                     static_cast<u16>((d >> 6) & 63),            static_cast<u16>(d & 63)};
  if (r.month > 12 || r.day == 0 || r.hour > 23 || r.minute > 59 || r.second > 59) return -1;
  if (r.year < 1980) return PackDateRecord(DateRecord{1980, 1, 1, 0, 0, 0});
  return PackDateRecord(r);
}

// As for the disks' protection bits: the archive bit is the archive
// attribute, a file that may not be written is read-only.
u16 ProtectionAttributes(u8 p) {
  u16 attr = 0;
  if (p & kArchived) attr |= atArchive;
  if (!(p & kWrite)) attr |= atReadOnly;
  if (p & kRead) attr |= atReadable;
  if (p & kExecute) attr |= atExecutable;
  return attr;
}

HostOs Machine(u8 m) {
  switch (m) {
    case kMsDos: return HostOs::kDos;
    case kOs2: return HostOs::kOs2;
    case kAmiga: return HostOs::kAmiga;
    case kUnix: return HostOs::kUnix;
    default: return HostOs::kUnknown;
  }
}

struct Entry {
  u8 h[kHeaderSize];
  std::string nameAndComment;
  std::size_t nameLength;
  std::int64_t next;  // the file position after the name and comment
  std::string_view Name() const { return std::string_view(nameAndComment).substr(0, nameLength); }
  std::string_view Comment() const { return std::string_view(nameAndComment).substr(nameLength); }
};

// The entry at the position; false (with the damage marked) where the
// file ends inside it or its CRC fails.
bool ReadEntry(ReaderFrame& f, Entry& e) {
  const std::int64_t at = f.FilePosition();
  if (!f.ReadExact(e.h, kHeaderSize)) return false;
  const std::size_t nameLength = e.h[kNameLength], commentLength = e.h[kCommentLength];
  std::string rest(nameLength + commentLength, '\0');
  if (!f.ReadExact(rest.data(), rest.size())) return false;
  // The header's CRC is taken with its own field as zeros.
  std::string covered(reinterpret_cast<const char*>(e.h), kHeaderSize);
  covered.replace(kHeaderCrc, 4, 4, '\0');
  if (Crc32(covered + rest) != Le32(e.h + kHeaderCrc)) {
    f.Damaged(DamageReason::kCheckFailed, at + kHeaderCrc);
    return false;
  }
  e.nameAndComment = std::move(rest);
  e.nameLength = nameLength;
  e.next = f.FilePosition();
  return true;
}

// dataAt: where the member's bytes lie in a group stored as it is (its
// packed size that of all its members), else -1.
void AddMember(ReaderFrame& f, const Entry& e, std::int64_t packed, std::int64_t dataAt) {
  if (dataAt >= 0 && e.h[kPackMode] == kStoredMode) f.MemberBytes(dataAt, Le32(e.h + kUnpacked), MemberCodec::kStored);
  else f.MemberUnreached(Unreached::kMethod);
  f.SetMemberComment(e.Comment());
  f.AddEntry(Le32(e.h + kUnpacked), packed, LzxTime(Le32(e.h + kDate)), static_cast<i32>(Le32(e.h + kDataCrc)),
             ProtectionAttributes(e.h[kProtection]), e.Name(), Machine(e.h[kMachine]));
}

}  // namespace

// "LZX", and a first entry whose header CRC holds.
bool IsLzxArchive(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (dataOffset != 0 || !p.At(0, "LZX") || p.got < kInfoSize + kHeaderSize) return false;
  const u8* h = p.bytes + kInfoSize;
  std::string covered(kHeaderSize + std::size_t{h[kNameLength]} + h[kCommentLength], '\0');
  file.Seek(kInfoSize);
  if (file.Read(covered.data(), covered.size()) != covered.size()) return false;
  covered.replace(kHeaderCrc, 4, 4, '\0');
  return Crc32(covered) == Le32(h + kHeaderCrc);
}

void ReadLzx(ReaderFrame& f) {
  f.Mark(Status::kCrc32);
  f.SeekData(kInfoSize);
  // Entries without packed data wait for the one that carries their
  // group's; the group is then read again, member by member.
  std::int64_t groupStart = -1, groupSize = 0;
  while (!f.AtEnd()) {
    const std::int64_t at = f.FilePosition();
    Entry e;
    if (!ReadEntry(f, e)) return f.SetArchiver();
    const std::int64_t packed = Le32(e.h + kPacked);
    if (groupStart < 0) groupStart = at;
    groupSize += Le32(e.h + kUnpacked);
    if (packed == 0) continue;
    // A group whose data the file cuts is listed, and is the last.
    const bool cut = packed > f.FileSize() - e.next;
    if (cut) f.Damaged(DamageReason::kTruncated, e.next);
    BlockShares shares(packed, groupSize);
    f.SeekTo(groupStart);
    std::int64_t dataAt = packed == groupSize ? e.next : -1;
    for (Entry m; f.FilePosition() < e.next && ReadEntry(f, m);) {
      AddMember(f, m, shares.Next(Le32(m.h + kUnpacked)), dataAt);
      if (dataAt >= 0) dataAt += Le32(m.h + kUnpacked);
    }
    if (cut) return f.SetArchiver();
    groupStart = -1;
    groupSize = 0;
    f.SeekTo(e.next + packed);
  }
  // Entries at the end whose data never came: the empty files are sound.
  if (groupStart >= 0) {
    if (groupSize != 0) f.Damaged(DamageReason::kTruncated, f.FileSize());
    f.SeekTo(groupStart);
    for (Entry m; !f.AtEnd() && ReadEntry(f, m);)
      if (Le32(m.h + kUnpacked) == 0) AddMember(f, m, 0, -1);
  }
  f.SetArchiver();
}

}  // namespace arv
