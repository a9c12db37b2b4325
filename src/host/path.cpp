// DOS paths and their host directories: the names in the code page, the
// directories already found, and the walk from a root to a directory that
// finds each component case-insensitively.
#include "host/path.h"

#include <unordered_map>

#include "host/codepage.h"
#include "host/dir.h"
#include "host/os.h"

namespace arv::host {

namespace {

using DirTable = std::unordered_map<std::string, std::string>;

// Directories named by the user or the system (the current directory, the
// archive arguments, the program's own): kept for the run.
DirTable& Pinned() {
  static auto* m = new DirTable;
  return *m;
}

// Directories a search or a walk has found. A search of a large tree finds
// thousands; the table is emptied when it is full, and a directory not in
// it is found again by its walk from the deepest one that is, which picks
// the same spelling.
constexpr std::size_t kFoundDirectories = 2048;
DirTable& Found() {
  static auto* m = new DirTable;
  return *m;
}

const std::string* Lookup(const std::string& dos) {
  auto p = Pinned().find(dos);
  if (p != Pinned().end()) return &p->second;
  auto f = Found().find(dos);
  return f != Found().end() ? &f->second : nullptr;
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
  std::string host = os::HostCwd();
  std::string dos = HostPathToDos(host);
  UpperFileName(dos);
  RememberDirectory(dos, host);
  return dos;
}

std::string ExpandArchiveArgument(std::string_view arg) {
  std::string host = os::FullHostPath(std::string(arg));
  std::string dos = HostPathToDos(host);
  UpperFileName(dos);
  // The directory as the user spelt it, when it exists so, is the one meant
  // among names that differ only in case.
  std::string hostDir = host.substr(0, host.find_last_of(os::kHostSep) + 1);
  if (os::IsHostDirectory(hostDir)) RememberDirectory(dos.substr(0, dos.find_last_of('\\') + 1), hostDir);
  std::string found;
  if (dos.back() != '\\' && ResolvePath(dos, found) == 0 && os::IsHostDirectory(found)) {
    dos += '\\';
    RememberDirectory(dos, found + os::kHostSep);
  }
  return dos;
}

void RememberDirectory(const std::string& dosDir, const std::string& hostDir) { Pinned().emplace(dosDir, hostDir); }

void NoteDirectory(const std::string& dosDir, const std::string& hostDir) {
  DirTable& found = Found();
  if (found.size() >= kFoundDirectories) found.clear();
  found.emplace(dosDir, hostDir);
}

void ForgetDirectories() {
  Pinned().clear();
  Found().clear();
}

int ResolveDirectory(const std::string& dosDir, std::string& hostDir) {
  std::string p = os::AbsoluteDos(dosDir);
  if (p.back() != '\\') p += '\\';
  if (const std::string* hit = Lookup(p)) {
    hostDir = *hit;
    return 0;
  }
  std::string host;
  const std::size_t root = os::RootOf(p, host);
  if (root == 0) return kErrPathNotFound;
  // Start from the deepest directory already known.
  std::size_t known = root;  // length of the known DOS prefix
  for (std::size_t k = p.size() - 1; k > root; --k) {
    if (p[k - 1] != '\\') continue;
    if (const std::string* it = Lookup(p.substr(0, k))) {
      known = k;
      host = *it;
      break;
    }
  }
  std::size_t i = known;
  while (i < p.size()) {
    std::size_t j = p.find('\\', i);
    std::string comp = p.substr(i, j - i);
    if (comp.empty() || comp == ".") {
      i = j + 1;
      continue;
    }
    std::string found;
    if (!os::FindComponent(host, comp, found) || !os::IsHostDirectory(host + found)) return kErrPathNotFound;
    host += found + os::kHostSep;
    i = j + 1;
    NoteDirectory(p.substr(0, i), host);
  }
  hostDir = host;
  return 0;
}

int ResolvePath(const std::string& dosPath, std::string& hostPath) {
  std::string p = os::AbsoluteDos(dosPath);
  std::size_t cut = p.find_last_of('\\');
  std::string dir = p.substr(0, cut + 1), name = p.substr(cut + 1);
  std::string hostDir;
  if (ResolveDirectory(dir, hostDir) != 0) return kErrPathNotFound;
  if (name.empty()) {
    hostPath = hostDir;
    return 0;
  }
  std::string found;
  if (!os::FindComponent(hostDir, name, found)) return kErrNoMoreFiles;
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
    if (c == '\\') c = os::kHostSep;
  return s;
}

std::string HostPathOfArgument(std::string_view arg) { return os::FullHostPath(std::string(arg)); }

bool IsRootedHostPath(std::string_view arg) {
  if (os::kHostSep != '/' || arg.size() < 2 || arg[0] != '/') return false;
  const std::string s(arg);
  return s.find('/', 1) != std::string::npos || os::IsRegularFile(s) || os::IsHostDirectory(s);
}

bool IsSpecialFile(std::string_view arg) {
  const std::string host = os::FullHostPath(std::string(arg));
  return os::PathExists(host) && !os::IsRegularFile(host) && !os::IsHostDirectory(host);
}

bool IsHostFile(std::string_view arg) { return os::IsRegularFile(std::string(arg)); }

}  // namespace arv::host
