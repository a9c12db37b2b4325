// CP/M disk images: a raw image of one of the common 8" and 5.25" formats,
// known by its size, or an Amstrad CPC or PCW disk in a DSK container (the
// standard "MV - CPC" form or the extended one), whose first sector number
// tells the format. CP/M writes no signature, so an image is taken for one
// only where its directory, read with its format's geometry, is a
// directory through and through; where several formats share a size, the
// one whose directory holds the most files wins.
//
// The directory is a table of 32-byte entries after the reserved (system)
// tracks. A file has an entry for each extent of 16 KB (one entry covers
// several where the blocks are large); its size comes from its last
// extent's number and record count, and from the byte count of its last
// record where the entry keeps one. The user number (0 to 15) is shown as
// the file's directory ("0\README.TXT"). CP/M 3 adds a disk label (kept as
// the archive comment) and entries of date stamps, which give the files
// their update times.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Directory entry fields.
constexpr int kEntrySize = 32;
constexpr int kUser = 0, kName = 1, kNameSize = 8, kType = 9, kTypeSize = 3, kExtentLow = 12, kLastRecordBytes = 13,
              kExtentHigh = 14, kRecords = 15, kBlockList = 16, kBlockListSize = 16;
constexpr u8 kEmpty = 0xE5, kLabel = 0x20, kStamps = 0x21, kMaxUser = 15;
constexpr int kRecordSize = 128, kMaxRecords = 128, kExtentSize = 16384, kMaxExtentLow = 31;

struct Geometry {
  const char* name;
  int sectorSize, sectorsPerTrack, tracks, blockSize, dirEntries, reservedTracks, skew;
  // The number of a track's first sector in a DSK container; 0 for the
  // formats known only as raw images.
  int firstSectorId;

  std::int64_t ImageSize() const { return std::int64_t{sectorSize} * sectorsPerTrack * tracks; }
  int Blocks() const { return (tracks - reservedTracks) * sectorsPerTrack * sectorSize / blockSize; }
  int DirectoryBytes() const { return dirEntries * kEntrySize; }
  int DirectoryBlocks() const { return (DirectoryBytes() + blockSize - 1) / blockSize; }
  bool WideBlockNumbers() const { return Blocks() > 256; }
  // Logical extents of 16 KB one entry covers, less one: its block list
  // holds 16 block numbers of a byte or 8 of two.
  int ExtentMask() const {
    return std::max(1, kBlockListSize / (WideBlockNumbers() ? 2 : 1) * blockSize / kExtentSize) - 1;
  }
};

// The formats of cpmtools' diskdefs (by the same names), in the order in
// which a tie between formats of one size is settled.
const Geometry kGeometries[] = {
    {"ibm-3740", 128, 26, 77, 1024, 64, 2, 6, 0},
    {"kpii", 512, 10, 40, 1024, 64, 1, 0, 0},
    {"osborne1", 1024, 5, 40, 1024, 64, 3, 0, 0},
    {"kpiv", 512, 10, 80, 2048, 64, 1, 0, 0},
    {"osb1sssd", 256, 10, 40, 2048, 64, 3, 2, 0},
    {"pcw", 512, 9, 40, 1024, 64, 1, 0, 0x01},
    {"cpcsys", 512, 9, 40, 1024, 64, 2, 0, 0x41},
    {"cpcdata", 512, 9, 40, 1024, 64, 0, 0, 0xC1},
};
constexpr int kMaxSectorsPerTrack = 26;
constexpr int kMaxDirectoryBytes = 64 * kEntrySize;

// The attribute bits are the high bits of the type letters.
constexpr int kReadOnlyBit = kType, kSystemBit = kType + 1;
// A date stamp entry stands in every fourth slot and holds, for each of
// the three slots before it, a create (or access) stamp and an update
// stamp: a day number (1 is 1 January 1978), then hour and minute in BCD.
constexpr int kStampSlot = 3, kStampSize = 10, kUpdateStamp = 4;
constexpr std::int64_t kUnixDayBefore1978 = 2921;

