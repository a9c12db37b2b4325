// Find first / find next over the host's directory listing: the order, the
// entry just found and the look-ahead of the files a search will read.
#include "host/dir.h"

#include <algorithm>
#include <vector>

#include "host/codepage.h"
#include "host/os.h"
#include "host/path.h"

namespace arv::host {

// Bytes are compared as they are, so pattern and name must already agree in case. Only the last
// star is remembered: on a mismatch it takes one more byte and the match resumes behind it. "A*C"
// against "ABCC" first ends at the earlier C, then goes back and ends at the last one.
bool WildMatch(const char* p, const char* n) {
  if (p[0] == '*' && p[1] == '.' && p[2] == '*' && p[3] == 0) return true;
  const char* star = nullptr;
  const char* back = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      back = n;
    } else if (*p == '?' || *p == *n) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++back;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  // "NAME.*" also names "NAME" without an extension.
  if (p[0] == '.' && p[1] == '*' && p[2] == 0) return true;
  return *p == 0;
}

namespace {

// Each thread has its own. The directory handle and look-ahead in it are borrowed, usually from a
// FindState, which clears them here before it gives them up.
thread_local LastFound gLast;

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

void FoundList::Add(std::string_view name, std::string_view hostName, std::uint8_t attr, long long size,
                    long long mtime, long mtimeNsec) {
  // Names of real file systems are at most a few hundred bytes.
  if (name.size() >= kSameName || hostName.size() >= kSameName || blocks_.size() >= 0xFFFFFFFFu) return;
  // A host name equal to the DOS name is stored once and marked by kSameName in hostLen, so no
  // real length may reach that value.
  const bool same = hostName == name;
  const std::size_t need = name.size() + (same ? 0 : hostName.size());
  // A block holds up to kBlock bytes (so offsets fit 16 bits), or one
  // longer entry alone; it never grows past its first room, so views into
  // it stay valid.
  if (blocks_.empty() || (!blocks_.back().empty() && blocks_.back().size() + need > kBlock)) {
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(kBlock, need));
  }
  std::string& text = blocks_.back();
  Item it;
  it.block = static_cast<std::uint32_t>(blocks_.size() - 1);
  it.off = static_cast<std::uint16_t>(text.size());
  it.nameLen = static_cast<std::uint16_t>(name.size());
  it.hostLen = same ? kSameName : static_cast<std::uint16_t>(hostName.size());
  it.attr = attr;
  it.mtimeNsec = static_cast<std::int32_t>(mtimeNsec);
  it.size = size;
  it.mtime = mtime;
  text.append(name);
  if (!same) text.append(hostName);
  items_.push_back(it);
}

std::string_view FoundList::HostNameOf(const Item& it) const {
  if (it.hostLen == kSameName) return NameOf(it);
  // Add puts the host name straight after the DOS name, so it needs no offset of its own.
  return {blocks_[it.block].data() + it.off + it.nameLen, it.hostLen};
}

std::string_view FoundList::HostName(std::size_t i) const { return HostNameOf(items_[i]); }

void FoundList::Get(std::size_t i, FoundEntry& e) const {
  const Item& it = items_[i];
  e.name.assign(NameOf(it));
  e.hostName.assign(HostNameOf(it));
  e.attr = it.attr;
  e.size = it.size;
  e.mtime = it.mtime;
  e.mtimeNsec = it.mtimeNsec;
}

// Only the item records move; the text stays in its blocks. Equal DOS names are ordered by their
// host names, the identical spelling first, so the result does not depend on the order the host
// listed them in.
void FoundList::Sort() {
  std::sort(items_.begin(), items_.end(), [this](const Item& a, const Item& b) {
    const std::string_view an = NameOf(a), bn = NameOf(b);
    if (an != bn) return an < bn;
    const bool ax = a.hostLen == kSameName, bx = b.hostLen == kSameName;
    if (ax != bx) return ax;
    return HostNameOf(a) < HostNameOf(b);
  });
}

