// ISO 9660 disc images: volume descriptors from sector 16 on; the primary
// one gives the root directory, whose records (files and subdirectories)
// are walked directory by directory, each directory's members together as
// a disc lister shows them. Names come from Rock Ridge entries where the
// records carry them, else from the Joliet tree where a supplementary
// descriptor has one, else from the plain 8.3 names with their version
// numbers taken off.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>

#include "common/datetime.h"
#include "common/text.h"
#include "host/codepage.h"
#include "readers/cursor.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::int64_t kSector = 2048;
constexpr int kFirstDescriptor = 16;
// Descriptors before the terminator; real discs have a handful.
constexpr int kMaxDescriptors = 64;
constexpr u8 kTypePrimary = 1, kTypeSupplementary = 2, kTypeTerminator = 255;
// Volume descriptor fields.
constexpr int kVolumeSpaceSize = 80, kEscapes = 88, kBlockSize = 128, kRootRecord = 156;

// Directory record fields (both-endian values are read little-endian).
constexpr int kRecordLength = 0, kExtent = 2, kDataLength = 10, kDate = 18, kFlags = 25, kNameLength = 32,
              kName = 33;
constexpr int kMinRecord = 34;
constexpr u8 kFlagHidden = 0x01, kFlagDirectory = 0x02, kFlagAssociated = 0x04, kFlagMultiExtent = 0x80;

// The walk's bounds: directories visited, their depth, and a continuation
// area per record followed at most this often.
constexpr std::size_t kMaxDirectories = 65536;
constexpr int kMaxDepth = 256;
constexpr int kMaxContinuations = 4;
constexpr std::size_t kMaxNameBytes = kMaxName;

enum class Names { kPlain, kJoliet, kRockRidge };

struct Directory {
  u32 extent;
  u32 size;
  std::string path;  // with its trailing backslash, empty for the root
  int depth;
};

// What the system use area of a record says, as Rock Ridge writes it.
struct RockRidge {
  bool hasSp = false;
  std::string name;
  bool hasName = false;
  bool hasMode = false;
  u32 mode = 0;
  bool relocated = false;  // RE: shown where its child link points
  bool hasChildLink = false;
  u32 childLink = 0;
};

// The recording date: years since 1900, month, day, hour, minute, second
// and the offset from Greenwich in quarter hours. It is converted to Unix
// time and shown in local time, as other Unix times are.
i32 RecordingTime(const u8* d) {
  if (d[1] < 1 || d[1] > 12 || d[2] < 1 || d[2] > 31) return -1;
  // Days since 1970 of a civil date.
  std::int64_t y = 1900 + d[0], m = d[1];
  y -= m <= 2;
  const std::int64_t era = y / 400, yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d[2] - 1;
  const std::int64_t days = era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  std::int64_t t = days * 86400 + d[3] * 3600 + d[4] * 60 + d[5] - static_cast<std::int8_t>(d[6]) * 900;
  return UnixToDos(ApplyZone(std::max<std::int64_t>(0, t)));
}

// Joliet names are UCS-2 (UTF-16 on later discs), big-endian.
std::string JolietName(const u8* p, int n) {
  std::u16string units;
  for (int i = 0; i + 1 < n; i += 2) units += static_cast<char16_t>(Be16(p + i));
  std::string out;
  host::AppendUtf16(out, units.data(), units.size());
  return out;
}