// DSK containers: a disk information block, then each track's information
// block and its sectors.
constexpr std::string_view kDskStandard = "MV - CPC", kDskExtended = "EXTENDED CPC DSK File";
constexpr std::int64_t kDskHeaderSize = 256, kTrackHeaderSize = 256;
constexpr int kDskTracks = 0x30, kDskSides = 0x31, kDskTrackSize = 0x32, kDskTrackSizes = 0x34;
constexpr std::string_view kTrackInfo = "Track-Info";
constexpr int kTrackSectorSize = 0x14, kTrackSectorCount = 0x15, kTrackSectorInfo = 0x18, kSectorInfoSize = 8;
constexpr int kSectorId = 2, kSectorLength = 6;
constexpr int kMaxTrackSectors = (kTrackHeaderSize - kTrackSectorInfo) / kSectorInfoSize;
constexpr int kMaxSizeCode = 6;

enum class Container { kRaw, kDsk, kExtendedDsk };

// Where a sector of the disk lies in the file, for each way of keeping it.
class SectorMap {
 public:
  SectorMap(ByteSource& src, Container c) : src_(src), container_(c) {
    if (c == Container::kRaw) return;
    u8 h[kDskHeaderSize] = {};
    src.ReadAt(0, h, sizeof h);
    const int tracks = std::min<int>(h[kDskTracks], kDskHeaderSize - kDskTrackSizes);
    std::int64_t pos = kDskHeaderSize;
    for (int t = 0; t < tracks; ++t) {
      const std::int64_t size = c == Container::kDsk ? Le16(h + kDskTrackSize) : std::int64_t{h[kDskTrackSizes + t]} << 8;
      tracks_.push_back(size == 0 ? -1 : pos);  // no size: a track left unformatted
      pos += size;
    }
    end_ = pos;
  }

  // Where the container's tracks end (beyond the file where it was cut).
  std::int64_t End() const { return end_; }

  // The file position of the sector at (track, physical sector index), or
  // -1 where the image holds no such sector.
  std::int64_t Find(const Geometry& g, int track, int sector) {
    if (container_ == Container::kRaw)
      return (std::int64_t{track} * g.sectorsPerTrack + sector) * g.sectorSize;
    if (track >= static_cast<int>(tracks_.size()) || tracks_[track] < 0) return -1;
    u8 h[kTrackHeaderSize] = {};
    if (src_.ReadAt(tracks_[track], h, sizeof h) != sizeof h || std::memcmp(h, kTrackInfo.data(), kTrackInfo.size()) != 0)
      return -1;
    const int count = std::min<int>(h[kTrackSectorCount], kMaxTrackSectors);
    std::int64_t data = tracks_[track] + kTrackHeaderSize;
    for (int k = 0; k < count; ++k) {
      const u8* info = h + kTrackSectorInfo + k * kSectorInfoSize;
      const std::int64_t length = container_ == Container::kExtendedDsk
                                      ? Le16(info + kSectorLength)
                                      : std::int64_t{kRecordSize} << std::min<int>(h[kTrackSectorSize], kMaxSizeCode);
      if (info[kSectorId] == g.firstSectorId + sector) return length >= g.sectorSize ? data : -1;
      data += length;
    }
    return -1;
  }

  // The lowest sector number of the first track: which format the disk has.
  int FirstSectorId() {
    if (tracks_.empty() || tracks_[0] < 0) return -1;
    u8 h[kTrackHeaderSize] = {};
    if (src_.ReadAt(tracks_[0], h, sizeof h) != sizeof h || std::memcmp(h, kTrackInfo.data(), kTrackInfo.size()) != 0)
      return -1;
    const int count = std::min<int>(h[kTrackSectorCount], kMaxTrackSectors);
    int lowest = -1;
    for (int k = 0; k < count; ++k) {
      const int id = h[kTrackSectorInfo + k * kSectorInfoSize + kSectorId];
      if (lowest < 0 || id < lowest) lowest = id;
    }
    return lowest;
  }

 private:
  ByteSource& src_;
  Container container_;
  std::vector<std::int64_t> tracks_;
  std::int64_t end_ = 0;
};

// The physical sector of each logical one within a track, as cpmtools
// interleaves them: every skew-th sector, the next free one on a clash.
void SkewTable(const Geometry& g, int* table) {
  const int n = g.sectorsPerTrack;
  for (int i = 0, j = 0; i < n; ++i, j = (j + g.skew) % n) {
    for (int k = 0; k < i;) {
      if (table[k] == j) {
        j = (j + 1) % n;
        k = 0;
      } else {
        ++k;
      }
    }
    table[i] = j;
  }
}

