// Directory listings on a POSIX host: readdir and fstatat relative to the
// directory, which stays open for the opens that follow.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/dir.h"
#include "host/os.h"
#include "host/path.h"
#include "host/posix/longpath.h"

namespace arv::host::os {

namespace {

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

}  // namespace

int ListMatches(const std::string& hostDir, const std::string& namePattern, bool lookup, std::uint8_t mask,
                bool statusOnOpen, FoundList& out, OsHandle& dir) {
  int dirfd = OpenPath(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return errno == EACCES || errno == EPERM ? kErrAccessDenied : kErrPathNotFound;
  DIR* d = ::fdopendir(dirfd);
  if (!d) {
    ::close(dirfd);
    return kErrPathNotFound;
  }
  FoundEntry e;
  while (dirent* de = ::readdir(d)) {
    const char* n = de->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    e.name = DosNameOf(n);
    if (lookup ? e.name != namePattern : !WildMatch(namePattern.c_str(), e.name.c_str())) continue;
    e.size = e.mtime = e.mtimeNsec = 0;
    if (statusOnOpen && !lookup && de->d_type == DT_REG) {
      // Examined when it is opened (fstat on the open file).
      e.attr = kAttrArchive | (n[0] == '.' ? kAttrHidden : 0);
      e.size = kSizeOnOpen;
      if (!Admitted(e.attr, mask)) continue;
    } else if (!Classify(dirfd, n, lookup, e) || !Admitted(e.attr, mask)) {
      continue;
    }
    out.Add(e.name, n, e.attr, e.size, e.mtime, e.mtimeNsec);
  }
  // The directory stays open for the opens that follow its entries.
  dir = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  ::closedir(d);
  return 0;
}

void CloseDirectory(OsHandle dir) { ::close(static_cast<int>(dir)); }

// The root is "\", a directory the search reaches by its path alone.
int FindRoot(const std::string&, std::uint8_t, FoundEntry&) { return -1; }

}  // namespace arv::host::os
