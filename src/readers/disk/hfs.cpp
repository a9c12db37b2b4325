// Macintosh HFS volumes, raw or in a DiskCopy 4.2 image (an 84-byte header,
// then the disk's blocks). The master directory block, 1024 bytes into the
// volume, gives the allocation blocks and the catalog file's extents; the
// catalog is a B-tree whose leaf nodes, linked from the first on, hold a
// record for every folder and file, keyed by the parent folder's ID and
// the name. The leaves are read in their chain's order (each folder's
// members together), and paths are built from the folders' IDs. A file's
// size is its data and resource forks together; for -mr its data fork is
// its bytes, from the first three extents the catalog record holds (the
// extents overflow file, where a fork has more, is not read). All values
// are big-endian.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// DiskCopy 4.2 header: the disk's name (a length byte and up to 63
// bytes), the image's data size, and the format's magic word.
constexpr int kDcNameLength = 0, kDcDataSize = 0x40, kDcMagic = 0x52, kDcHeader = 84;
constexpr u8 kDcMaxName = 63;
constexpr u16 kDcMagicWord = 0x0100;

// Master directory block.
constexpr int kMdbAt = 1024, kMdbBytes = 162;
constexpr int kSignature = 0, kAllocationBlocks = 18, kBlockSize = 20, kFirstBlock = 28, kVolumeName = 36,
              kCatalogSize = 146, kCatalogExtents = 150;
constexpr u16 kHfsSignature = 0x4244;  // "BD"
constexpr int kExtents = 3;
constexpr u8 kMaxVolumeName = 27;

// B-tree nodes: a 14-byte descriptor, records, and their offsets from the
// node's end backwards; the header node (0) says where the first leaf is.
constexpr int kNodeNext = 0, kNodeType = 8, kNodeRecords = 10, kDescriptor = 14;
constexpr u8 kLeafNode = 0xFF;
constexpr int kFirstLeaf = kDescriptor + 10, kNodeSize = kDescriptor + 18, kNodeCount = kDescriptor + 22;

// Catalog keys (a length byte, a reserved byte, the parent's ID and the
// name) and the folder and file records after them, at an even offset.
constexpr int kKeyParent = 2, kKeyNameLength = 6, kKeyName = 7;
constexpr u8 kMaxNodeName = 31;
constexpr u8 kFolderRecord = 1, kFileRecord = 2;
constexpr int kFolderBytes = 70, kFolderId = 6, kFolderModified = 14, kFolderFinderFlags = 30;
constexpr int kFileBytes = 102, kFileFlags = 2, kFileFinderFlags = 12, kFileDataLength = 26, kFileRsrcLength = 36,
              kFileModified = 48, kFileDataExtents = 74;
constexpr u8 kFileLocked = 0x01;
constexpr u16 kFinderInvisible = 0x4000;
constexpr u32 kRootParent = 1, kRootFolder = 2;

// The walk's bounds: nodes read, and the folder depth of a path.
constexpr std::size_t kMaxNodes = 1 << 20;
constexpr int kMaxDepth = 256;
constexpr std::size_t kMaxKeptPathBytes = 16 << 20;

struct Extent {
  u32 start, count;
};

struct Catalog {
  std::int64_t blocks = 0;  // the volume's first allocation block, as a file offset
  std::int64_t blockSize = 0;
  std::int64_t size = 0;
  Extent extents[kExtents] = {};
};