// The directory's bytes in logical order; false where a sector is missing.
bool ReadDirectory(ByteSource& src, SectorMap& map, const Geometry& g, u8* dir) {
  int skew[kMaxSectorsPerTrack];
  SkewTable(g, skew);
  const int sectors = g.DirectoryBytes() / g.sectorSize;
  for (int l = 0; l < sectors; ++l) {
    const int track = g.reservedTracks + l / g.sectorsPerTrack;
    const std::int64_t pos = map.Find(g, track, skew[l % g.sectorsPerTrack]);
    if (pos < 0) return false;
    u8* dst = dir + std::int64_t{l} * g.sectorSize;
    if (src.ReadAt(pos, dst, static_cast<std::size_t>(g.sectorSize)) != static_cast<std::size_t>(g.sectorSize))
      return false;
  }
  return true;
}

struct File {
  u8 user;
  u8 name[kNameSize + kTypeSize];  // without the attribute bits
  int firstSlot;                   // the entry of the first extent
  std::vector<bool> entries;       // which of the file's entries were seen
  int lastExtent = -1;
  int records = 0, lastRecordBytes = 0;
};

struct Directory {
  std::vector<File> files;
  std::string label;
};

bool Printable(u8 c) { return (c & 0x7F) >= 0x20 && (c & 0x7F) < 0x7F; }

// Whether an entry's name (or a label's) is printable and does not start
// with a blank.
bool PlausibleName(const u8* e) {
  if ((e[kName] & 0x7F) == ' ') return false;
  for (int i = 0; i < kNameSize + kTypeSize; ++i)
    if (!Printable(e[kName + i])) return false;
  return true;
}

// The block numbers of an entry lie in the data area after the directory.
bool PlausibleBlocks(const u8* e, const Geometry& g) {
  const int wide = g.WideBlockNumbers() ? 2 : 1;
  for (int i = 0; i < kBlockListSize; i += wide) {
    const int block = wide == 2 ? Le16(e + kBlockList + i) : e[kBlockList + i];
    if (block != 0 && (block < g.DirectoryBlocks() || block >= g.Blocks())) return false;
  }
  return true;
}

// Reads the directory as the geometry lays it out; false at the first
// entry that no CP/M system would write, and where a file's extents are
// not each there once from the first on.
bool ParseDirectory(const u8* dir, const Geometry& g, Directory& out) {
  out = Directory();
  const int exm = g.ExtentMask();
  const std::int64_t capacity = std::int64_t{g.Blocks() - g.DirectoryBlocks()} * g.blockSize;
  for (int slot = 0; slot < g.dirEntries; ++slot) {
    const u8* e = dir + slot * kEntrySize;
    const u8 user = e[kUser];
    if (user == kEmpty) continue;
    if (user == kStamps) {
      if (slot % 4 != kStampSlot) return false;
      continue;
    }
    if (user == kLabel) {
      if (!out.label.empty() || !PlausibleName(e)) return false;
      for (int i = 0; i < kNameSize + kTypeSize; ++i) out.label += static_cast<char>(e[kName + i] & 0x7F);
      continue;
    }
    if (user > kMaxUser || !PlausibleName(e) || !PlausibleBlocks(e, g)) return false;
    const int extent = e[kExtentHigh] * (kMaxExtentLow + 1) + e[kExtentLow];
    if (e[kExtentLow] > kMaxExtentLow || std::int64_t{extent} * kExtentSize >= capacity || e[kRecords] > kMaxRecords ||
        e[kLastRecordBytes] > kRecordSize)
      return false;
    u8 name[kNameSize + kTypeSize];
    for (int i = 0; i < kNameSize + kTypeSize; ++i) name[i] = e[kName + i] & 0x7F;
    auto it = std::find_if(out.files.begin(), out.files.end(), [&](const File& f) {
      return f.user == user && std::memcmp(f.name, name, sizeof name) == 0;
    });
    if (it == out.files.end()) {
      File f{user, {}, -1, std::vector<bool>(static_cast<std::size_t>(g.dirEntries)), -1, 0, 0};
      std::memcpy(f.name, name, sizeof name);
      out.files.push_back(std::move(f));
      it = out.files.end() - 1;
    }
    const int index = extent / (exm + 1);
    if (index >= g.dirEntries || it->entries[static_cast<std::size_t>(index)]) return false;
    it->entries[static_cast<std::size_t>(index)] = true;
    if (index == 0) it->firstSlot = slot;
    if (extent > it->lastExtent) {
      it->lastExtent = extent;
      it->records = e[kRecords];
      it->lastRecordBytes = e[kLastRecordBytes];
    }
  }
  for (const File& f : out.files) {
    const int last = f.lastExtent / (exm + 1);
    for (int i = 0; i <= last; ++i)
      if (!f.entries[static_cast<std::size_t>(i)]) return false;
  }
  return true;
}

