// FAT12, FAT16 and FAT32 disk images: a floppy or a volume on its own (the
// boot sector's parameter block says where the FATs, the root directory and
// the data clusters lie), a DOS 1.x floppy without a parameter block (its
// size and the media byte at the FAT's start give its layout), or a hard
// disk image whose master boot record holds FAT partitions, each listed
// under its number. Directories are read entry by entry, each directory's
// members together and then its subdirectories in turn, as a DOS lister
// shows a tree; a file's cluster chain is followed only for -mr, to hand
// its clusters over as the file's bytes. Names are the DOS 8.3 names in
// the code page, or the VFAT long names in UTF-8 where the checksum ties
// them to their short entry.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "host/codepage.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Boot sector and its parameter block.
constexpr int kBytesPerSector = 0x0B, kSectorsPerCluster = 0x0D, kReservedSectors = 0x0E, kFatCount = 0x10,
              kRootEntries = 0x11, kTotalSectors16 = 0x13, kMedia = 0x15, kFatSectors16 = 0x16,
              kTotalSectors32 = 0x20, kFatSectors32 = 0x24, kRootCluster = 0x2C;
constexpr int kBootSignature = 510;
constexpr int kSector = 512;

// The master boot record's four partition entries.
constexpr int kPartitionTable = 446, kPartitionEntry = 16, kPartitions = 4;
constexpr int kPartitionBoot = 0, kPartitionType = 4, kPartitionStart = 8;
constexpr u8 kFatPartitionTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};

// Directory entries, short and long.
constexpr int kEntry = 32;
constexpr int kName = 0, kExt = 8, kAttr = 11, kCase = 12, kClusterHigh = 20, kTime = 22, kClusterLow = 26, kSize = 28;
constexpr int kLongOrder = 0, kLongChecksum = 13;
constexpr int kLongPieces[][2] = {{1, 5}, {14, 6}, {28, 2}};  // offset, UCS-2 units
constexpr int kLongUnits = 13, kMaxLongEntries = 20;
constexpr u8 kEndOfDirectory = 0x00, kDeleted = 0xE5, kStoredE5 = 0x05;
// Windows NT keeps an all-lower-case base or extension as a short name
// with these bits, and shows it so, as every later lister does.
constexpr u8 kLowerBase = 0x08, kLowerExt = 0x10;
constexpr u8 kAttrLongName = 0x0F, kLastLongEntry = 0x40;
constexpr u8 kAttrVolume = 0x08, kAttrDirectory = 0x10;
constexpr u16 kMemberAttributes = atReadOnly | atHidden | atSystem | atDirectory | atArchive;

// Fewer clusters than these make a FAT12 or FAT16 volume; FAT32 is the
// volume whose parameter block gives no 16-bit FAT size.
constexpr u32 kFat16Clusters = 4085;

// The walk's bounds: directories read, and their depth.
constexpr std::size_t kMaxDirectories = 65536;
constexpr int kMaxDepth = 256;

struct Volume {
  int bits = 12;
  std::int64_t fatStart = 0;
  std::int64_t fatBytes = 0;
  std::int64_t rootStart = 0;  // the fixed root directory of FAT12 and FAT16
  u32 rootEntries = 0;
  u32 rootCluster = 0;  // FAT32
  std::int64_t dataStart = 0;
  std::int64_t clusterBytes = 0;
  u32 clusters = 0;  // data clusters, numbered from 2
};

constexpr bool PowerOfTwo(u32 v) { return v != 0 && (v & (v - 1)) == 0; }

