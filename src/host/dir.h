// Find first / find next over a host directory, with the attribute byte and
// mask semantics of the DOS directory services.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

struct FoundEntry {
  std::string name;      // DOS name: code page 437, upper case, long names whole
  std::string hostName;  // the name on the host
  std::uint8_t attr = 0;
  long long size = 0;
  long long mtime = 0;  // seconds since 1970
  long mtimeNsec = 0;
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
  std::vector<FoundEntry> entries;
  std::size_t next = 0;
  FoundEntry current;
  // The directory, kept open while its entries are handed out, so that a
  // file found in it is opened relative to it (no walk of the whole path).
  int dirfd = -1;
  std::function<bool(const FoundEntry&)> wanted;  // the files to read ahead
  std::shared_ptr<LookAhead> lookAhead;
};

// pattern: a DOS path whose last component may hold "*" and "?". Returns 0
// and fills st.current, 18 when nothing matches, 3 when the directory does
// not exist. Entries come in the order of their DOS names.
//
// Attributes: directories 0x10; names starting with "." hidden 0x02; files
// the user may not write read-only 0x01; regular files archive 0x20;
// devices, FIFOs, sockets, dangling links and links to directories system
// 0x04 (so a search never opens a FIFO and never loops through a linked
// directory). A name without wildcards is looked up rather than listed, and
// there a link to a directory is a directory, so a linked directory can
// still be named by the user.
int FindFirst(const std::string& pattern, std::uint8_t mask, FindState& st);
int FindNext(FindState& st);
// Reads ahead, on worker threads once the disk has been found slow, the
// regular files among st's entries that wanted accepts: the files the
// program is going to open, in its order.
void ReadAhead(FindState& st, std::function<bool(const FoundEntry&)> wanted);

// The entry the last FindFirst/FindNext returned, for the open that usually
// follows it: its host path and status are used without looking it up again.
struct LastFound {
  std::string dosPath;
  std::string hostPath;
  int dirfd = -1;  // the directory it was found in, while it is open
  std::string hostName;
  long long size = 0;
  long long mtime = 0;
  bool valid = false;
  LookAhead* lookAhead = nullptr;  // the listing's look-ahead, if any
  std::size_t index = 0;           // the entry's place in the listing
};
const LastFound& LastFoundEntry();
void ForgetLastFound();

}  // namespace arv::host