// The list must be sorted, since only neighbours are compared. Two entries named README whose host
// files are "readme" and "README" take those spellings as their names; an entry with a name of its
// own keeps it.
void FoundList::KeepSpellingsApart() {
  bool shared = false;
  for (std::size_t i = 1; i < items_.size() && !shared; ++i) shared = NameOf(items_[i]) == NameOf(items_[i - 1]);
  if (!shared) return;
  FoundList apart;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const Item& it = items_[i];
    const bool twin = (i > 0 && NameOf(items_[i - 1]) == NameOf(it)) ||
                      (i + 1 < items_.size() && NameOf(items_[i + 1]) == NameOf(it));
    const std::string own = twin ? HostToCp437(HostNameOf(it)) : std::string(NameOf(it));
    apart.Add(own, HostNameOf(it), it.attr, it.size, it.mtime, it.mtimeNsec);
  }
  // A new name can belong elsewhere: "readme" now comes after "SETUP", as small letters follow
  // capitals.
  apart.Sort();
  *this = std::move(apart);
}

// Every special attribute of the entry must be in the mask: a hidden directory is refused when the
// mask has only the directory bit. Other attribute bits play no part.
bool Admitted(std::uint8_t attr, std::uint8_t mask) {
  const std::uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume;
  return (attr & special & ~mask) == 0;
}

namespace {

// Needs st.next below the size of the list. Afterwards st.next is one past the entry handed out,
// which is why the position is taken as st.next - 1 here and in ReadAhead and Wanted.
void Publish(FindState& st) {
  st.entries->Get(st.next++, st.current);
  // Assigned in place: the strings keep their room from one entry to the next.
  gLast.dosPath.assign(st.dosDir).append(st.current.name);
  gLast.hostPath.assign(st.hostDir).append(st.current.hostName);
  gLast.dir = st.dir;
  gLast.hostName = st.current.hostName;
  gLast.size = st.current.size;
  gLast.mtime = st.current.mtime;
  gLast.valid = (st.current.attr & (kAttrDirectory | kAttrSystem)) == 0;
  gLast.lookAhead = st.lookAhead.get();
  gLast.index = st.next - 1;
  if (st.lookAhead) LookAheadReached(*st.lookAhead, gLast.index);
  if ((st.current.attr & (kAttrDirectory | kAttrSystem)) == kAttrDirectory) {
    NoteDirectory(os::AbsoluteDos(st.dosDir) + st.current.name + "\\",
                  st.hostDir + st.current.hostName + os::kHostSep);
  }
}

}  // namespace

int FindFirst(const std::string& pattern, std::uint8_t mask, FindState& st, bool statusOnOpen) {
  // The assignment also stops the look-ahead and closes the directory of an earlier search in st.
  st = FindState();
  // A result of 0 or more is the final answer; the list then stays empty, so FindNext reports no
  // more files.
  const int root = os::FindRoot(pattern, mask, st.current);
  if (root >= 0) return root;
  // The separator stays with the directory, so names can be appended directly: "C:\ARC\*.ZIP"
  // splits into "C:\ARC\" and "*.ZIP", and "C:*.ZIP" into "C:" and "*.ZIP".
  std::size_t cut = pattern.find_last_of("\\:");
  st.dosDir = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::string namePattern = pattern.substr(st.dosDir.size());
  // Without a directory the current one is searched, but dosDir stays empty, so the paths handed
  // out have no directory either.
  if (ResolveDirectory(st.dosDir.empty() ? CurrentDosDir() : st.dosDir, st.hostDir) != 0)
    return kErrPathNotFound;
  if (namePattern.empty()) return kErrNoMoreFiles;
  const int err = os::ListMatches(st.hostDir, namePattern, !HasWildcards(namePattern), mask, statusOnOpen, *st.entries, st.dir);
  if (err != 0) return err;
  st.entries->Sort();
  st.entries->KeepSpellingsApart();
  if (st.entries->empty()) return kErrNoMoreFiles;
  Publish(st);
  return 0;
}