// The layout a boot sector at base gives, where its parameter block is one
// a formatter wrote; the media byte is checked against the FAT's first
// byte by the caller.
bool ParseBootSector(const u8* b, std::int64_t base, Volume& v) {
  const bool jump = (b[0] == 0xEB && b[2] == 0x90) || b[0] == 0xE9;
  const u32 bps = Le16(b + kBytesPerSector), spc = b[kSectorsPerCluster];
  const u32 reserved = Le16(b + kReservedSectors), fats = b[kFatCount];
  if (!jump || bps < 512 || bps > 4096 || !PowerOfTwo(bps) || !PowerOfTwo(spc) || reserved == 0 ||
      (fats != 1 && fats != 2) || b[kMedia] < 0xF0)
    return false;
  const u32 total = Le16(b + kTotalSectors16) != 0 ? Le16(b + kTotalSectors16) : Le32(b + kTotalSectors32);
  const u32 fat16 = Le16(b + kFatSectors16);
  const u32 fatSectors = fat16 != 0 ? fat16 : Le32(b + kFatSectors32);
  v.rootEntries = Le16(b + kRootEntries);
  if (fatSectors == 0 || total == 0 || (fat16 == 0) != (v.rootEntries == 0)) return false;
  const std::int64_t rootSectors = (std::int64_t{v.rootEntries} * kEntry + bps - 1) / bps;
  const std::int64_t meta = reserved + std::int64_t{fats} * fatSectors + rootSectors;
  if (meta >= total || (total - meta) / spc == 0) return false;
  const std::int64_t clusters = (total - meta) / spc;
  v.bits = fat16 == 0 ? 32 : clusters < kFat16Clusters ? 12 : 16;
  v.fatStart = base + std::int64_t{reserved} * bps;
  v.fatBytes = std::int64_t{fatSectors} * bps;
  v.rootStart = v.fatStart + std::int64_t{fats} * v.fatBytes;
  v.rootCluster = v.bits == 32 ? Le32(b + kRootCluster) : 0;
  v.dataStart = v.rootStart + rootSectors * bps;
  v.clusterBytes = std::int64_t{bps} * spc;
  // Clusters beyond what the FAT can describe are none.
  const std::int64_t described = v.fatBytes * 8 / v.bits - 2;
  v.clusters = static_cast<u32>(std::min<std::int64_t>({clusters, described, 0x0FFFFFF5}));
  return v.clusters > 0;
}

// DOS 1.x floppies: no parameter block; the size and the media byte fix
// the layout.
struct Dos1Format {
  std::int64_t size;
  u8 media;
  u32 sectorsPerCluster, fatSectors, rootEntries;
};
constexpr Dos1Format kDos1Formats[] = {
    {160 * 1024, 0xFE, 1, 1, 64},
    {180 * 1024, 0xFC, 1, 2, 64},
    {320 * 1024, 0xFF, 2, 1, 112},
    {360 * 1024, 0xFD, 2, 2, 112},
};

bool Dos1Layout(std::int64_t fileSize, const u8* fat, Volume& v) {
  for (const Dos1Format& d : kDos1Formats) {
    if (d.size != fileSize || fat[0] != d.media || fat[1] != 0xFF || fat[2] != 0xFF) continue;
    v.bits = 12;
    v.fatStart = kSector;
    v.fatBytes = std::int64_t{d.fatSectors} * kSector;
    v.rootStart = v.fatStart + 2 * v.fatBytes;
    v.rootEntries = d.rootEntries;
    v.dataStart = v.rootStart + std::int64_t{d.rootEntries} * kEntry;
    v.clusterBytes = std::int64_t{d.sectorsPerCluster} * kSector;
    v.clusters = static_cast<u32>((d.size - v.dataStart) / v.clusterBytes);
    return true;
  }
  return false;
}

// Where the image's volumes lie, read through a function that delivers n
// bytes at an offset (the probe reads the file, the reader its frame).
struct Layout {
  enum Kind { kNone, kSingle, kPartitioned } kind = kNone;
  Volume volumes[kPartitions];
  int numbers[kPartitions] = {};
  int count = 0;
};

template <class ReadAt>
bool VolumeAt(std::int64_t base, ReadAt readAt, Volume& v) {
  u8 boot[kSector] = {};
  if (readAt(base, boot, kSector) != kSector || !ParseBootSector(boot, base, v)) return false;
  u8 media = 0;
  return readAt(v.fatStart, &media, 1) == 1 && media == boot[kMedia];
}

template <class ReadAt>
Layout FindVolumes(std::int64_t fileSize, ReadAt readAt) {
  Layout l;
  u8 first[kSector] = {};
  if (readAt(0, first, kSector) != kSector) return l;
  if (VolumeAt(0, readAt, l.volumes[0])) {
    l.kind = Layout::kSingle;
    l.count = 1;
    return l;
  }
  u8 fat[3] = {};
  bool dos1Size = false;
  for (const Dos1Format& d : kDos1Formats) dos1Size |= d.size == fileSize;
  if (dos1Size && readAt(kSector, fat, 3) == 3 && Dos1Layout(fileSize, fat, l.volumes[0])) {
    l.kind = Layout::kSingle;
    l.count = 1;
    return l;
  }
  if (first[kBootSignature] != 0x55 || first[kBootSignature + 1] != 0xAA) return l;
  for (int i = 0; i < kPartitions; ++i) {
    const u8* e = first + kPartitionTable + i * kPartitionEntry;
    if (e[kPartitionBoot] != 0 && e[kPartitionBoot] != 0x80) return l;
  }
  for (int i = 0; i < kPartitions; ++i) {
    const u8* e = first + kPartitionTable + i * kPartitionEntry;
    bool fatType = false;
    for (u8 t : kFatPartitionTypes) fatType |= e[kPartitionType] == t;
    const std::int64_t start = std::int64_t{Le32(e + kPartitionStart)} * kSector;
    if (!fatType || start == 0 || start >= fileSize || !VolumeAt(start, readAt, l.volumes[l.count])) continue;
    l.numbers[l.count++] = i + 1;
  }
  if (l.count > 0) l.kind = Layout::kPartitioned;
  return l;
}