struct Found {
  const Geometry* geometry = nullptr;
  Container container = Container::kRaw;
  Directory directory;
};

Container ContainerOf(const u8* head, std::size_t got) {
  if (got >= kDskExtended.size() && std::memcmp(head, kDskExtended.data(), kDskExtended.size()) == 0)
    return Container::kExtendedDsk;
  if (got >= kDskStandard.size() && std::memcmp(head, kDskStandard.data(), kDskStandard.size()) == 0)
    return Container::kDsk;
  return Container::kRaw;
}

// The format whose directory reads as one, for the image's size (raw) or
// its first sector number (DSK); false where none does.
bool FindFormat(ByteSource& src, Found& found) {
  u8 head[kDskHeaderSize] = {};
  const std::size_t got = src.ReadAt(0, head, sizeof head);
  found.container = ContainerOf(head, got);
  SectorMap map(src, found.container);
  int firstId = -1;
  if (found.container != Container::kRaw) {
    // A double-sided container holds a format of two sides, not one of these.
    if (head[kDskSides] != 1) return false;
    firstId = map.FirstSectorId();
  }
  int best = -1;
  for (const Geometry& g : kGeometries) {
    if (found.container == Container::kRaw ? g.ImageSize() != src.Size() : g.firstSectorId != firstId) continue;
    u8 dir[kMaxDirectoryBytes];
    Directory d;
    if (!ReadDirectory(src, map, g, dir) || !ParseDirectory(dir, g, d)) continue;
    // A blank directory (a formatted disk) shows in every format of its
    // size; one with files only in its own.
    const int score = static_cast<int>(d.files.size());
    if (score > best) {
      best = score;
      found.geometry = &g;
      found.directory = std::move(d);
    }
  }
  return found.geometry != nullptr;
}

// The stamp's time as the disk's clock read it; -1 for none.
i32 StampTime(const u8* stamp) {
  const u16 day = Le16(stamp);
  auto bcd = [](u8 b, int limit) { return (b >> 4) < 10 && (b & 15) < 10 && (b >> 4) * 10 + (b & 15) < limit; };
  if (day == 0 || !bcd(stamp[2], 24) || !bcd(stamp[3], 60)) return -1;
  const int hour = (stamp[2] >> 4) * 10 + (stamp[2] & 15), minute = (stamp[3] >> 4) * 10 + (stamp[3] & 15);
  return UnixToDos((kUnixDayBefore1978 + day) * 86400 + hour * 3600 + minute * 60);
}

// The update time of the entry in slot, from the stamp entry of its group
// of four; the create stamp where no update was stamped.
i32 FileTime(const u8* dir, int slot) {
  const u8* stamps = dir + (slot - slot % 4 + kStampSlot) * kEntrySize;
  if (stamps[kUser] != kStamps) return -1;
  const u8* own = stamps + 1 + (slot % 4) * kStampSize;
  const i32 updated = StampTime(own + kUpdateStamp);
  return updated != -1 ? updated : StampTime(own);
}

// Name and type without their blanks, joined by a dot; the separators of
// member paths stand as "_".
std::string FileName(const u8* name) {
  auto field = [](const u8* p, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += p[i] == '/' || p[i] == '\\' ? '_' : static_cast<char>(p[i]);
    TrimRight(s);
    return s;
  };
  std::string s = field(name, kNameSize);
  const std::string type = field(name + kNameSize, kTypeSize);
  if (!type.empty()) s += "." + type;
  return s;
}

