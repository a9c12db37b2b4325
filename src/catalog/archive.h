// What reading one file found: its identification (format, archiver text,
// result code, data offset), its status, the damage where reading stopped,
// its comment and its members. A reader fills one Archive through its
// frame; the listing, the report and JSON read it. The program's settings
// and the run's counters are kept elsewhere (common/settings.h,
// catalog/totals.h).
#pragma once
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ids.h"
#include "catalog/inside.h"
#include "catalog/textbuffer.h"
#include "common/types.h"
#include "host/file.h"

namespace arv {

// What the notes after a listing (and -ra and JSON) tell about an archive.
enum class Status : u16 {
  kTooManyEntries = 0x0001,
  kCaseAdjusted = 0x0002,  // the listing changed the case of a name
  kMultiVolume = 0x0004,
  kEncoded = 0x0008,
  kAuthenticity = 0x0010,
  kPassworded = 0x0020,
  kTruncated = 0x0040,  // the listing cut a name (-fc)
  kCrc32 = 0x0080,      // check values are 32 bits wide, not 16
  kLongNames = 0x0100,  // a name that no DOS name can be
};

class StatusSet {
 public:
  bool Has(Status s) const { return (bits_ & static_cast<u16>(s)) != 0; }
  bool HasAny(std::initializer_list<Status> any) const {
    for (Status s : any)
      if (Has(s)) return true;
    return false;
  }
  void Set(Status s) { bits_ |= static_cast<u16>(s); }
  void Clear(Status s) { bits_ &= static_cast<u16>(~static_cast<u16>(s)); }
  void ClearAll() { bits_ = 0; }

 private:
  u16 bits_ = 0;
};

// Why reading an archive stopped short of a sound end. Each has a short
// fixed text (DamageText) that -mj gives.
enum class DamageReason : u8 {
  kNone,
  kTooShort,     // under the 32 bytes identification needs
  kTruncated,    // the file ends inside a header or a member's data, or before the end marker
  kNotAHeader,   // bytes that are no header where one belongs
  kOutOfRange,   // a count, size or offset beyond the file or the format
  kCheckFailed,  // a check value that does not match
  kLoop,         // a chain of headers that leads back
  kTooDeep,      // directories nested deeper than are read
  kUndecodable,  // a packed header or stream that does not decode
};
const char* DamageText(DamageReason reason);

struct Damage {
  DamageReason reason = DamageReason::kNone;
  // The byte where reading stopped, or -1 where no one byte says it.
  std::int64_t offset = -1;
};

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

// The letters of the attributes, as the Info column and JSON show them:
// DOS style (a, d, v, s, h, r: "a----r"), or with -fu the owner's Unix
// permissions (r, w, x: "rw-").
std::string AttributeLetters(u16 attr, bool unixStyle);

struct CatalogEntry {
  // Sizes are 64-bit: members of 2 GiB and more are today's files. Every
  // size a DOS archive can hold reads and shows as it did in 32 bits.
  i64 origSize = 0;
  i64 packedSize = 0;
  i32 crc = 0;
  i32 time = 0;
  // The Unix mode as stored (file type and permissions; 0 where the format
  // or the host keeps none), for machine output.
  u32 mode = 0;
  // The whole name as the archive stores it, where the listing's form
  // differs from it (see Archive::StoredName): its number, 0 for none.
  u32 storedName = 0;
  u16 attr = 0;
  HostOs hostOs = HostOs::kUnknown;
  // Path and name are UTF-8 (a Unicode name of the archive), not code page.
  bool utf8 = false;
  std::string path;  // ends with "\" or is empty
  std::string name;
};
static_assert(sizeof(CatalogEntry) <= 104, "an entry's fixed part stays small: a million fit in about 100 MB");

// Entries are numbered from 1 to count.
using EntryIndex = u32;

// Where the members of an archive go as its reader adds them, in place of
// being kept: a listing written while the archive is read.
class EntrySink {
 public:
  virtual ~EntrySink() = default;
  // A member that passed the filter: entry number count of the archive.
  virtual void Take(const CatalogEntry& e) = 0;
};

class Archive {
 public:
  Archive() = default;
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Empty for the next file.
  void ResetForFile();
  void ReleaseEntries();

  // The first damage found is the one kept: where reading first went wrong.
  void MarkDamaged(DamageReason reason, std::int64_t offset);
  bool IsDamaged() const { return damage.reason != DamageReason::kNone; }

  enum class Added { kYes, kBadSize, kNoRoom };
  // One member. packedBound is the size a packed size may not pass;
  // storesData says that the member's data lies in the archive (a link
  // stores none). A size that no member can have (negative, beyond the
  // bound, or an original size without packed data where data is stored)
  // is refused: kBadSize, nothing added. Past the member budget (the
  // settings' memberBudget, ARVMAXMEMBERS) the member is not kept and the
  // status says so.
  Added AddEntry(i64 origSize, i64 packedSize, i32 time, i32 crc, u16 attr, std::string_view name, HostOs hostOs,
                 bool utf8Name, i64 packedBound, bool storesData = true);
  // The member added last goes again (it did not pass the filter).
  void DropLastEntry();
  EntryIndex FindEntry(std::string_view fullName) const;
  // The same for a second pass that meets the entries in the order they
  // were added (a ZIP's central directory after its local headers), cursor
  // being where it is: where the name is the next entry's and no entry
  // before it has the name, that entry, found without the index.
  EntryIndex FindEntryInOrder(std::string_view fullName, EntryIndex& cursor) const;