// A file name loses its version (";1"), and a name without an extension
// the dot that the format requires before it.
std::string WithoutVersion(std::string s, bool directory) {
  if (directory) return s;
  if (std::size_t semi = s.rfind(';'); semi != std::string::npos) s.resize(semi);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The system use entries' two-letter signature as a number.
constexpr u16 Signature(const u8* e) { return static_cast<u16>(e[0] << 8 | e[1]); }
constexpr u16 Signature(const char (&s)[3]) { return static_cast<u16>(s[0] << 8 | s[1]); }

// What a walk of a system use area gathers: the Rock Ridge fields, the
// continuation area an entry points to, and whether ST ended the area.
struct SystemUse {
  RockRidge& rr;
  bool nameOpen = true;  // NM entries continue the name (flag 1)
  bool stop = false;
  u32 ceBlock = 0, ceOffset = 0, ceLength = 0;
};

const SubRecord<u16, SystemUse> kSystemUseEntries[] = {
    {Signature("SP"), 3, [](Cursor& d, SystemUse& su) { su.rr.hasSp |= d.Byte() == 0xBE && d.Byte() == 0xEF; }},
    // Flags: 1 continues in the next NM entry, 2 and 4 stand for "." and
    // "..".
    {Signature("NM"), 1,
     [](Cursor& d, SystemUse& su) {
       if (!su.nameOpen) return;
       const u8 flags = d.Byte();
       if (!(flags & 0x06)) {
         su.rr.hasName = true;
         if (su.rr.name.size() < kMaxNameBytes) su.rr.name += d.Text(d.Left());
       }
       su.nameOpen = flags & 0x01;
     }},
    {Signature("PX"), 8,
     [](Cursor& d, SystemUse& su) {
       su.rr.hasMode = true;
       su.rr.mode = d.Le32();
     }},
    {Signature("CE"), 24,
     [](Cursor& d, SystemUse& su) {
       su.ceBlock = d.Le32();
       d.Skip(4);
       su.ceOffset = d.Le32();
       d.Skip(4);
       su.ceLength = d.Le32();
     }},
    {Signature("RE"), 0, [](Cursor&, SystemUse& su) { su.rr.relocated = true; }},
    {Signature("CL"), 8,
     [](Cursor& d, SystemUse& su) {
       su.rr.hasChildLink = true;
       su.rr.childLink = d.Le32();
     }},
    {Signature("ST"), 0, [](Cursor&, SystemUse& su) { su.stop = true; }},
};

class IsoWalk {
 public:
  IsoWalk(ReaderFrame& f, std::int64_t blockSize, Names names)
      : f_(f), blockSize_(blockSize), names_(names), budget_(f.FileSize()) {}

  // The system use entries of a record; `skip` is the SUSP's own offset
  // into each area (from the root's SP entry).
  RockRidge ReadSystemUse(const u8* rec, int len, int skip) {
    RockRidge rr;
    const int nameLen = rec[kNameLength];
    int start = kName + nameLen + (nameLen % 2 == 0 ? 1 : 0) + skip;
    std::string area(reinterpret_cast<const char*>(rec) + std::min(start, len),
                     static_cast<std::size_t>(len - std::min(start, len)));
    SystemUse su{rr};
    for (int round = 0; round <= kMaxContinuations; ++round) {
      su.ceLength = 0;
      // Entries of a signature, a length and a version, then their data,
      // up to ST or the first that does not fit.
      Cursor c(area);
      while (c.Left() >= 4 && !su.stop) {
        const u8* e = c.Here();
        const u8 elen = e[2];
        if (elen < 4 || elen > c.Left()) break;
        Cursor data = c.Sub(elen);
        data.Skip(4);
        DecodeSubRecord(kSystemUseEntries, Signature(e), data, su);
      }
      su.stop = false;
      const u32 ceBlock = su.ceBlock, ceOffset = su.ceOffset, ceLength = su.ceLength;
      // A continuation area lies within one sector; what is read of them
      // counts against the directories' bytes.
      if (ceLength == 0 || ceLength > kSector || ceOffset >= kSector) break;
      budget_ -= ceLength;
      if (budget_ < 0) {
        f_.Damaged(DamageReason::kOutOfRange, std::int64_t{ceBlock} * blockSize_ + ceOffset);
        break;
      }
      area.assign(ceLength, '\0');
      f_.SeekTo(std::int64_t{ceBlock} * blockSize_ + ceOffset);
      f_.ReadBlock(area.data(), ceLength);
    }
    if (rr.name.size() > kMaxNameBytes) rr.name.resize(kMaxNameBytes);
    return rr;
  }

  void Walk(const u8* root, int susp) {
    susp_ = susp;
    Enqueue(Le32(root + kExtent), Le32(root + kDataLength), "", 0);
    while (!pending_.empty()) {
      Directory d = std::move(pending_.front());
      pending_.pop_front();
      ReadDirectory(d);
    }
  }

  int RootSuspSkip(const u8* root) {
    // The root's "." record carries SP, which tells whether Rock Ridge is
    // there and how many bytes each system use area starts with.
    u8 sector[kSector];
    f_.SeekTo(std::int64_t{Le32(root + kExtent)} * blockSize_);
    f_.ReadBlock(sector, kSector);
    const int len = sector[kRecordLength];
    if (len < kMinRecord) return -1;
    RockRidge rr = ReadSystemUse(sector, len, 0);
    if (!rr.hasSp) return -1;
    const int nameLen = sector[kNameLength];
    const int start = kName + nameLen + (nameLen % 2 == 0 ? 1 : 0);
    return start + 6 < len ? sector[start + 6] : 0;
  }

 private:
  void Enqueue(u32 extent, u32 size, std::string path, int depth) {
    // A directory deeper than the bound is listed, not read; the image
    // says so.
    if (depth > kMaxDepth) {
      f_.Damaged(DamageReason::kTooDeep, std::int64_t{extent} * blockSize_);
      return;
    }
    if (!visited_.insert(extent).second) return;
    if (visited_.size() > kMaxDirectories) {
      f_.Mark(Status::kTooManyEntries);
      return;
    }
    pending_.push_back({extent, size, std::move(path), depth});
  }

  void ReadDirectory(const Directory& d) {
    const std::int64_t start = std::int64_t{d.extent} * blockSize_;
    std::int64_t multiSize = 0;
    for (std::int64_t done = 0; done < d.size; done += kSector) {
      // Directories of a sound image do not overlap, so together they fit
      // in the file.
      budget_ -= kSector;
      if (budget_ < 0 || start + done >= f_.FileSize()) {
        f_.Damaged(DamageReason::kOutOfRange, start + done);
        return;
      }
      u8 sector[kSector];
      f_.SeekTo(start + done);
      const int got = static_cast<int>(f_.ReadBlock(sector, kSector));
      const int end = static_cast<int>(std::min<std::int64_t>(kSector, d.size - done));
      // Records do not cross sectors; a length of 0 pads to the next.
      for (int p = 0; p < end;) {
        // A record the end of the file cuts: no more of the directory.
        if (got < kSector && (p + kMinRecord > got || p + sector[p + kRecordLength] > got)) {
          f_.Damaged(DamageReason::kTruncated, start + done + p);
          return;
        }
        const int len = sector[p + kRecordLength];
        if (len == 0) break;
        if (len < kMinRecord || p + len > kSector || kName + sector[p + kNameLength] > len) {
          f_.Damaged(DamageReason::kNotAHeader, start + done + p);
          break;
        }
        AddRecord(d, sector + p, len, multiSize);
        p += len;
      }
    }
  }

  void AddRecord(const Directory& d, const u8* rec, int len, std::int64_t& multiSize) {
    const int nameLen = rec[kNameLength];
    const u8 flags = rec[kFlags];
    // "." and "..", and the resource forks of Macintosh files.
    if (nameLen == 1 && rec[kName] <= 1) return;
    if (flags & kFlagAssociated) return;
    // A file of several extents is one member, its size the sum of theirs.
    multiSize += Le32(rec + kDataLength);
    if (flags & kFlagMultiExtent) return;
    std::int64_t size = multiSize;
    multiSize = 0;

    bool directory = flags & kFlagDirectory;
    u32 extent = Le32(rec + kExtent);
    u32 dirSize = Le32(rec + kDataLength);
    std::string name;
    u16 attr = (flags & kFlagHidden) ? atHidden : 0;
    u32 mode = 0;
    HostOs host = HostOs::kUnknown;
    const char* stored = reinterpret_cast<const char*>(rec + kName);
    if (names_ == Names::kRockRidge) {
      RockRidge rr = ReadSystemUse(rec, len, susp_);
      if (rr.relocated) return;  // listed where its child link stands
      if (rr.hasChildLink) {
        directory = true;
        extent = rr.childLink;
        dirSize = 0;  // read from the relocated directory's own "." record
      }
      name = rr.hasName ? rr.name : WithoutVersion(std::string(stored, nameLen), directory);
      if (rr.hasMode) {
        attr = UnixModeAttributes(rr.mode);
        mode = rr.mode;
        host = HostOs::kUnix;
      }
    } else if (names_ == Names::kJoliet) {
      name = WithoutVersion(JolietName(rec + kName, nameLen), directory);
    } else {
      name = WithoutVersion(std::string(stored, nameLen), directory);
    }
    if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);

    const i32 time = RecordingTime(rec + kDate);
    std::string full = Cut(d.path + name, kMaxMemberName);
    // Joliet names are Unicode; Rock Ridge names are bytes as a Unix system
    // wrote them, read as UTF-8 where they are; plain names are ASCII.
    NameCharset charset = names_ == Names::kJoliet ? NameCharset::kUtf8
                          : names_ == Names::kRockRidge ? ReaderFrame::Utf8Name(full)
                                                        : NameCharset::kCodePage;
    if (directory) {
      full = Cut(full + "\\", kMaxMemberName);
      f_.SetUnixMode(mode);
      f_.AddEntry(0, 0, time, -1, attr | atDirectory, full, host, NameForm::kMemberName, charset);
      if (dirSize == 0) dirSize = RelocatedSize(extent);
      Enqueue(extent, dirSize, full, d.depth + 1);
    } else {
      f_.SetUnixMode(mode);
      // In an image that was cut (the first damage found), a file's data
      // may lie beyond its end.
      const MemberData data =
          f_.archive.damage.reason == DamageReason::kTruncated ? f_.DataAt(std::int64_t{extent} * blockSize_, size)
                                                               : MemberData::kHere;
      f_.MemberBytes(std::int64_t{extent} * blockSize_, size, MemberCodec::kStored);
      f_.AddEntry(size, size, time, -1, attr, full, host, NameForm::kMemberName, charset, data);
    }
  }

  // The size of a relocated directory, from its own "." record.
  u32 RelocatedSize(u32 extent) {
    u8 rec[kMinRecord];
    f_.SeekTo(std::int64_t{extent} * blockSize_);
    f_.ReadBlock(rec, kMinRecord);
    return Le32(rec + kDataLength);
  }

  ReaderFrame& f_;
  std::int64_t blockSize_;
  Names names_;
  std::int64_t budget_;
  int susp_ = 0;
  std::deque<Directory> pending_;
  std::unordered_set<u32> visited_;
};

}  // namespace

