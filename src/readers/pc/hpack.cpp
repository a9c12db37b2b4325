// HPACK: the whole directory sits at the end of the file, in big-endian
// order, before a 15-byte trailer. The records of all directories come
// first, then those of all files, and the names of both only after all
// records; so the entries are added first and given their paths and names
// in a second pass over the names.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Trailer, the last 15 bytes of the file. With security information, its
// first 10 bytes are repeated just before that information.
constexpr int kDirCount = 0, kFileCount = 2, kDirSize = 4, kSecurityLength = 8, kFlags = 10, kMagic = 11,
              kTrailerSize = 15, kCountsSize = 10;
constexpr u8 kFlagMultiVolume = 0x02, kFlagSecurity = 0x04, kFlagEncrypted = 0x08;

// Directory record selector byte and file record flag bytes.
constexpr u8 kDirTrailingWord = 0x10;
constexpr u8 kF1OrigLong = 0x80, kF1PackedLong = 0x40, kF1Extra = 0x04, kF1Word = 0x08;
constexpr u8 kXMark400 = 0x80, kXEncrypted = 0x40, kXWord = 0x20, kXSkip = 0x0F;

// The path table: 255 slots.
constexpr std::size_t kSlots = 255;

// The index and the unused value that a two-bit selector announces.
u16 ReadIndexAndExtra(ReaderFrame& f, u8 selector) {
  u16 index = 0;
  switch (selector) {
    case 1:
      index = f.ReadByte();
      f.SeekBy(1);
      break;
    case 2:
      index = f.ReadByte();
      f.SeekBy(2);
      break;
    case 3:
      index = f.ReadWordBE();
      f.SeekBy(4);
      break;
    default:
      break;
  }
  return index;
}

i32 ReadTime(ReaderFrame& f) { return UnixToDos(ApplyZone(static_cast<i32>(f.ReadLongBE()))); }

std::int64_t ReadSize(ReaderFrame& f, bool isLong) {
  return isLong ? std::int64_t{f.ReadLongBE()} : std::int64_t{f.ReadWordBE()};
}

// System codes 0..3 are DOS, Unix, Amiga and Macintosh, 4 the Archimedes,
// 5..9 the hosts of the same numbers.
HostOs MapHost(u8 system) {
  if (system <= 3) return static_cast<HostOs>(system + 1);
  if (system == 4) return HostOs::kArchimedes;
  if (system <= 9) return static_cast<HostOs>(system);
  return HostOs::kUnknown;
}

u16 FileAttributes(u8 f1, u8 f2, u8 x) {
  if ((f2 & 3) != 0) return atNone;  // systems whose attributes are not DOS ones
  u16 attr = 0;
  if (x & kXMark400) attr |= atMark400;
  if (x & kXEncrypted) attr |= atEncrypted;
  if (f1 & kF1Word) attr |= atMark2000;
  return attr;
}

bool LongName(const std::string& name) {
  std::size_t dots = 0;
  for (char c : name) dots += c == '.';
  return dots > 1 || name.size() > 12;
}

}  // namespace

bool IsHpackArchive(const Probe& p) { return p.At(0, "HPAK"); }

