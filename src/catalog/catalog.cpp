/*
 * Keeps the directory of the archive being read: entries go into numbered slots, 1 to count for
 * callers, and can be found by full name. ResetForFile must come before the entries of each new
 * file, since it drops the old ones and clears the status bits. AddEntry checks, splits and stores
 * a member. FindEntry builds its name index on the first lookup, and SwapEntries and RenameEntry
 * mark that index stale.
 */
#include "catalog/catalog.h"

#include <new>

#include "catalog/filter.h"

namespace arv {

namespace {

std::string FullName(const std::string& name) {
  if (!name.empty() && name.find('\\') == std::string::npos) return Cut("\\" + name, kMaxMemberName + 1);
  return name;
}

// Cut to n bytes; a UTF-8 name never in the middle of a character.
std::string CutName(std::string s, std::size_t n, bool utf8) {
  // With "a" and a two-byte character (61 C3 A9) cut to 2, the first dropped byte A9 is a
  // continuation byte, so n steps back to 1 and "a" remains.
  if (s.size() <= n) return s;
  if (utf8)
    while (n > 0 && (static_cast<u8>(s[n]) & 0xC0) == 0x80) --n;
  s.resize(n);
  return s;
}

}  // namespace

Catalog::Catalog() {
  dataFiles.excludePrefix = '^';
  dataFiles.width = 32;
}

Catalog::~Catalog() { ReleaseEntries(); }

void Catalog::ResetForFile() {
  ReleaseEntries();
  damaged = false;
  dataOffset = 0;
  formatId = FormatId::kNone;
  archiveTime = -1;
  archiverName = "Unknown";
  if (marginChar == 0) marginChar = static_cast<char>(254);
  comment.Init(TestFlags(optAnsi) && !TestFlags(optQuiet));
  // This clears stFilterOnAdd too, so SetFilterOnAdd has to be called after the reset.
  ClearFlags(kStatusBits);
}

void Catalog::ReleaseEntries() {
  for (u16 i = 0; i < count; ++i) entries[i].reset();
  count = 0;
  index_.clear();
  indexValid_ = false;  // built on the first lookup, then kept up to date
}

void Catalog::AddEntry(i64 origSize, i64 packedSize, i32 time, i32 crc, u16 attr,
                       const std::string& name, HostOs hostOs, bool utf8Name, i64 packedBound) {
  if ((origSize != 0 && packedSize == 0) || origSize < 0 || packedSize < 0) {
    damaged = true;
    return;
  }
  if (count == kMaxEntries) {
    SetFlags(stTooManyEntries);
    return;
  }
  std::unique_ptr<CatalogEntry> e(new (std::nothrow) CatalogEntry);
  if (!e) {
    SetFlags(stTooManyEntries);
    return;
  }
  if ((packedBound >= 0 ? packedBound : file.Size()) < packedSize) {
    damaged = true;
    return;
  }
  std::string s = FullName(name);
  // Without a "\" rfind gives npos, and adding 1 wraps to 0. "README" arrives here as "\README",
  // so k is 1, the path "\" and the name "README".
  std::size_t k = s.empty() ? 0 : s.rfind('\\') + 1;  // characters up to the last "\"
  std::string part = s.substr(k);
  std::size_t dots = 0;
  for (char c : part) dots += c == '.';
  if (dots > 1 || part.size() > 12) SetFlags(stLongNames);
  if (attr != 0xFFFF && (attr & atEncrypted)) SetFlags(stPassworded);
  e->path = CutName(s.substr(0, k), kMaxPath, utf8Name);
  e->name = CutName(part, kMaxName, utf8Name);
  e->origSize = origSize;
  e->packedSize = packedSize;
  e->time = time;
  e->crc = crc;
  e->attr = attr;
  e->hostOs = hostOs;
  e->utf8 = utf8Name;
  entries[count++] = std::move(e);
  // The status bits set above stay even when the filter drops the entry again.
  if (TestFlags(stFilterOnAdd) && !Passes(*this, count)) {
    entries[--count].reset();
    return;
  }
  // emplace leaves an existing key alone, so a duplicate name keeps its first index.
  if (indexValid_) index_.emplace(entries[count - 1]->path + entries[count - 1]->name, count);
}

u16 Catalog::FindEntry(const std::string& fullName) const {
  if (count == 0) return 0;
  if (!indexValid_) {
    index_.clear();
    // Runs backwards so that the lowest index is written last and wins among duplicates.
    for (u16 i = count; i >= 1; --i) index_[entries[i - 1]->path + entries[i - 1]->name] = i;
    indexValid_ = true;
  }
  auto it = index_.find(FullName(fullName));
  return it == index_.end() ? 0 : it->second;
}

void Catalog::SwapEntries(u16 i, u16 j) {
  if (i == j) return;
  std::swap(entries[i - 1], entries[j - 1]);
  indexValid_ = false;
}

void Catalog::RenameEntry(u16 i, const std::string& name) {
  Entry(i).name = Cut(name, kMaxName);
  indexValid_ = false;
}

}  // namespace arv
