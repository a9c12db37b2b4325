// The one central object: the current archive's directory, its
// identification result and status bits, and the listing settings.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "catalog/ids.h"
#include "catalog/textbuffer.h"
#include "common/patterns.h"
#include "common/types.h"
#include "host/file.h"

namespace arv {

// ModeFlags: option bits (prefix opt) and per-archive status bits (prefix st).
enum : u32 {
  stTooManyEntries = 0x00000001,
  optFmtU = 0x00000002,
  optFmtP = 0x00000004,
  stCaseAdjusted = 0x00000008,
  optOrderReverse = 0x00000010,
  optQuiet = 0x00000020,
  optReturnCode = 0x00000040,
  optBare = 0x00000080,
  optWide = 0x00000100,
  optTree = 0x00000200,
  optLowerAll = 0x00000400,
  stMultiVolume = 0x00000800,
  optModeS = 0x00001000,
  stEncoded = 0x00002000,
  optFmtI = 0x00004000,
  optFmtF = 0x00008000,
  optViewComments = 0x00010000,
  optModeS2 = 0x00020000,
  stFilterOnAdd = 0x00040000,
  optFmtB = 0x00080000,
  stAuthenticity = 0x00100000,
  stPassworded = 0x00200000,
  optNoNotes = 0x00400000,
  optLowerSmart = 0x00800000,
  stTruncated = 0x01000000,
  optFmtC = 0x02000000,
  optModeT = 0x04000000,
  optAnsi = 0x08000000,
  stCrc32 = 0x10000000,
  optModeX = 0x20000000,
  stLongNames = 0x40000000,
};
constexpr u32 kStatusBits = 0x51342809;

// Attribute bits of CatalogEntry::attr.
enum : u16 {
  atReadOnly = 0x0001,
  atHidden = 0x0002,
  atSystem = 0x0004,
  atVolume = 0x0008,
  atDirectory = 0x0010,
  atArchive = 0x0020,
  atText = 0x0100,
  atEncrypted = 0x0200,
  atMark400 = 0x0400,
  atBackup = 0x0800,
  atContinued = 0x1000,
  atMark2000 = 0x2000,
  atExecutable = 0x4000,
  atReadable = 0x8000,
  atNone = 0xFFFF,
};

struct CatalogEntry {
  // Sizes are 64-bit: members of 2 GiB and more are today's files. Every
  // size a DOS archive can hold reads and shows as it did in 32 bits.
  i64 origSize = 0;
  i64 packedSize = 0;
  i32 crc = 0;
  i32 time = 0;
  u16 attr = 0;
  HostOs hostOs = HostOs::kUnknown;
  std::string path;  // ends with "\" or is empty
  std::string name;
  // Path and name are UTF-8 (a Unicode name of the archive), not code page.
  bool utf8 = false;
};

constexpr u16 kMaxEntries = 2048;
// The upper size bound when none is given: every size passes.
constexpr i64 kNoSizeBound = INT64_MAX;

class Catalog {
 public:
  Catalog();  // Construct
  ~Catalog();

  void ResetForFile();
  void ReleaseEntries();
  void SetFlags(u32 mask) { flags |= mask; }
  void ClearFlags(u32 mask) { flags &= ~mask; }
  bool TestFlags(u32 mask) const { return (flags & mask) != 0; }
  void SetFilterOnAdd() { SetFlags(stFilterOnAdd); }
  // packedBound is the size a packed size may not pass; -1 is the file's.
  void AddEntry(i64 origSize, i64 packedSize, i32 time, i32 crc, u16 attr, const std::string& name,
                HostOs hostOs, bool utf8Name = false, i64 packedBound = -1);
  u16 FindEntry(const std::string& fullName) const;

  // Entry at index 1..count.
  CatalogEntry& Entry(u16 i) { return *entries[i - 1]; }
  const CatalogEntry& Entry(u16 i) const { return *entries[i - 1]; }
  // The listing may reorder the slots (and the index of FindEntry with it).
  void SwapEntries(u16 i, u16 j);
  void RenameEntry(u16 i, const std::string& name);

  // A catalog that reads a file ahead, on a look-ahead worker: the
  // program's settings (c's), and more than n entries (or many bytes of
  // names) hand the file back to the program, so that what files read
  // ahead hold stays small.
  void CopySettingsFrom(const Catalog& c);
  void HandBackAfter(u16 n) { handBackAt_ = n; }
  // The program's catalog takes what reading a file made in w: entries,
  // identification, status and comment, and the result code where reading
  // set one (w's starts as kNoResultCode).
  void TakeFileFrom(Catalog& w);
  // The entries taken go back to w (released there) once listed.
  void GiveEntriesBack(Catalog& w);
  static constexpr u16 kNoResultCode = 0xFFFF;

  // Slots 0..count-1 hold the entries; the vector grows to the most a
  // file of the run has needed (the catalogs of files read ahead are many
  // and mostly small).
  std::vector<std::unique_ptr<CatalogEntry>> entries;
  u16 count = 0;
  u32 flags = 0;
  // The archive's date: set by a reader that stores one, else the file's,
  // turned into a DOS date when first asked for (ArchiveTime).
  i32 archiveTime = -1;
  host::File::Time archiveFileTime;
  i32 ArchiveTime() {
    if (archiveTime == kArchiveTimeOfFile) archiveTime = host::DosTimeOf(archiveFileTime);
    return archiveTime;
  }
  static constexpr i32 kArchiveTimeOfFile = INT32_MIN;
  FormatId formatId = FormatId::kNone;
  std::string archiverName = "Unknown";
  host::File file;
  i32 dataOffset = 0;
  i64 sizeMin = 0;
  i64 sizeMax = kNoSizeBound;
  i32 dateMin = 0;
  i32 dateMax = 0x7FFFFFFF;
  u16 attrInclude = 0xFFFF;
  u16 attrExclude = 0;
  u16 treeDepth = 0;
  // The run counters are 32 bits wide: a search over a whole collection
  // examines more than 65535 files.
  u32 filesFound = 0;
  u32 matchCount = 0;
  u16 resultCode = 0;
  char marginChar = 0;
  char lineChar = 0;
  char orderKey = 0;
  u8 lineWidth = 79;
  u8 ratioFormat = 0;
  bool damaged = false;
  FileSpecList dataFiles;
  std::string viewColumns;
  // The archive comment the reader found (with -vc), printed before the
  // listing; emptied for each file.
  TextBuffer comment;

 private:
  // First index of each full name, so that a second pass over a directory
  // finds its entries without a scan per member.
  void IndexEntry(u16 i) const;
  // Made on the first lookup (most readers never look one up).
  mutable std::unique_ptr<std::array<u16, 2 * kMaxEntries>> index_;
  // Released entries, kept for the next file.
  std::vector<std::unique_ptr<CatalogEntry>> spare_;
  mutable bool indexValid_ = false;
  u16 handBackAt_ = 0;     // 0: never
  std::size_t heldBytes_ = 0;  // of the entries' names, where handBackAt_ is set
};

}  // namespace arv