// A name and the character set of its bytes.
struct Name {
  std::string text;
  bool utf8 = false;
};

// path and part joined: where one is UTF-8, the other is brought over
// from the code page.
Name Join(const Name& path, const Name& part) {
  if (path.utf8 == part.utf8) return {path.text + part.text, path.utf8};
  if (path.utf8) return {path.text + host::Cp437ToUtf8(part.text), true};
  return {host::Cp437ToUtf8(path.text) + part.text, true};
}

// The checksum of the 11-byte short name that its long entries carry.
u8 ShortNameChecksum(const u8* e) {
  u8 sum = 0;
  for (int i = 0; i < 11; ++i) sum = static_cast<u8>(((sum & 1) << 7) + (sum >> 1) + e[i]);
  return sum;
}

std::string ShortName(const u8* e) {
  int base = 8, ext = 3;
  while (base > 0 && e[kName + base - 1] == ' ') --base;
  while (ext > 0 && e[kExt + ext - 1] == ' ') --ext;
  auto part = [e](int at, int n, bool lower) {
    std::string s(reinterpret_cast<const char*>(e + at), n);
    if (lower)
      for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::string s = part(kName, base, e[kCase] & kLowerBase);
  if (!s.empty() && static_cast<u8>(s[0]) == kStoredE5) s[0] = static_cast<char>(kDeleted);
  if (ext > 0) {
    s += '.';
    s += part(kExt, ext, e[kCase] & kLowerExt);
  }
  return s;
}

// The long name that the entries before a short entry spell, last piece
// first: whole (every piece from the one marked last down to 1) and with
// one checksum.
class LongName {
 public:
  void Reset() { expect_ = 0; }
  void Add(const u8* e) {
    const int order = e[kLongOrder] & 0x1F;
    if (e[kLongOrder] & kLastLongEntry) {
      if (order == 0 || order > kMaxLongEntries) return Reset();
      units_.assign(static_cast<std::size_t>(order) * kLongUnits, 0);
      checksum_ = e[kLongChecksum];
    } else if (order != expect_ - 1 || e[kLongChecksum] != checksum_ || expect_ == 0) {
      return Reset();
    }
    expect_ = order;
    std::size_t at = static_cast<std::size_t>(order - 1) * kLongUnits;
    for (const auto& piece : kLongPieces)
      for (int i = 0; i < piece[1]; ++i) units_[at++] = static_cast<char16_t>(Le16(e + piece[0] + 2 * i));
  }
  // The long name of the short entry e, or false where there is none.
  bool For(const u8* e, std::string& out) {
    const bool whole = expect_ == 1 && checksum_ == ShortNameChecksum(e);
    Reset();
    if (!whole) return false;
    std::size_t n = 0;
    while (n < units_.size() && units_[n] != 0) ++n;
    if (n == 0) return false;
    out.clear();
    host::AppendUtf16(out, units_.data(), n);
    return true;
  }

 private:
  std::u16string units_;
  int expect_ = 0;
  u8 checksum_ = 0;
};

// A directory to read: its first cluster (0: the fixed root directory of
// FAT12 and FAT16), its node in the tree of names, and its depth.
struct Pending {
  u32 cluster;
  u32 node;
  int depth;
};

// The tree of directory names: each pending directory's path is built
// from its parents' names only when it is read, so that what is held for
// the directories still to read is one name each.
struct PathNode {
  u32 parent;
  Name name;  // with its trailing backslash; the root's is the partition's number or empty
};
constexpr u32 kNoParent = 0xFFFFFFFF;

class FatWalk {
 public:
  FatWalk(ReaderFrame& f, const Volume& v, std::size_t& directories) : f_(f), v_(v), directories_(directories) {}

  // The volume's tree under prefix; its label is kept in label.
  void Walk(const std::string& prefix, std::string& label) {
    label_ = &label;
    nodes_.push_back({kNoParent, {prefix, false}});
    std::vector<Pending> stack;
    stack.push_back({v_.bits == 32 ? v_.rootCluster : 0, 0, 0});
    while (!stack.empty()) {
      const Pending d = stack.back();
      stack.pop_back();
      subdirectories_.clear();
      path_ = PathOf(d.node);
      ReadDirectory(d);
      // The first subdirectory is read next.
      stack.insert(stack.end(), subdirectories_.rbegin(), subdirectories_.rend());
    }
  }

 private:
  Name PathOf(u32 node) const {
    std::vector<const Name*> names;
    for (; node != kNoParent; node = nodes_[node].parent) names.push_back(&nodes_[node].name);
    Name path;
    for (auto it = names.rbegin(); it != names.rend() && path.text.size() < kMaxMemberName; ++it)
      path = Join(path, **it);
    if (path.text.size() > kMaxMemberName) path.text.resize(kMaxMemberName);
    return path;
  }

  std::int64_t ClusterOffset(u32 c) const { return v_.dataStart + std::int64_t{c - 2} * v_.clusterBytes; }

  // The FAT's entry for cluster c.
  u32 Next(u32 c) {
    if (v_.bits == 12) {
      f_.SeekTo(v_.fatStart + c + c / 2);
      const u16 w = f_.ReadWord();
      return (c & 1) ? w >> 4 : w & 0x0FFF;
    }
    f_.SeekTo(v_.fatStart + std::int64_t{c} * (v_.bits / 8));
    return v_.bits == 16 ? f_.ReadWord() : f_.ReadLong() & 0x0FFFFFFF;
  }
  u32 EndOfChain() const { return v_.bits == 12 ? 0xFF8 : v_.bits == 16 ? 0xFFF8 : 0x0FFFFFF8; }
  bool InRange(u32 c) const { return c >= 2 && c - 2 < v_.clusters; }

  void ReadDirectory(const Pending& d) {
    longName_.Reset();
    if (d.cluster == 0) {
      ReadEntries(d, v_.rootStart, std::int64_t{v_.rootEntries} * kEntry);
      return;
    }
    std::int64_t link = -1;  // where the FAT gave the cluster, for the damage offset
    for (u32 c = d.cluster;;) {
      if (!InRange(c)) {
        f_.Damaged(DamageReason::kOutOfRange, link);
        return;
      }
      if (!visited_.insert(c).second) {
        f_.Damaged(DamageReason::kLoop, link);
        return;
      }
      if (!ReadEntries(d, ClusterOffset(c), v_.clusterBytes)) return;
      const u32 next = Next(c);
      link = f_.FilePosition() - (v_.bits == 32 ? 4 : 2);
      if (next >= EndOfChain()) return;
      c = next;
    }
  }

  // The entries of n bytes at offset; false at the directory's end.
  bool ReadEntries(const Pending& d, std::int64_t offset, std::int64_t n) {
    for (std::int64_t at = offset; at < offset + n; at += kEntry) {
      u8 e[kEntry];
      f_.SeekTo(at);
      if (!f_.ReadExact(e, kEntry)) return false;
      if (e[kName] == kEndOfDirectory) return false;
      if (e[kName] == kDeleted) {
        longName_.Reset();
        continue;
      }
      if ((e[kAttr] & 0x3F) == kAttrLongName) {
        longName_.Add(e);
        continue;
      }
      AddMember(d, e, at);
    }
    return true;
  }

  void AddMember(const Pending& d, const u8* e, std::int64_t at) {
    Name part;
    part.utf8 = longName_.For(e, part.text);
    if (!part.utf8) part.text = ShortName(e);
    const u8 attr = e[kAttr];
    if (attr & kAttrVolume) {
      if (d.depth == 0 && label_->empty()) *label_ = LabelOf(e);
      return;
    }
    if (!part.utf8 && (part.text == "." || part.text == "..")) return;
    const i32 time = static_cast<i32>(Le32(e + kTime));
    const u16 bits = attr & kMemberAttributes;
    const NameCharset charset = part.utf8 || path_.utf8 ? NameCharset::kUtf8 : NameCharset::kCodePage;
    if (!(attr & kAttrDirectory)) {
      const Name full = Join(path_, part);
      if (f_.LooksInside()) FileBytes(e);
      f_.AddEntry(Le32(e + kSize), Le32(e + kSize), time, -1, bits, full.text, HostOs::kDos, NameForm::kMemberName,
                  charset);
      return;
    }
    part.text += '\\';
    f_.AddEntry(0, 0, time, -1, bits, Join(path_, part).text, HostOs::kDos, NameForm::kMemberName, charset);
    const u32 cluster = (v_.bits == 32 ? u32{Le16(e + kClusterHigh)} << 16 : 0) | Le16(e + kClusterLow);
    if (!InRange(cluster)) {
      f_.Damaged(DamageReason::kOutOfRange, at);
      return;
    }
    if (d.depth + 1 > kMaxDepth) {
      f_.Damaged(DamageReason::kTooDeep, at);
      return;
    }
    if (++directories_ > kMaxDirectories) {
      f_.Mark(Status::kTooManyEntries);
      return;
    }
    nodes_.push_back({d.node, std::move(part)});
    subdirectories_.push_back({cluster, static_cast<u32>(nodes_.size() - 1), d.depth + 1});
  }

  // -mr: the clusters of the file whose entry is e, as many as its size
  // takes. A chain that ends early, leaves the clusters the file holds,
  // loops or crosses a file's chain read before leaves the file unreached;
  // the listing says nothing of it, as no chain of a file is read for it.
  void FileBytes(const u8* e) {
    const std::int64_t size = Le32(e + kSize);
    if (size == 0) return;
    const u32 first = (v_.bits == 32 ? u32{Le16(e + kClusterHigh)} << 16 : 0) | Le16(e + kClusterLow);
    // Only the clusters that start inside the image can hold its bytes:
    // they bound the walk and the map of clusters taken.
    const std::int64_t inImage =
        f_.FileSize() > v_.dataStart ? (f_.FileSize() - v_.dataStart + v_.clusterBytes - 1) / v_.clusterBytes : 0;
    const u32 usable = static_cast<u32>(std::min<std::int64_t>(v_.clusters, inImage));
    const std::int64_t need = (size + v_.clusterBytes - 1) / v_.clusterBytes;
    if (need > usable) return f_.MemberUnreached(Unreached::kBroken);
    if (taken_.empty()) taken_.resize(usable);
    std::vector<host::FilePiece> pieces;
    std::int64_t left = size;
    for (u32 c = first;;) {
      if (c < 2 || c - 2 >= usable || taken_[c - 2]) return f_.MemberUnreached(Unreached::kBroken);
      taken_[c - 2] = true;
      pieces.push_back({ClusterOffset(c), std::min(left, v_.clusterBytes)});
      left -= pieces.back().length;
      if (left == 0) break;
      c = Next(c);
    }
    f_.MemberPieces(std::move(pieces));
  }

  static std::string LabelOf(const u8* e) {
    int n = 11;
    while (n > 0 && e[n - 1] == ' ') --n;
    return std::string(reinterpret_cast<const char*>(e), n);
  }

  ReaderFrame& f_;
  const Volume& v_;
  std::size_t& directories_;
  std::string* label_ = nullptr;
  LongName longName_;
  std::vector<PathNode> nodes_;
  Name path_;  // of the directory being read
  std::vector<Pending> subdirectories_;
  std::unordered_set<u32> visited_;
  std::vector<bool> taken_;  // -mr: the clusters of the files walked, from 2
};

}  // namespace

