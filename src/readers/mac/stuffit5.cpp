// StuffIt 5: a 100-byte archive header (the "StuffIt (c)1997-" text, then
// the count and offset of the top-level entries), and entries that are
// linked, not laid end to end: each names the next entry of its folder,
// and a folder entry the first of its own. Every entry header has a first
// block (dates, links, data fork sizes, name) and, at its header size, a
// second block (Finder info and, when there is one, the resource fork's
// sizes). All values are big-endian.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Archive header.
constexpr int kArchiveFlags = 83, kRootCount = 92, kRootOffset = 94, kArchiveHeader = 100;
constexpr u8 kArchiveEncrypted = 0x80;

// Entry header, first block.
constexpr u32 kEntryId = 0xA5A5A5A5;
constexpr int kVersion = 4, kHeaderSize = 6, kFlags = 9, kModified = 14, kNext = 22, kNameLength = 30,
              kDataLength = 34, kDataPacked = 38, kChildCount = 46, kMethod = 46, kPasswordLength = 47;
constexpr u8 kMethodNone = 0;
constexpr int kFirstBlock = 48;
constexpr u8 kFlagEncrypted = 0x20, kFlagFolder = 0x40;

// Second block: its flags (bit 0: a resource fork follows), the Finder
// info, and after a reserved run the resource fork's sizes.
constexpr int kSecondFlags = 0, kFinderInfo = 14;
constexpr int kReservedVersion1 = 22, kReservedLater = 18;
constexpr int kResourceLength = 0, kResourcePacked = 4, kResourcePasswordLength = 13;
// The resource fork's block, then its password; the forks follow, the
// resource fork first.
constexpr int kResourceBlock = 14;
constexpr u16 kHasResource = 0x0001;

// The walk's bounds: entries visited, and folder depth.
constexpr std::size_t kMaxVisited = 65536;
constexpr std::size_t kMaxDepth = 256;

struct Level {
  u32 next;       // offset of the next entry of this folder
  u32 remaining;  // entries of this folder still to read
  std::string path;
};

}  // namespace

bool IsStuffIt5Archive(const Probe& p, host::File&, std::int64_t&) { return p.At(0, "StuffIt (c)1997-"); }

void ReadStuffIt5(ReaderFrame& f) {
  Archive& archive = f.archive;
  u8 h[kArchiveHeader];
  f.SeekData(0);
  f.ReadBlock(h, kArchiveHeader);

  const bool encryptedArchive = h[kArchiveFlags] & kArchiveEncrypted;
  std::vector<Level> stack;
  stack.push_back({Be32(h + kRootOffset), Be16(h + kRootCount), ""});
  std::unordered_set<u32> visited;
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.remaining == 0) {
      stack.pop_back();
      continue;
    }
    const u32 at = level.next;
    // An entry reached twice would make the links a loop.
    if (!visited.insert(at).second) {
      f.Damaged(DamageReason::kLoop, archive.dataOffset + at);
      break;
    }
    if (visited.size() > kMaxVisited) {
      f.Mark(Status::kTooManyEntries);
      break;
    }
    u8 e[kFirstBlock];
    f.SeekData(at);
    f.ReadBlock(e, kFirstBlock);
    if (Be32(e) != kEntryId) {
      f.Damaged(DamageReason::kNotAHeader, archive.dataOffset + at);
      break;
    }
    const u8 flags = e[kFlags];
    const bool folder = flags & kFlagFolder;
    level.next = Be32(e + kNext);
    --level.remaining;

    // The name follows the folder's child count or the file's password.
    const int nameAt = folder ? kChildCount + 2 : kPasswordLength + 1 + e[kPasswordLength];
    // Only so much of a name is kept; the rest is not read.
    std::string name(std::min<std::size_t>(Be16(e + kNameLength), kMaxName), '\0');
    f.SeekData(std::int64_t{at} + nameAt);
    f.ReadBlock(name.data(), name.size());
    SanitizeName(name);
    std::string full = Cut(level.path + name, kMaxMemberName);
    const i32 time = MacToDos(Be32(e + kModified));
    u16 attr = 0;
    if (flags & kFlagEncrypted) attr |= atEncrypted;

    if (folder) {
      full = Cut(full + "\\", kMaxMemberName);
      f.AddEntry(0, 0, time, -1, attr | atDirectory, full, HostOs::kMac, NameForm::kAsStored);
      const u16 children = Be16(e + kChildCount);
      // The folder is listed; what lies deeper than the bound is not read,
      // and the archive says so.
      if (children > 0 && stack.size() < kMaxDepth) stack.push_back({Be32(e + kDataLength), children, full});
      else if (children > 0) f.Damaged(DamageReason::kTooDeep, archive.dataOffset + at);
      continue;
    }

    std::int64_t orig = Be32(e + kDataLength), packed = Be32(e + kDataPacked);
    u8 second[kFinderInfo + kReservedVersion1 + kResourceBlock];
    f.SeekData(std::int64_t{at} + Be16(e + kHeaderSize));
    f.ReadBlock(second, sizeof second);
    const int reserved = e[kVersion] == 1 ? kReservedVersion1 : kReservedLater;
    // The forks' data follows the second block.
    std::int64_t forks = std::int64_t{at} + Be16(e + kHeaderSize) + kFinderInfo + reserved;
    if (Be16(second + kSecondFlags) & kHasResource) {
      const u8* r = second + kFinderInfo + reserved;
      orig += Be32(r + kResourceLength);
      packed += Be32(r + kResourcePacked);
      forks += kResourceBlock + r[kResourcePasswordLength] + Be32(r + kResourcePacked);
    }
    // -mr reaches the data fork where it is stored as it is.
    if (encryptedArchive) f.MemberUnreached(Unreached::kEncrypted);
    else if (e[kMethod] == kMethodNone && Be32(e + kDataLength) == Be32(e + kDataPacked))
      f.MemberBytes(archive.dataOffset + forks, Be32(e + kDataPacked), MemberCodec::kStored);
    else f.MemberUnreached(Unreached::kMethod);
    f.AddEntry(orig, packed, time, -1, attr, full, HostOs::kMac, NameForm::kAsStored);
  }
  f.SetArchiver();
}

}  // namespace arv