// The offset of the volume in the file: 0, or after a DiskCopy 4.2 header;
// -1 where no HFS volume is there. mdb receives its master directory block.
template <class ReadAt>
std::int64_t FindVolume(std::int64_t fileSize, ReadAt readAt, u8* mdb) {
  u8 dc[kDcHeader] = {};
  std::int64_t base = 0;
  if (readAt(0, dc, kDcHeader) == kDcHeader && dc[kDcNameLength] <= kDcMaxName &&
      Be16(dc + kDcMagic) == kDcMagicWord) {
    const std::int64_t data = Be32(dc + kDcDataSize);
    if (data > 0 && data % 512 == 0 && kDcHeader + data <= fileSize) base = kDcHeader;
  }
  if (readAt(base + kMdbAt, mdb, kMdbBytes) != kMdbBytes) return -1;
  const u32 blockSize = Be32(mdb + kBlockSize);
  const bool sane = Be16(mdb + kSignature) == kHfsSignature && blockSize != 0 && blockSize % 512 == 0 &&
                    Be16(mdb + kAllocationBlocks) != 0 && Be32(mdb + kCatalogSize) != 0 &&
                    Be16(mdb + kCatalogExtents + 2) != 0 && mdb[kVolumeName] >= 1 &&
                    mdb[kVolumeName] <= kMaxVolumeName;
  return sane ? base : -1;
}

struct Record {
  bool folder;
  u32 parent, id;  // id: a folder's own
  std::string name;
  std::int64_t size;
  i32 time;
  u16 attr;
};

// -mr: where a file's data fork lies (kept beside each record only then).
struct DataFork {
  std::int64_t length;
  Extent extents[kExtents];
};

class HfsCatalog {
 public:
  HfsCatalog(ReaderFrame& f, const Catalog& c) : f_(f), c_(c) {}

  void Read() {
    u8 header[kDescriptor + 32];
    const std::int64_t at = NodeOffset(0, kDescriptor + 32);
    f_.SeekTo(at);
    if (at < 0 || !f_.ReadExact(header, sizeof header)) {
      if (at < 0) f_.Damaged(DamageReason::kOutOfRange, c_.blocks);
      return;
    }
    nodeSize_ = Be16(header + kNodeSize);
    if (nodeSize_ < 512 || nodeSize_ > 32768 || (nodeSize_ & (nodeSize_ - 1)) != 0) {
      f_.Damaged(DamageReason::kOutOfRange, at + kNodeSize);
      return;
    }
    const std::size_t nodes = std::min<std::size_t>(Be32(header + kNodeCount), kMaxNodes);
    std::vector<u8> node(nodeSize_);
    std::unordered_set<u32> visited;
    for (u32 n = Be32(header + kFirstLeaf); n != 0;) {
      const std::int64_t offset = NodeOffset(n, nodeSize_);
      if (offset < 0 || n >= nodes) {
        f_.Damaged(DamageReason::kOutOfRange);
        return;
      }
      if (!visited.insert(n).second) {
        f_.Damaged(DamageReason::kLoop, offset);
        return;
      }
      f_.SeekTo(offset);
      if (!f_.ReadExact(node.data(), nodeSize_)) return;
      if (node[kNodeType] != kLeafNode) {
        f_.Damaged(DamageReason::kNotAHeader, offset);
        return;
      }
      ReadLeaf(node.data(), offset);
      n = Be32(node.data() + kNodeNext);
    }
  }

  void List() {
    for (const Record& r : records_) {
      if (r.folder && r.parent == kRootParent) continue;  // the volume's root
      std::string full = PathOf(r.parent);
      full = Cut(full + r.name, kMaxMemberName);
      if (r.folder) {
        full = Cut(full + "\\", kMaxMemberName);
        f_.AddEntry(0, 0, r.time, -1, r.attr | atDirectory, full, HostOs::kMac, NameForm::kAsStored);
      } else {
        if (f_.LooksInside()) ForkBytes(forks_[static_cast<std::size_t>(&r - records_.data())]);
        f_.AddEntry(r.size, r.size, r.time, -1, r.attr, full, HostOs::kMac, NameForm::kAsStored);
      }
    }
  }

