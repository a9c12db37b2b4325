#include "host/dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "host/path.h"

namespace arv::host {

namespace {

LastFound gLast;

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// DOS-style wildcard match on a whole name: "*" any run, "?" any one
// character; "*.*" also matches names without a dot.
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

bool UserMayWrite(const struct stat& st) {
  static const uid_t uid = ::geteuid();
  if (uid == 0 || st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
  static const gid_t gid = ::getegid();
  if (st.st_gid == gid) return (st.st_mode & S_IWGRP) != 0;
  static const std::vector<gid_t> groups = [] {
    std::vector<gid_t> g(256);
    int n = ::getgroups(static_cast<int>(g.size()), g.data());
    g.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return g;
  }();
  for (gid_t g : groups)
    if (g == st.st_gid) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

// Attribute byte of one host entry; false when it cannot be examined.
bool Classify(int dirfd, const char* name, bool lookup, FoundEntry& e) {
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  std::uint8_t attr = 0;
  if (name[0] == '.') attr |= kAttrHidden;
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (::fstatat(dirfd, name, &target, 0) != 0) {
      e.attr = attr | kAttrSystem;  // dangling
      return true;
    }
    if (S_ISDIR(target.st_mode) && !lookup) {
      e.attr = attr | kAttrSystem;
      return true;
    }
    st = target;
  }
  if (S_ISDIR(st.st_mode)) {
    attr |= kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attr |= kAttrArchive;
    if (!UserMayWrite(st)) attr |= kAttrReadOnly;
  } else {
    attr |= kAttrSystem;
  }
  e.attr = attr;
  e.size = st.st_size;
  e.mtime = st.st_mtim.tv_sec;
  e.mtimeNsec = st.st_mtim.tv_nsec;
  return true;
}

bool Admitted(std::uint8_t attr, std::uint8_t mask) {
  const std::uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory | kAttrVolume;
  return (attr & special & ~mask) == 0;
}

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
  st.lookAhead = StartLookAhead(st.dirfd, std::move(names), std::move(sizes));
  if (st.lookAhead && gLast.dirfd == st.dirfd) {
    gLast.lookAhead = st.lookAhead.get();
    gLast.index = from;
  }
}

void Publish(FindState& st) {
  if (st.wanted && DiskIsCold()) BeginLookAhead(st, st.next);
  st.current = st.entries[st.next++];
  gLast.dosPath = st.dosDir + st.current.name;
  gLast.hostPath = st.hostDir + st.current.hostName;
  gLast.dirfd = st.dirfd;
  gLast.hostName = st.current.hostName;
  gLast.size = st.current.size;
  gLast.mtime = st.current.mtime;
  gLast.valid = (st.current.attr & (kAttrDirectory | kAttrSystem)) == 0;
  gLast.lookAhead = st.lookAhead.get();
  gLast.index = st.next - 1;
  if (st.lookAhead) LookAheadReached(*st.lookAhead, gLast.index);
  if ((st.current.attr & (kAttrDirectory | kAttrSystem)) == kAttrDirectory) {
    std::string dosAbs = st.dosDir;
    if (dosAbs.empty() || dosAbs[0] != '\\') dosAbs = CurrentDosDir() + dosAbs;
    RememberDirectory(dosAbs + st.current.name + "\\", st.hostDir + st.current.hostName + "/");
  }
}

}  // namespace

int FindFirst(const std::string& pattern, std::uint8_t mask, FindState& st) {
  st = FindState();
  std::size_t cut = pattern.find_last_of("\\:");
  st.dosDir = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::string namePattern = pattern.substr(st.dosDir.size());
  if (ResolveDirectory(st.dosDir.empty() ? CurrentDosDir() : st.dosDir, st.hostDir) != 0)
    return kErrPathNotFound;
  if (namePattern.empty()) return kErrNoMoreFiles;
  int dirfd = ::open(st.hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return errno == EACCES || errno == EPERM ? kErrAccessDenied : kErrPathNotFound;
  bool lookup = !HasWildcards(namePattern);
  DIR* d = ::fdopendir(dirfd);
  if (!d) {
    ::close(dirfd);
    return kErrPathNotFound;
  }
  while (dirent* de = ::readdir(d)) {
    const char* n = de->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    FoundEntry e;
    e.name = DosNameOf(n);
    if (lookup ? e.name != namePattern : !WildMatch(namePattern.c_str(), e.name.c_str())) continue;
    if (!Classify(dirfd, n, lookup, e) || !Admitted(e.attr, mask)) continue;
    e.hostName = n;
    st.entries.push_back(std::move(e));
  }
  // The directory stays open for the opens that follow its entries.
  st.dirfd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  ::closedir(d);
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
  if (st.dirfd < 0 || st.next >= st.entries.size() || !LookAheadEnabled()) return;
  st.wanted = std::move(wanted);
  if (DiskIsCold()) BeginLookAhead(st, st.next - 1);
}

FindState::FindState(FindState&& o) noexcept { *this = std::move(o); }

FindState& FindState::operator=(FindState&& o) noexcept {
  if (this != &o) {
    EndLookAhead();
    if (dirfd >= 0) {
      if (gLast.dirfd == dirfd) gLast.dirfd = -1;
      ::close(dirfd);
    }
    dosDir = std::move(o.dosDir);
    hostDir = std::move(o.hostDir);
    entries = std::move(o.entries);
    next = o.next;
    current = std::move(o.current);
    dirfd = o.dirfd;
    o.dirfd = -1;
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
  if (dirfd < 0) return;
  if (gLast.dirfd == dirfd) gLast.dirfd = -1;
  ::close(dirfd);
}

const LastFound& LastFoundEntry() { return gLast; }
void ForgetLastFound() { gLast = LastFound(); }

}  // namespace arv::host