// -mr: the sectors of a file's blocks, extent by extent in order, as many
// as its size takes. The entries are found again by name in the
// directory; a block list that ends before the size does, or a sector the
// image does not hold, leaves the file unreached.
void FileBytes(ReaderFrame& f, SectorMap& map, const Geometry& g, const u8* dir, const File& file, std::int64_t size) {
  const int exm = g.ExtentMask();
  const int wide = g.WideBlockNumbers() ? 2 : 1;
  std::vector<int> slots(static_cast<std::size_t>(g.dirEntries), -1);  // by entry index
  for (int slot = 0; slot < g.dirEntries; ++slot) {
    const u8* e = dir + slot * kEntrySize;
    if (e[kUser] != file.user) continue;
    bool same = true;
    for (int i = 0; i < kNameSize + kTypeSize && same; ++i) same = (e[kName + i] & 0x7F) == file.name[i];
    const int index = (e[kExtentHigh] * (kMaxExtentLow + 1) + e[kExtentLow]) / (exm + 1);
    if (same && index < g.dirEntries) slots[static_cast<std::size_t>(index)] = slot;
  }
  int skew[kMaxSectorsPerTrack];
  SkewTable(g, skew);
  const int sectorsPerBlock = g.blockSize / g.sectorSize;
  std::vector<host::FilePiece> pieces;
  std::int64_t left = size;
  for (std::size_t index = 0; index < slots.size() && left > 0; ++index) {
    if (slots[index] < 0) break;
    const u8* e = dir + slots[index] * kEntrySize;
    for (int i = 0; i < kBlockListSize && left > 0; i += wide) {
      const int block = wide == 2 ? Le16(e + kBlockList + i) : e[kBlockList + i];
      if (block == 0) return f.MemberUnreached(Unreached::kBroken);
      for (int k = 0; k < sectorsPerBlock && left > 0; ++k) {
        const int l = block * sectorsPerBlock + k;
        const std::int64_t pos = map.Find(g, g.reservedTracks + l / g.sectorsPerTrack, skew[l % g.sectorsPerTrack]);
        if (pos < 0) return f.MemberUnreached(Unreached::kBroken);
        pieces.push_back({pos, std::min<std::int64_t>(left, g.sectorSize)});
        left -= pieces.back().length;
      }
    }
  }
  if (left > 0) return f.MemberUnreached(Unreached::kBroken);
  f.MemberPieces(std::move(pieces));
}

class FrameSource final : public ByteSource {
 public:
  explicit FrameSource(ReaderFrame& f) : f_(f) {}
  std::size_t ReadAt(std::int64_t pos, void* dst, std::size_t n) override {
    f_.SeekTo(pos);
    return f_.ReadBlock(dst, n);
  }
  std::int64_t Size() override { return f_.FileSize(); }

 private:
  ReaderFrame& f_;
};

}  // namespace

bool IsCpmDiskImage(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (dataOffset != 0) return false;
  const Container c = ContainerOf(p.bytes, p.got);
  if (c == Container::kRaw && std::none_of(std::begin(kGeometries), std::end(kGeometries),
                                           [&](const Geometry& g) { return g.ImageSize() == p.fileSize; }))
    return false;
  FileSource src(&file);
  Found found;
  return FindFormat(src, found);
}

void ReadCpmDisk(ReaderFrame& f) {
  FrameSource src(f);
  Found found;
  if (!FindFormat(src, found)) {
    f.Damaged(DamageReason::kNotAHeader, 0);
    f.SetArchiver();
    return;
  }
  const Geometry& g = *found.geometry;
  SectorMap map(src, found.container);
  u8 dir[kMaxDirectoryBytes];
  ReadDirectory(src, map, g, dir);
  if (f.ViewComments() && !found.directory.label.empty()) {
    std::string label = FileName(reinterpret_cast<const u8*>(found.directory.label.data()));
    for (char c : label) f.AddComment(static_cast<u8>(c));
  }
  for (const File& file : found.directory.files) {
    std::int64_t size = std::int64_t{file.lastExtent} * kExtentSize + std::int64_t{file.records} * kRecordSize;
    if (file.records > 0 && file.lastRecordBytes > 0) size -= kRecordSize - file.lastRecordBytes;
    // Every file has its first extent (ParseDirectory saw to it), which
    // carries the attributes and the stamps.
    const u8* first = dir + file.firstSlot * kEntrySize;
    u16 attr = 0;
    if (first[kReadOnlyBit] & 0x80) attr |= atReadOnly;
    if (first[kSystemBit] & 0x80) attr |= atSystem;
    const i32 time = FileTime(dir, file.firstSlot);
    if (f.LooksInside() && size > 0) FileBytes(f, map, g, dir, file, size);
    f.AddEntry(size, size, time, -1, attr, std::to_string(file.user) + "\\" + FileName(file.name), HostOs::kCpm);
  }
  // A container cut short still lists its directory.
  if (found.container != Container::kRaw && map.End() > f.FileSize()) f.Damaged(DamageReason::kTruncated, f.FileSize());
  const char* form = found.container == Container::kDsk           ? " DSK Image"
                     : found.container == Container::kExtendedDsk ? " Extended DSK Image"
                                                                  : " Disk Image";
  f.SetArchiver(std::string("CP/M ") + g.name + form);
}

}  // namespace arv