void ReadHpack(ReaderFrame& f) {
  Archive& archive = f.archive;
  const std::int64_t size = f.FileSize();
  f.SeekTo(size - kTrailerSize);
  u8 t[kTrailerSize];
  f.ReadBlock(t, kTrailerSize);
  if (std::memcmp(t + kMagic, "HPAK", 4) != 0) {
    f.Damaged(DamageReason::kNotAHeader, size - kTrailerSize);
    f.SetArchiver();
    return;
  }
  if (t[kFlags] & kFlagMultiVolume) f.Mark(Status::kMultiVolume);
  if (t[kFlags] & kFlagEncrypted) {
    f.Mark(Status::kEncoded);
    f.SetArchiver();
    return;
  }

  const u8* counts = t;
  std::int64_t blockEnd = size - kTrailerSize;
  u8 s[kCountsSize];
  if (t[kFlags] & kFlagSecurity) {
    blockEnd -= std::int64_t{Be16(t + kSecurityLength)} + 2;
    f.SeekTo(blockEnd);
    f.ReadBlock(s, kCountsSize);
    counts = s;
    f.Mark(Status::kAuthenticity);
  }
  const u16 dirCount = Be16(counts + kDirCount), fileCount = Be16(counts + kFileCount);
  const std::int64_t dirSize = Be32(counts + kDirSize);
  const std::int64_t blockStart = blockEnd - dirSize;
  // A directory block (or security information) that would start before
  // the file does is none: the archive is damaged and nothing is listed.
  if (blockEnd < 0 || blockStart < 0) {
    f.Damaged(DamageReason::kOutOfRange, size - kTrailerSize);
    f.SetArchiver();
    return;
  }
  f.SeekTo(blockStart);

  // The second pass finds the entries by their index.
  f.KeepEveryEntry();

  // Directory records: the parent of each, and its entry (entry i for
  // directory i, while the archive takes them).
  std::vector<u16> parent(dirCount + 1u, 0);
  for (unsigned i = 1; i <= dirCount; ++i) {  // a u16 would never pass 65535
    u8 b = f.ReadByte();
    parent[i] = ReadIndexAndExtra(f, b >> 6);
    i32 time = ReadTime(f);
    if (b & kDirTrailingWord) f.SeekBy(2);
    f.AddEntry(0, 0, time, -1, atDirectory, "\\");
  }
  const EntryIndex dirEntries = archive.count;

  // File records: the directory of each and the entry it got (0 when the
  // archive refused it), so that every name goes to its own member.
  struct FileRef {
    u16 dir = 0;
    EntryIndex entry = 0;
  };
  std::vector<FileRef> files(fileCount);
  for (FileRef& r : files) {
    u8 f1 = f.ReadByte(), f2 = f.ReadByte();
    r.dir = ReadIndexAndExtra(f, (f1 >> 4) & 3);
    i32 time = ReadTime(f);
    std::int64_t orig = ReadSize(f, f1 & kF1OrigLong);
    std::int64_t packed = ReadSize(f, f1 & kF1PackedLong);
    u8 x = (f1 & kF1Extra) ? f.ReadByte() : 0;
    if (f1 & kF1Word) f.SeekBy(2);
    if (x & kXWord) f.SeekBy(2);
    f.SeekBy(x & kXSkip);
    const EntryIndex before = archive.count;
    f.AddEntry(orig, packed, time, -1, FileAttributes(f1, f2, x), "\\", MapHost(f2 & 0x3F));
    if (archive.count != before) r.entry = archive.count;
  }

  // Directory names build the path table. A reference to a slot that is
  // not filled yet (the directory itself or a later one, an index beyond
  // the directories, or a directory past the 255 slots) has no path to
  // give, so it stands for the root; each slot is filled once, by its own
  // directory, with the whole path from the root.
  std::array<std::string, kSlots + 1> slot;  // slot[0], the root, stays empty
  auto pathOf = [&](unsigned index, unsigned filled) -> const std::string& {
    return index <= filled && index <= kSlots ? slot[index] : slot[0];
  };
  for (unsigned i = 1; i <= dirCount; ++i) {
    std::string path = pathOf(parent[i], i - 1) + MemberName(f.ReadZString()) + "\\";
    // A path beyond what a member's path holds is cut but still ends with
    // its separator, so that its files' names stay apart from it.
    if (path.size() > kMaxPath) {
      path.resize(kMaxPath - 1);
      if (path.back() != '\\') path += '\\';
    }
    if (i <= kSlots) slot[i] = path;
    if (i <= dirEntries) {
      archive.Entry(i).path = path;
      archive.RenameEntry(i, "");
    }
  }
  for (const FileRef& r : files) {
    std::string name = Cut(MemberName(f.ReadZString()), kMaxName);
    if (r.entry == 0) continue;
    archive.Entry(r.entry).path = pathOf(r.dir, dirCount);
    archive.RenameEntry(r.entry, name);
    // The entries were added under a placeholder name; the long-name mark
    // follows the names they are listed with.
    if (LongName(name)) f.Mark(Status::kLongNames);
  }
  f.SetArchiver();
}

}  // namespace arv