int FindNext(FindState& st) {
  if (st.next >= st.entries->size()) return kErrNoMoreFiles;
  Publish(st);
  return 0;
}

void ReadAhead(FindState& st, const std::function<bool(const std::string& dosName)>& wanted, PrepareJob job) {
  if (st.next == 0) return;
  const FoundList& list = *st.entries;
  const std::size_t from = st.next - 1;  // the entry handed out last
  // Indexed like the list. Entries before the current one stay false, and the marks are set even
  // when no look-ahead can start, because Wanted reads them.
  st.wanted.assign(list.size(), false);
  std::string name;
  for (std::size_t i = from; i < list.size(); ++i) {
    if ((list.Attr(i) & (kAttrDirectory | kAttrSystem)) == 0) {
      name.assign(list.Name(i));
      st.wanted[i] = wanted(name);
    }
  }
  if (st.dir == kNoHandle || !LookAheadEnabled()) return;
  st.lookAhead = StartLookAhead(st.dir, st.dosDir, st.hostDir, st.entries, st.wanted, std::move(job));
  // The current entry was published before this look-ahead existed, so TakeAhead would not find it
  // without this.
  if (st.lookAhead && gLast.dir == st.dir) {
    gLast.lookAhead = st.lookAhead.get();
    gLast.index = from;
  }
}

bool Wanted(const FindState& st) { return st.next > 0 && st.next - 1 < st.wanted.size() && st.wanted[st.next - 1]; }

// Null means there is nothing to take: the last entry is no plain file, or no look-ahead is
// attached to it.
std::unique_ptr<Prepared> TakeAhead() {
  if (!gLast.valid || !gLast.lookAhead) return nullptr;
  return TakeLookedAhead(*gLast.lookAhead, gLast.index);
}

FindState::FindState(FindState&& o) noexcept { *this = std::move(o); }

FindState& FindState::operator=(FindState&& o) noexcept {
  if (this != &o) {
    // The look-ahead was given this directory handle, so it has to end before the handle is
    // closed.
    EndLookAhead();
    if (dir != kNoHandle) {
      if (gLast.dir == dir) gLast.dir = kNoHandle;
      os::CloseDirectory(dir);
    }
    dosDir = std::move(o.dosDir);
    hostDir = std::move(o.hostDir);
    entries.swap(o.entries);  // never null, so a moved-from state still reads as empty
    next = o.next;
    current = std::move(o.current);
    dir = o.dir;
    // The handle now has one owner; otherwise the destructor of o would close it a second time.
    o.dir = kNoHandle;
    lookAhead = std::move(o.lookAhead);
    wanted = std::move(o.wanted);
  }
  return *this;
}

void FindState::EndLookAhead() {
  if (!lookAhead) return;
  // Cleared before the object goes, or TakeAhead would follow a dangling pointer.
  if (gLast.lookAhead == lookAhead.get()) gLast.lookAhead = nullptr;
  StopLookAhead(lookAhead);
  lookAhead.reset();
}

FindState::~FindState() {
  EndLookAhead();
  if (dir == kNoHandle) return;
  if (gLast.dir == dir) gLast.dir = kNoHandle;
  os::CloseDirectory(dir);
}

const LastFound& LastFoundEntry() { return gLast; }
void ForgetLastFound() { gLast = LastFound(); }

// Records a file that came from no FindState on this thread. With lookAhead null, TakeAhead gives
// nothing for it, and the handle remains the caller's to close.
void NoteFoundOnThisThread(OsHandle dir, const std::string& dosPath, const std::string& hostPath,
                           const std::string& hostName, long long size, long long mtime) {
  gLast.dosPath = dosPath;
  gLast.hostPath = hostPath;
  gLast.dir = dir;
  gLast.hostName = hostName;
  gLast.size = size;
  gLast.mtime = mtime;
  gLast.valid = true;
  gLast.lookAhead = nullptr;
  gLast.index = 0;
}

// Swapping with the same object twice restores the entry that was there before.
void SwapLastFound(LastFound& other) { std::swap(gLast, other); }

}  // namespace arv::host