 private:
  // The file offset of n bytes at node n of the catalog, through its
  // extents; -1 where they lie beyond the catalog.
  std::int64_t NodeOffset(u32 n, std::int64_t bytes) const {
    std::int64_t at = std::int64_t{n} * (nodeSize_ ? nodeSize_ : 512);
    if (at + bytes > c_.size) return -1;
    for (const auto& e : c_.extents) {
      const std::int64_t length = std::int64_t{e.count} * c_.blockSize;
      if (at + bytes <= length) return c_.blocks + std::int64_t{e.start} * c_.blockSize + at;
      at -= length;
    }
    return -1;
  }

  // -mr: the file's data fork, extent by extent. A fork longer than its
  // three extents goes on in the extents overflow file, which is not read;
  // one without data (a resource fork only) is not examined.
  void ForkBytes(const DataFork& fork) {
    std::vector<host::FilePiece> pieces;
    std::int64_t left = fork.length;
    for (const Extent& e : fork.extents) {
      if (left == 0) break;
      const std::int64_t length = std::min(left, std::int64_t{e.count} * c_.blockSize);
      if (length == 0) break;
      pieces.push_back({c_.blocks + std::int64_t{e.start} * c_.blockSize, length});
      left -= length;
    }
    if (fork.length == 0 || left > 0) return f_.MemberUnreached(Unreached::kNotRead);
    f_.MemberPieces(std::move(pieces));
  }

  void ReadLeaf(const u8* node, std::int64_t offset) {
    const int count = Be16(node + kNodeRecords);
    // The offsets of the records and of the free space after them.
    if (kDescriptor + 2 * (count + 1) > static_cast<int>(nodeSize_)) {
      f_.Damaged(DamageReason::kOutOfRange, offset + kNodeRecords);
      return;
    }
    auto recordAt = [&](int i) { return static_cast<int>(Be16(node + nodeSize_ - 2 * (i + 1))); };
    const int table = static_cast<int>(nodeSize_) - 2 * (count + 1);
    for (int i = 0; i < count; ++i) {
      const int start = recordAt(i), end = recordAt(i + 1);
      if (start < kDescriptor || end <= start || end > table) {
        f_.Damaged(DamageReason::kNotAHeader, offset + start);
        return;
      }
      ReadRecord(node + start, end - start);
    }
  }

  void ReadRecord(const u8* r, int length) {
    const int keyLength = r[0];
    const u8 nameLength = r[kKeyNameLength];
    if (keyLength < kKeyName - 1 || nameLength > kMaxNodeName || kKeyName + nameLength > 1 + keyLength) return;
    const int data = (1 + keyLength + 1) & ~1;
    if (data >= length) return;
    const u8* d = r + data;
    Record rec{};
    rec.parent = Be32(r + kKeyParent);
    rec.name.assign(reinterpret_cast<const char*>(r + kKeyName), nameLength);
    SanitizeName(rec.name);
    if (d[0] == kFolderRecord && data + kFolderBytes <= length) {
      rec.folder = true;
      rec.id = Be32(d + kFolderId);
      rec.time = MacToDos(Be32(d + kFolderModified));
      rec.attr = (Be16(d + kFolderFinderFlags) & kFinderInvisible) ? atHidden : 0;
      folders_.emplace(rec.id, records_.size());
    } else if (d[0] == kFileRecord && data + kFileBytes <= length) {
      rec.size = std::int64_t{Be32(d + kFileDataLength)} + Be32(d + kFileRsrcLength);
      if (f_.LooksInside()) {
        DataFork fork{Be32(d + kFileDataLength), {}};
        for (int i = 0; i < kExtents; ++i)
          fork.extents[i] = {Be16(d + kFileDataExtents + 4 * i), Be16(d + kFileDataExtents + 4 * i + 2)};
        forks_.resize(records_.size());
        forks_.push_back(fork);
      }
      rec.time = MacToDos(Be32(d + kFileModified));
      if (d[kFileFlags] & kFileLocked) rec.attr |= atReadOnly;
      if (Be16(d + kFileFinderFlags) & kFinderInvisible) rec.attr |= atHidden;
    } else {
      return;  // a thread record, or one too short for its kind
    }
    records_.push_back(std::move(rec));
  }

