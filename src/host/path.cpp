#include "host/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "host/codepage.h"
#include "host/dir.h"

namespace arv::host {

namespace {

std::unordered_map<std::string, std::string>& DirMap() {
  static auto* m = new std::unordered_map<std::string, std::string>;
  return *m;
}

std::string HostCwd() {
  std::string buf(4096, '\0');
  while (!::getcwd(buf.data(), buf.size())) {
    if (buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  if (buf.empty() || buf.back() != '/') buf += '/';
  return buf;
}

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
  if ((last == "." || last == "..") && r.back() != '/') r += '/';
  return r;
}

std::string Absolute(const std::string& dosPath) {
  std::string p = dosPath;
  // A drive letter means nothing here; its path is taken from the root.
  if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
  if (p.empty() || p[0] != '\\') p = CurrentDosDir() + p;
  return p;
}

// The host entry of dir (ending "/") whose DOS name is component; an entry
// spelt exactly as the component wins over other spellings.
bool FindComponent(const std::string& hostDir, const std::string& component, std::string& found) {
  DIR* d = ::opendir(hostDir.c_str());
  if (!d) return false;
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
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

bool IsHostDirectory(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string HostPathToDos(std::string_view host) {
  std::string s = HostToCp437(host);
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string SlashesToDos(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string DosNameOf(std::string_view hostName) {
  std::string s = HostToCp437(hostName);
  UpperFileName(s);
  return s;
}

std::string CurrentDosDir() {
  std::string host = HostCwd();
  std::string dos = HostPathToDos(host);
  UpperFileName(dos);
  RememberDirectory(dos, host);
  return dos;
}

std::string ExpandArchiveArgument(std::string_view arg) {
  std::string host(arg);
  for (char& c : host)
    if (c == '\\') c = '/';
  if (host.empty() || host[0] != '/') host = HostCwd() + host;
  host = Normalize(host);
  std::string dos = HostPathToDos(host);
  UpperFileName(dos);
  // The directory as the user spelt it, when it exists so, is the one meant
  // among names that differ only in case.
  std::string hostDir = host.substr(0, host.find_last_of('/') + 1);
  if (IsHostDirectory(hostDir)) RememberDirectory(dos.substr(0, dos.find_last_of('\\') + 1), hostDir);
  std::string found;
  if (dos.back() != '\\' && ResolvePath(dos, found) == 0 && IsHostDirectory(found)) {
    dos += '\\';
    RememberDirectory(dos, found + "/");
  }
  return dos;
}

void RememberDirectory(const std::string& dosDir, const std::string& hostDir) {
  DirMap().emplace(dosDir, hostDir);
}

void ForgetDirectories() { DirMap().clear(); }

int ResolveDirectory(const std::string& dosDir, std::string& hostDir) {
  std::string p = Absolute(dosDir);
  if (p.back() != '\\') p += '\\';
  auto& map = DirMap();
  auto hit = map.find(p);
  if (hit != map.end()) {
    hostDir = hit->second;
    return 0;
  }
  // Start from the deepest directory already known.
  std::size_t known = 0;  // length of the known DOS prefix
  std::string host = "/";
  for (std::size_t k = p.size() - 1; k > 0; --k) {
    if (p[k - 1] != '\\') continue;
    auto it = map.find(p.substr(0, k));
    if (it != map.end()) {
      known = k;
      host = it->second;
      break;
    }
  }
  if (known == 0) known = 1;  // the root
  std::size_t i = known;
  while (i < p.size()) {
    std::size_t j = p.find('\\', i);
    std::string comp = p.substr(i, j - i);
    if (comp.empty() || comp == ".") {
      i = j + 1;
      continue;
    }
    std::string found;
    if (!FindComponent(host, comp, found) || !IsHostDirectory(host + found)) return 3;
    host += found + "/";
    i = j + 1;
    map.emplace(p.substr(0, i), host);
  }
  hostDir = host;
  return 0;
}

int ResolvePath(const std::string& dosPath, std::string& hostPath) {
  std::string p = Absolute(dosPath);
  std::size_t cut = p.find_last_of('\\');
  std::string dir = p.substr(0, cut + 1), name = p.substr(cut + 1);
  std::string hostDir;
  if (ResolveDirectory(dir, hostDir) != 0) return 3;
  if (name.empty()) {
    hostPath = hostDir;
    return 0;
  }
  std::string found;
  if (!FindComponent(hostDir, name, found)) return 18;
  hostPath = hostDir + found;
  return 0;
}

void SplitDosName(const std::string& path, std::string& dir, std::string& name, std::string& ext,
                  std::size_t nameMax, std::size_t extMax) {
  std::size_t k = path.find_last_of("\\:");
  std::size_t start = k == std::string::npos ? 0 : k + 1;
  dir = path.substr(0, start);
  std::string rest = path.substr(start);
  // A DOS name splits at its first dot; a long host name, kept whole, at its
  // last (the extension of tool-1.2.zip is .zip).
  std::size_t d = nameMax == std::string::npos ? rest.rfind('.') : rest.find('.');
  if (d == std::string::npos) {
    name = rest;
    ext.clear();
  } else {
    name = rest.substr(0, d);
    ext = rest.substr(d);
  }
  if (name.size() > nameMax) name.resize(nameMax);
  if (ext.size() > extMax) ext.resize(extMax);
}

std::string HostPathOf(const std::string& dosPath) {
  const LastFound& last = LastFoundEntry();
  if (last.valid && last.dosPath == dosPath) return last.hostPath;
  std::string host;
  if (ResolvePath(dosPath, host) == 0) return host;
  std::string s = dosPath;
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool IsHostFile(std::string_view arg) {
  struct stat st;
  return ::stat(std::string(arg).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace arv::host
