// Find first / find next over a host directory, with the attribute byte and
// mask semantics of the DOS directory services.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/handle.h"
#include "host/lookahead.h"

namespace arv::host {

enum : std::uint8_t {
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrVolume = 0x08,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

constexpr int kErrNoMoreFiles = 18;
constexpr int kErrPathNotFound = 3;
constexpr int kErrAccessDenied = 5;  // a directory the user may not search

// The size of a file whose status is taken when it is opened.
constexpr long long kSizeOnOpen = -1;

struct FoundEntry {
  std::string name;      // DOS name: code page 437, upper case, long names whole
  std::string hostName;  // the name on the host
  std::uint8_t attr = 0;
  long long size = 0;
  long long mtime = 0;  // seconds since 1970
  long mtimeNsec = 0;
};

// The entries of one directory listing, their names kept in blocks of text:
// a directory of 100,000 files costs a few megabytes, no allocation per
// name, and no copy of the whole list as it grows.
class FoundList {
 public:
  void Add(std::string_view name, std::string_view hostName, std::uint8_t attr, long long size, long long mtime,
           long mtimeNsec);
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  std::string_view Name(std::size_t i) const { return NameOf(items_[i]); }
  std::string_view HostName(std::size_t i) const;
  std::uint8_t Attr(std::size_t i) const { return items_[i].attr; }
  long long Size(std::size_t i) const { return items_[i].size; }
  long long ModificationTime(std::size_t i) const { return items_[i].mtime; }
  void Get(std::size_t i, FoundEntry& e) const;
  // In the order of the DOS names; a name spelt as its DOS name comes first
  // among equal DOS names.
  void Sort();
  // Entries whose host names differ only in case (a case-sensitive file
  // system's Docs and docs) share a DOS name: each takes its own spelling
  // as its name instead, so that every one is found again as itself. Then
  // sorted again.
  void KeepSpellingsApart();

 private:
  static constexpr std::uint16_t kSameName = 0xFFFF;  // the host name is the DOS name
  static constexpr std::size_t kBlock = 32768;
  struct Item {
    std::uint32_t block;  // the DOS name, then the host name, at off in the block
    std::uint16_t off;
    std::uint16_t nameLen;
    std::uint16_t hostLen;
    std::uint8_t attr;
    std::int32_t mtimeNsec;
    long long size;
    long long mtime;
  };
  std::string_view NameOf(const Item& it) const { return {blocks_[it.block].data() + it.off, it.nameLen}; }
  std::string_view HostNameOf(const Item& it) const;
  std::vector<std::string> blocks_;
  std::deque<Item> items_;
};

struct FindState {
  FindState() = default;
  FindState(FindState&& o) noexcept;
  FindState& operator=(FindState&& o) noexcept;
  FindState(const FindState&) = delete;
  FindState& operator=(const FindState&) = delete;
  ~FindState();
  void EndLookAhead();

  std::string dosDir;   // directory part of the pattern, as given
  std::string hostDir;  // ending with "/"
  // Shared with the look-ahead, which reads the names of the files it opens.
  std::shared_ptr<FoundList> entries = std::make_shared<FoundList>();
  std::size_t next = 0;
  FoundEntry current;
  // The directory, kept open while its entries are handed out, so that a
  // file found in it is opened relative to it (no walk of the whole path),
  // where the host opens files that way.
  OsHandle dir = kNoHandle;
  std::vector<bool> wanted;  // by ReadAhead: the files the program lists
  std::shared_ptr<LookAhead> lookAhead;
};

// pattern: a DOS path whose last component may hold "*" and "?". Returns 0
// and fills st.current, 18 when nothing matches, 3 when the directory does
// not exist. Entries come in the order of their DOS names.
//
// Attributes on POSIX hosts: directories 0x10; names starting with "."
// hidden 0x02; files the user may not write read-only 0x01; regular files
// archive 0x20; devices, FIFOs, sockets, dangling links and links to
// directories system 0x04 (so a search never opens a FIFO and never loops
// through a linked directory). On Windows the file system's own bits, and
// junctions and directory links system 0x04. A name without wildcards is
// looked up rather than listed, and there a link to a directory is a
// directory, so a linked directory can still be named by the user.
//
// statusOnOpen: a regular file the directory listing names as one is not
// examined until it is opened; its size reads kSizeOnOpen, and it is never
// read-only. For the search, which opens every file it lists and takes no
// attribute of a file but the directory bit: one status call per file,
// made where the file is opened, not one by path and one by handle.
int FindFirst(const std::string& pattern, std::uint8_t mask, FindState& st, bool statusOnOpen = false);
int FindNext(FindState& st);
// Marks the regular files among st's entries, from the one just handed
// out, that wanted accepts by their DOS names: the files the program is
// going to list, in its order (Wanted tells for the entry handed out). Has
// job done for them on worker threads ahead of the program, where the host
// has look-ahead; TakeAhead hands over the result.
void ReadAhead(FindState& st, const std::function<bool(const std::string& dosName)>& wanted, PrepareJob job);
bool Wanted(const FindState& st);
// The look-ahead's result for the entry the last FindFirst/FindNext
// returned, or null when the program must do that file itself.
std::unique_ptr<Prepared> TakeAhead();

// The entry the last FindFirst/FindNext returned, for the open that usually
// follows it: its host path and status are used without looking it up again.
struct LastFound {
  std::string dosPath;
  std::string hostPath;
  OsHandle dir = kNoHandle;  // the directory it was found in, while it is open
  std::string hostName;
  long long size = 0;
  long long mtime = 0;
  bool valid = false;
  LookAhead* lookAhead = nullptr;  // the listing's look-ahead, if any
  std::size_t index = 0;           // the entry's place in the listing
};
// Each thread has its own: a look-ahead worker records there the file its
// job is about to open.
const LastFound& LastFoundEntry();
void ForgetLastFound();
void NoteFoundOnThisThread(OsHandle dir, const std::string& dosPath, const std::string& hostPath,
                           const std::string& hostName, long long size, long long mtime);
// Exchanges this thread's record with other: the program's thread keeps
// its own aside while it does a file of its look-ahead as a worker would.
void SwapLastFound(LastFound& other);

}  // namespace arv::host