  // The path of folder id with its trailing backslash (empty for the
  // root), from its parents' names. Paths are kept for the folders asked
  // for again, up to a bound on the bytes kept (a path is many times the
  // record it is built for).
  std::string PathOf(u32 id) {
    if (id == kRootFolder) return "";
    if (auto p = paths_.find(id); p != paths_.end()) return p->second;
    // The chain up to the root or to a folder whose path is kept.
    std::vector<std::size_t> chain;
    std::unordered_set<u32> seen;
    u32 at = id;
    while (at != kRootFolder && paths_.find(at) == paths_.end()) {
      auto folder = folders_.find(at);
      if (folder == folders_.end() || !seen.insert(at).second || static_cast<int>(chain.size()) >= kMaxDepth) {
        f_.Damaged(folder == folders_.end()                       ? DamageReason::kOutOfRange
                   : static_cast<int>(chain.size()) >= kMaxDepth ? DamageReason::kTooDeep
                                                                 : DamageReason::kLoop,
                   -1);
        break;
      }
      chain.push_back(folder->second);
      at = records_[folder->second].parent;
    }
    std::string path;
    if (auto p = paths_.find(at); p != paths_.end()) path = p->second;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const Record& folder = records_[*it];
      path = Cut(path + folder.name + "\\", kMaxMemberName);
      Keep(folder.id, path);
    }
    return path;
  }

  void Keep(u32 id, const std::string& path) {
    if (keptBytes_ > kMaxKeptPathBytes) return;
    if (paths_.emplace(id, path).second) keptBytes_ += path.size();
  }

  ReaderFrame& f_;
  const Catalog& c_;
  u32 nodeSize_ = 0;
  std::vector<Record> records_;
  std::vector<DataFork> forks_;  // -mr: by the records' index (folders' empty)
  std::unordered_map<u32, std::size_t> folders_;
  std::unordered_map<u32, std::string> paths_;
  std::size_t keptBytes_ = 0;
};

}  // namespace

bool IsHfsImage(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (dataOffset != 0 || p.fileSize < kMdbAt + kMdbBytes) return false;
  u8 mdb[kMdbBytes];
  auto readAt = [&file](std::int64_t pos, u8* dst, std::size_t n) {
    file.Seek(pos);
    return file.Read(dst, n);
  };
  return FindVolume(p.fileSize, readAt, mdb) >= 0;
}

void ReadHfs(ReaderFrame& f) {
  u8 mdb[kMdbBytes];
  auto readAt = [&f](std::int64_t pos, u8* dst, std::size_t n) {
    f.SeekTo(pos);
    return f.ReadBlock(dst, n);
  };
  const std::int64_t base = FindVolume(f.FileSize(), readAt, mdb);
  if (base < 0) {
    f.Damaged(DamageReason::kNotAHeader, kMdbAt);
    f.SetArchiver("HFS Disk Image");
    return;
  }
  Catalog c;
  c.blockSize = Be32(mdb + kBlockSize);
  c.blocks = base + std::int64_t{Be16(mdb + kFirstBlock)} * 512;
  c.size = Be32(mdb + kCatalogSize);
  for (int i = 0; i < kExtents; ++i)
    c.extents[i] = {Be16(mdb + kCatalogExtents + 4 * i), Be16(mdb + kCatalogExtents + 4 * i + 2)};
  HfsCatalog catalog(f, c);
  catalog.Read();
  catalog.List();
  if (f.ViewComments())
    for (u8 i = 0; i < mdb[kVolumeName]; ++i) f.AddComment(mdb[kVolumeName + 1 + i]);
  f.SetArchiver(base == 0 ? "HFS Disk Image" : "DiskCopy 4.2 HFS Disk Image");
}

}  // namespace arv