bool IsFatImage(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (dataOffset != 0 || p.fileSize < 2 * kSector) return false;
  auto readAt = [&file](std::int64_t pos, u8* dst, std::size_t n) {
    file.Seek(pos);
    return file.Read(dst, n);
  };
  return FindVolumes(p.fileSize, readAt).kind != Layout::kNone;
}

void ReadFat(ReaderFrame& f) {
  auto readAt = [&f](std::int64_t pos, u8* dst, std::size_t n) {
    f.SeekTo(pos);
    return f.ReadBlock(dst, n);
  };
  const Layout l = FindVolumes(f.FileSize(), readAt);
  if (l.kind == Layout::kNone) {
    f.Damaged(DamageReason::kNotAHeader, 0);
    f.SetArchiver();
    return;
  }
  std::size_t directories = 0;
  std::string comment;
  for (int i = 0; i < l.count; ++i) {
    const std::string prefix = l.kind == Layout::kPartitioned ? std::to_string(l.numbers[i]) + "\\" : "";
    std::string label;
    FatWalk walk(f, l.volumes[i], directories);
    walk.Walk(prefix, label);
    if (label.empty()) continue;
    if (!comment.empty()) comment += '\n';
    comment += l.kind == Layout::kPartitioned ? std::to_string(l.numbers[i]) + ": " + label : label;
  }
  if (f.ViewComments())
    for (char c : comment) f.AddComment(static_cast<u8>(c));
  if (l.kind == Layout::kPartitioned) {
    f.SetArchiver("Partitioned Disk Image");
  } else {
    f.SetArchiver("FAT" + std::to_string(l.volumes[0].bits) + " Disk Image");
  }
}

}  // namespace arv