  // Entry at index 1..count, in the listing's order once it is set. While
  // the members stream to a sink only the last, count, is there.
  CatalogEntry& Entry(EntryIndex i) { return entries_[Position(i)]; }
  const CatalogEntry& Entry(EntryIndex i) const { return entries_[Position(i)]; }
  // Members go to sink as they come (see EntrySink); null: they are kept.
  // A reader that finds its members again (FindEntry) does so only with
  // the sink set aside, giving the rows after it.
  void StreamTo(EntrySink* sink) { sink_ = sink; }
  EntrySink* Sink() const { return sink_; }
  // The entries' room: how many the archive holds (one while they stream),
  // with those kept from earlier files.
  std::size_t EntrySlots() const { return entries_.size(); }
  // The listing's order: position k (from 0) shows the entry at position
  // order[k] of the order before (the index of FindEntry follows).
  void Reorder(const std::vector<u32>& order);
  void SwapEntries(EntryIndex i, EntryIndex j);
  void RenameEntry(EntryIndex i, const std::string& name);
  // The whole name as stored, directories joined by "\\", where it differs
  // from the listing's form (blanks the listing shows as "_"); empty
  // otherwise.
  void SetStoredName(EntryIndex i, std::string name);
  std::string_view StoredName(const CatalogEntry& e) const {
    return e.storedName == 0 ? std::string_view() : std::string_view(storedNames_[e.storedName - 1]);
  }

  // A member's comment (an Amiga file comment, an LZX member's), where a
  // reader keeps one. Comments are held apart from the entries, so that
  // archives without them pay nothing, by the member's place among those
  // added, so that each stays with its member in any order of the
  // listing. While the members stream to a sink only the last one's is
  // held.
  void SetMemberComment(EntryIndex i, std::string_view text);
  std::string_view MemberComment(EntryIndex i) const;

  // On a look-ahead worker: more than n entries (or many bytes of names)
  // hand the file back to the program (host::HandBack), so that what files
  // read ahead hold stays small.
  void HandBackAfter(u32 n) { handBackAt_ = n; }

  // The archive's date: set by a reader that stores one, else the file's,
  // turned into a DOS date when first asked for.
  i32 ArchiveTime() {
    if (archiveTime == kArchiveTimeOfFile) {
      if (timeFile_) archiveFileTime = timeFile_->ModificationTime();
      archiveTime = host::DosTimeOf(archiveFileTime);
    }
    return archiveTime;
  }
  // The file being read, which gives its time where a reader or the
  // listing asks for it (most never do: the status call is saved).
  void TimeFrom(const host::File* file) { timeFile_ = file; }
  static constexpr i32 kArchiveTimeOfFile = INT32_MIN;
  // No result code: a file that is not identified leaves the run's last one.
  static constexpr u16 kNoResultCode = 0xFFFF;

  u32 count = 0;
  FormatId formatId = FormatId::kNone;
  std::string archiverName = "Unknown";
  u16 resultCode = kNoResultCode;
  // Where the archive starts: after a self-extractor's image, a MacBinary
  // header or whatever stands in front of it.
  std::int64_t dataOffset = 0;
  StatusSet status;
  Damage damage;
  i32 archiveTime = -1;
  host::File::Time archiveFileTime;
  // The archive comment the reader found (with -vc), printed before the
  // listing.
  TextBuffer comment;
  // Lines a reader has to say about the file (a decoder that is not built
  // in, say), said before its identification line.
  std::vector<std::string> remarks;
  // With -mr: every member with bytes, whatever the filter says, to be
  // examined once the archive is listed (see catalog/inside.h).
  std::vector<InnerMember> inside;
  // Where the archive lies inside other archives: null for a file on disk.
  const InsideChain* chain = nullptr;

 private:
  // First index of each full name, so that a second pass over a directory
  // finds its entries without a scan per member.
  void IndexEntry(EntryIndex i) const;
  std::size_t Position(EntryIndex i) const { return sink_ ? 0 : order_.empty() ? i - 1 : order_[i - 1]; }
  EntrySink* sink_ = nullptr;
  void BuildIndex(std::size_t slots) const;
  // Entries in blocks (no allocation of its own per entry, none moved as
  // more come); slots 0..count-1 hold the archive's, those after them are
  // kept from earlier files with the room of their strings.
  std::deque<CatalogEntry> entries_;
  // Empty while the entries are in the order they were added.
  std::vector<u32> order_;
  std::vector<std::string> storedNames_;
  struct MemberCommentAt {
    u32 slot;  // in entries_
    u32 at;    // in memberCommentText_
    u32 length;
  };
  std::vector<MemberCommentAt> memberComments_;  // by slot
  std::string memberCommentText_;
  void ClearMemberComments();
  // Entry numbers by the hash of their full names (open addressing, at
  // most half full), made on the first lookup: most readers never look one
  // up.
  struct Slot {
    EntryIndex entry;  // 0: empty
    u32 hash;          // the name's hash, compared before the entry is
  };
  mutable std::vector<Slot> index_;
  mutable bool indexValid_ = false;
  // The hashes of names that more than one of the first hashedCount_
  // entries may have (sorted), for FindEntryInOrder.
  void HashNames() const;
  mutable std::vector<u64> sharedHashes_;
  mutable EntryIndex hashedCount_ = 0;
  mutable bool hashesValid_ = false;
  const host::File* timeFile_ = nullptr;
  u32 handBackAt_ = 0;         // 0: never
  std::size_t heldBytes_ = 0;  // of the entries' names, where handBackAt_ is set
};

}  // namespace arv
