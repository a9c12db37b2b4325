// Find first / find next over the host's directory listing: the order, the
// entry just found and the look-ahead of the files a search will read.
#include "host/dir.h"

#include <algorithm>
#include <vector>

#include "host/os.h"
#include "host/path.h"

namespace arv::host {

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

LastFound gLast;

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

}  // namespace

bool Admitted(std::uint8_t attr, std::uint8_t mask) {
  const std::uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume;
  return (attr & special & ~mask) == 0;
}

namespace {

// Hands the rest of st's listing to the look-ahead workers.
// from: the entry handed out last, or the one about to be.
void BeginLookAhead(FindState& st, std::size_t from) {
  std::vector<std::string> names(st.entries.size());
  std::vector<long long> sizes(st.entries.size());
  for (std::size_t i = from; i < st.entries.size(); ++i) {
    const FoundEntry& e = st.entries[i];
    if ((e.attr & (kAttrDirectory | kAttrSystem)) == 0 && st.wanted(e)) names[i] = e.hostName;
    sizes[i] = e.size;
  }
  st.wanted = nullptr;
  st.lookAhead = StartLookAhead(st.dir, std::move(names), std::move(sizes));
  if (st.lookAhead && gLast.dir == st.dir) {
    gLast.lookAhead = st.lookAhead.get();
    gLast.index = from;
  }
}

void Publish(FindState& st) {
  if (st.wanted && DiskIsCold()) BeginLookAhead(st, st.next);
  st.current = st.entries[st.next++];
  gLast.dosPath = st.dosDir + st.current.name;
  gLast.hostPath = st.hostDir + st.current.hostName;
  gLast.dir = st.dir;
  gLast.hostName = st.current.hostName;
  gLast.size = st.current.size;
  gLast.mtime = st.current.mtime;
  gLast.valid = (st.current.attr & (kAttrDirectory | kAttrSystem)) == 0;
  gLast.lookAhead = st.lookAhead.get();
  gLast.index = st.next - 1;
  if (st.lookAhead) LookAheadReached(*st.lookAhead, gLast.index);
  if ((st.current.attr & (kAttrDirectory | kAttrSystem)) == kAttrDirectory) {
    RememberDirectory(os::AbsoluteDos(st.dosDir) + st.current.name + "\\",
                      st.hostDir + st.current.hostName + os::kHostSep);
  }
}

}  // namespace

int FindFirst(const std::string& pattern, std::uint8_t mask, FindState& st) {
  st = FindState();
  const int root = os::FindRoot(pattern, mask, st.current);
  if (root >= 0) return root;
  std::size_t cut = pattern.find_last_of("\\:");
  st.dosDir = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::string namePattern = pattern.substr(st.dosDir.size());
  if (ResolveDirectory(st.dosDir.empty() ? CurrentDosDir() : st.dosDir, st.hostDir) != 0)
    return kErrPathNotFound;
  if (namePattern.empty()) return kErrNoMoreFiles;
  const int err = os::ListMatches(st.hostDir, namePattern, !HasWildcards(namePattern), mask, st.entries, st.dir);
  if (err != 0) return err;
  std::sort(st.entries.begin(), st.entries.end(), [&](const FoundEntry& a, const FoundEntry& b) {
    // A name spelt as its DOS name comes first among equal DOS names.
    if (a.name != b.name) return a.name < b.name;
    bool ax = a.hostName == a.name, bx = b.hostName == b.name;
    if (ax != bx) return ax;
    return a.hostName < b.hostName;
  });
  if (st.entries.empty()) return kErrNoMoreFiles;
  Publish(st);
  return 0;
}

int FindNext(FindState& st) {
  if (st.next >= st.entries.size()) return kErrNoMoreFiles;
  Publish(st);
  return 0;
}

void ReadAhead(FindState& st, std::function<bool(const FoundEntry&)> wanted) {
  if (st.dir == kNoHandle || st.next >= st.entries.size() || !LookAheadEnabled()) return;
  st.wanted = std::move(wanted);
  if (DiskIsCold()) BeginLookAhead(st, st.next - 1);
}

FindState::FindState(FindState&& o) noexcept { *this = std::move(o); }

FindState& FindState::operator=(FindState&& o) noexcept {
  if (this != &o) {
    EndLookAhead();
    if (dir != kNoHandle) {
      if (gLast.dir == dir) gLast.dir = kNoHandle;
      os::CloseDirectory(dir);
    }
    dosDir = std::move(o.dosDir);
    hostDir = std::move(o.hostDir);
    entries = std::move(o.entries);
    next = o.next;
    current = std::move(o.current);
    dir = o.dir;
    o.dir = kNoHandle;
    lookAhead = std::move(o.lookAhead);
    wanted = std::move(o.wanted);
  }
  return *this;
}

void FindState::EndLookAhead() {
  if (!lookAhead) return;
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

}  // namespace arv::host
