// Paths on a POSIX host: one root "/", no drive letters, names found again
// case-insensitively by reading the directory.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/os.h"
#include "host/path.h"
#include "host/posix/longpath.h"

namespace arv::host::os {

// Makes host and DOS paths absolute and finds the host entry that a DOS name stands for.
// FullHostPath works on host text: it puts HostCwd before a relative argument and lets Normalize
// fold the dots. AbsoluteDos stays in DOS form and leaves dots alone. FindComponent matches one
// name in one host directory.
const char kHostSep = '/';

namespace {

// "." and ".." resolved lexically in a path of "/" separators that starts
// with "/". A trailing separator is kept.
std::string Normalize(const std::string& p) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  bool trailing = !p.empty() && p.back() == '/';
  while (i < p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string c = p.substr(i, j - i);
    if (c == "..") {
      // At the root there is nothing to pop, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j + 1;
  }
  std::string r = "/";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    r += parts[k];
    if (k + 1 < parts.size() || trailing) r += '/';
  }
  // A last component of "." or ".." names a directory.
  std::string last = p.substr(p.find_last_of('/') + 1);
  // "/a/b/.." has left r as "/a" and becomes "/a/"; a bare root already ends in the separator.
  if ((last == "." || last == "..") && r.back() != '/') r += '/';
  return r;
}

}  // namespace

std::string HostCwd() {
  std::string buf(4096, '\0');
  // Any failure, not just a short buffer, doubles the size; the last try is made with 2 MiB before
  // the root is given instead.
  while (!::getcwd(buf.data(), buf.size())) {
    if (buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  if (buf.empty() || buf.back() != '/') buf += '/';
  return buf;
}

std::string FullHostPath(const std::string& arg) {
  std::string host = arg;
  for (char& c : host)
    if (c == '\\') c = '/';
  if (host.empty() || host[0] != '/') host = HostCwd() + host;
  return Normalize(host);
}

std::string AbsoluteDos(const std::string& dosPath) {
  std::string p = dosPath;
  // A drive letter means nothing here; its path is taken from the root.
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  // "C:FOO" is by now "FOO"; it is joined with no separator added, so CurrentDosDir must end in a
  // backslash.
  if (p.empty() || p[0] != '\\') p = CurrentDosDir() + p;
  return p;
}

std::size_t RootOf(const std::string& dosAbs, std::string& hostRoot) {
  hostRoot = "/";
  // The index just past the leading backslash, the same for every absolute DOS path here.
  return 1;
}

bool FindComponent(const std::string& hostDir, const std::string& component, std::string& found) {
  const int fd = OpenPath(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  // Once fdopendir succeeds, closedir closes fd too; only on failure is it still ours to close.
  if (!d) {
    ::close(fd);
    return false;
  }
  std::vector<std::string> matches;
  bool exact = false;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (n == component) {
      found = std::string(n);
      exact = true;
      break;
    }
    if (DosNameOf(n) == component) matches.emplace_back(n);
  }
  ::closedir(d);
  if (exact) return true;
  if (matches.empty()) return false;
  // readdir promises no order, so the smallest name in byte order keeps the choice repeatable when
  // several entries share one DOS name.
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

bool IsHostDirectory(const std::string& hostPath) {
  struct stat st;
  return StatPath(hostPath, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& hostPath) {
  struct stat st;
  return StatPath(hostPath, st) && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& hostPath) {
  struct stat st;
  return StatPath(hostPath, st);
}

}  // namespace arv::host::os