// A volume descriptor ("CD001", version 1) at sector 16 of a file that is
// nothing else; the 32 KB before it are the system area, which may hold
// anything.
bool IsIso9660Image(const Probe& p, host::File& file, std::int64_t& dataOffset) {
  if (dataOffset != 0 || p.fileSize < kFirstDescriptor * kSector + kSector) return false;
  u8 d[7] = {};
  file.Seek(kFirstDescriptor * kSector);
  return file.Read(d, 7) == 7 && std::memcmp(d + 1, "CD001", 5) == 0 && d[6] == 1;
}

void ReadIso9660(ReaderFrame& f) {
  Archive& archive = f.archive;
  u8 primary[kSector] = {}, joliet[kSector] = {};
  bool havePrimary = false, haveJoliet = false;
  for (int i = 0; i < kMaxDescriptors; ++i) {
    u8 d[kSector];
    f.SeekData((kFirstDescriptor + i) * kSector);
    if (f.ReadBlock(d, kSector) != kSector || std::memcmp(d + 1, "CD001", 5) != 0) break;
    if (d[0] == kTypeTerminator) break;
    if (d[0] == kTypePrimary && !havePrimary) {
      std::memcpy(primary, d, kSector);
      havePrimary = true;
    }
    // Joliet: a supplementary descriptor whose escape sequence names UCS-2
    // level 1, 2 or 3.
    if (d[0] == kTypeSupplementary && !haveJoliet && d[kEscapes] == '%' && d[kEscapes + 1] == '/' &&
        (d[kEscapes + 2] == '@' || d[kEscapes + 2] == 'C' || d[kEscapes + 2] == 'E')) {
      std::memcpy(joliet, d, kSector);
      haveJoliet = true;
    }
  }
  if (!havePrimary) {
    f.Damaged(DamageReason::kNotAHeader, archive.dataOffset + kFirstDescriptor * kSector);
    f.SetArchiver();
    return;
  }
  std::int64_t blockSize = Le16(primary + kBlockSize);
  if (blockSize != 512 && blockSize != 1024 && blockSize != 2048) {
    f.Damaged(DamageReason::kOutOfRange, archive.dataOffset + kFirstDescriptor * kSector);
    f.SetArchiver();
    return;
  }

  // An image shorter than its volume was cut: what its directories hold is
  // listed, files whose data lies beyond its end with them, as isoinfo
  // lists them.
  if (std::int64_t{Le32(primary + kVolumeSpaceSize)} * blockSize > f.FileSize() - archive.dataOffset) f.Truncated();

  IsoWalk probe(f, blockSize, Names::kRockRidge);
  const int susp = probe.RootSuspSkip(primary + kRootRecord);
  if (susp >= 0) {
    probe.Walk(primary + kRootRecord, susp);
    f.SetArchiver("ISO 9660 Rock Ridge");
  } else if (haveJoliet && Le16(joliet + kBlockSize) == blockSize) {
    IsoWalk walk(f, blockSize, Names::kJoliet);
    walk.Walk(joliet + kRootRecord, 0);
    f.SetArchiver("ISO 9660 Joliet");
  } else {
    IsoWalk walk(f, blockSize, Names::kPlain);
    walk.Walk(primary + kRootRecord, 0);
    f.SetArchiver();
  }
}

}  // namespace arv
