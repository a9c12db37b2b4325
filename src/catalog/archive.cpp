#include "catalog/archive.h"

#include <algorithm>
#include <new>

#include "common/settings.h"
#include "host/lookahead.h"

namespace arv {

namespace {

// A member name's path and name, as an entry holds them: a name without a
// backslash is in the root ("\\").
inline void SplitFullName(std::string_view s, std::string_view& path, std::string_view& name) {
  if (!s.empty() && s.find('\\') == std::string_view::npos) {
    path = "\\";
    name = s.substr(0, kMaxMemberName);
    return;
  }
  const std::size_t k = s.empty() ? 0 : s.rfind('\\') + 1;
  path = s.substr(0, k);
  name = s.substr(k);
}

// s cut to n bytes into out; a UTF-8 name never in the middle of a
// character.
void AssignCut(std::string& out, std::string_view s, std::size_t n, bool utf8) {
  if (s.size() > n) {
    if (utf8)
      while (n > 0 && (static_cast<u8>(s[n]) & 0xC0) == 0x80) --n;
    s = s.substr(0, n);
  }
  out.assign(s.data(), s.size());
}

// An archive read ahead hands its file back past this many bytes of
// names, and keeps the room of at most kKeptBytes, or kKeptEntries
// entries, for its next file.
constexpr std::size_t kHandBackBytes = 16384, kKeptBytes = 8192, kKeptEntries = 32;
// The entries kept for the next file at most: the room of a larger
// archive goes with it.
constexpr std::size_t kKeptAfterLargeArchive = 4096;
// Archives of at most this many entries find duplicate names by comparing.
constexpr EntryIndex kDirectCompare = 32;

}  // namespace

Archive::~Archive() { ReleaseEntries(); }

const char* UnreachedText(Unreached why) {
  switch (why) {
    case Unreached::kNo: return "";
    case Unreached::kMethod: return "packed by a method not decoded";
    case Unreached::kEncrypted: return "encrypted";
    case Unreached::kOtherVolume: return "in another volume";
    case Unreached::kNotRead: return "member data not read in this format";
    case Unreached::kNotBuiltIn: return "decoding not built in";
    case Unreached::kSameAsHolder: return "the same bytes as a file it lies in";
    case Unreached::kTooDeep: return "nested too deeply";
    case Unreached::kBudget: return "decoding budget spent";
    case Unreached::kUndecodable: return "does not decode";
    case Unreached::kTooLarge: return "no room for its decoded bytes";
    case Unreached::kBroken: return "its allocation on the disk is broken";
  }
  return "";
}

const char* DamageText(DamageReason reason) {
  switch (reason) {
    case DamageReason::kNone: return "";
    case DamageReason::kTooShort: return "file too short";
    case DamageReason::kTruncated: return "file ends inside a header";
    case DamageReason::kNotAHeader: return "not a header";
    case DamageReason::kOutOfRange: return "value out of range";
    case DamageReason::kCheckFailed: return "check value fails";
    case DamageReason::kLoop: return "chain loops";
    case DamageReason::kTooDeep: return "too deeply nested";
    case DamageReason::kUndecodable: return "cannot be decoded";
  }
  return "";
}

std::string AttributeLetters(u16 a, bool unixStyle) {
  if (unixStyle) {
    std::string u = "---";
    if (a & atReadable) u[0] = 'r';
    if (!(a & atReadOnly)) u[1] = 'w';
    if (a & atExecutable) u[2] = 'x';
    return u;
  }
  std::string s = "------";
  if (a & atArchive) s[0] = 'a';
  if (a & atDirectory) s[1] = 'd';
  if (a & atVolume) s[2] = 'v';
  if (a & atSystem) s[3] = 's';
  if (a & atHidden) s[4] = 'h';
  if (a & atReadOnly) s[5] = 'r';
  return s;
}

void Archive::ResetForFile() {
  ReleaseEntries();
  damage = Damage();
  dataOffset = 0;
  formatId = FormatId::kNone;
  archiveTime = -1;
  archiverName = "Unknown";
  resultCode = kNoResultCode;
  comment.Init();
  remarks.clear();
  status.ClearAll();
  inside.clear();
  chain = nullptr;
}

void Archive::ReleaseEntries() {
  // The entries stay for the next file, their strings with their room:
  // listing a tree allocates no entry per member after the first archives.
  // A large archive's room goes, and an archive read ahead keeps no more
  // than a small file needs.
  std::size_t keep = entries_.size();
  if (keep > kKeptAfterLargeArchive) keep = 0;
  if (handBackAt_ != 0 && (heldBytes_ > kKeptBytes || keep > kKeptEntries)) keep = heldBytes_ > kKeptBytes ? 0 : kKeptEntries;
  if (keep < entries_.size()) {
    entries_.resize(keep);
    entries_.shrink_to_fit();
  }
  count = 0;
  order_.clear();
  storedNames_.clear();
  ClearMemberComments();
  hashesValid_ = false;
  std::vector<u64>().swap(sharedHashes_);
  if (index_.size() > 2 * kKeptAfterLargeArchive) std::vector<Slot>().swap(index_);
  indexValid_ = false;  // built on the first lookup, then kept up to date
  heldBytes_ = 0;
}

void Archive::MarkDamaged(DamageReason reason, std::int64_t offset) {
  if (IsDamaged() || reason == DamageReason::kNone) return;
  damage.reason = reason;
  damage.offset = offset;
}

Archive::Added Archive::AddEntry(i64 origSize, i64 packedSize, i32 time, i32 crc, u16 attr, std::string_view name,
                                 HostOs hostOs, bool utf8Name, i64 packedBound, bool storesData) {
  if ((storesData && origSize != 0 && packedSize == 0) || origSize < 0 || packedSize < 0) return Added::kBadSize;
  if (count >= CurrentSettings().memberBudget) {
    status.Set(Status::kTooManyEntries);
    return Added::kNoRoom;
  }
  if (handBackAt_ != 0 && (count >= handBackAt_ || heldBytes_ > kHandBackBytes)) throw host::HandBack{};
  if (packedBound < packedSize) return Added::kBadSize;
  const std::size_t slot = sink_ ? 0 : count;
  if (sink_) ClearMemberComments();  // the last member's went with it
  if (slot == entries_.size()) entries_.emplace_back();
  CatalogEntry& e = entries_[slot];
  // A name without a "\" is at the root: its path is "\".
  std::string_view path, part;
  SplitFullName(name, path, part);
  std::size_t dots = 0;
  for (char c : part) dots += c == '.';
  if (dots > 1 || part.size() > 12) status.Set(Status::kLongNames);
  if (attr != 0xFFFF && (attr & atEncrypted)) status.Set(Status::kPassworded);
  AssignCut(e.path, path, kMaxPath, utf8Name);
  AssignCut(e.name, part, kMaxName, utf8Name);
  heldBytes_ += e.path.size() + e.name.size();
  e.origSize = origSize;
  e.packedSize = packedSize;
  e.time = time;
  e.crc = crc;
  e.attr = attr;
  e.hostOs = hostOs;
  e.utf8 = utf8Name;
  e.mode = 0;
  e.storedName = 0;
  // Entries come after a reordering only from readers that reorder none.
  if (!order_.empty()) order_.push_back(count);
  ++count;
  if (sink_) heldBytes_ = 0;  // only the last is held
  if (indexValid_ && !sink_) IndexEntry(count);
  return Added::kYes;
}

void Archive::DropLastEntry() {
  if (count == 0) return;
  CatalogEntry& e = Entry(count);
  heldBytes_ -= std::min(heldBytes_, e.path.size() + e.name.size());
  if (!memberComments_.empty() && memberComments_.back().slot == Position(count)) {
    heldBytes_ -= std::min<std::size_t>(heldBytes_, memberComments_.back().length);
    const MemberCommentAt& c = memberComments_.back();
    if (c.at + std::size_t{c.length} == memberCommentText_.size()) memberCommentText_.resize(c.at);
    memberComments_.pop_back();
  }
  if (!order_.empty()) order_.pop_back();
  --count;
  indexValid_ = hashesValid_ = false;
}

void Archive::SetStoredName(EntryIndex i, std::string name) {
  // While the members stream only the last is held, and its stored name.
  if (sink_) storedNames_.clear();
  storedNames_.push_back(std::move(name));
  Entry(i).storedName = static_cast<u32>(storedNames_.size());
}

void Archive::SetMemberComment(EntryIndex i, std::string_view text) {
  if (text.empty() || i == 0 || i > count) return;
  const u32 slot = static_cast<u32>(Position(i));
  auto it = std::lower_bound(memberComments_.begin(), memberComments_.end(), slot,
                             [](const MemberCommentAt& c, u32 s) { return c.slot < s; });
  if (it != memberComments_.end() && it->slot == slot) it = memberComments_.erase(it);
  const MemberCommentAt c{slot, static_cast<u32>(memberCommentText_.size()), static_cast<u32>(text.size())};
  memberCommentText_.append(text);
  memberComments_.insert(it, c);
  heldBytes_ += text.size();
}

std::string_view Archive::MemberComment(EntryIndex i) const {
  if (memberComments_.empty() || i == 0 || i > count) return {};
  const u32 slot = static_cast<u32>(Position(i));
  auto it = std::lower_bound(memberComments_.begin(), memberComments_.end(), slot,
                             [](const MemberCommentAt& c, u32 s) { return c.slot < s; });
  if (it == memberComments_.end() || it->slot != slot) return {};
  return std::string_view(memberCommentText_).substr(it->at, it->length);
}

void Archive::ClearMemberComments() {
  memberComments_.clear();
  // A large archive's room goes with it.
  if (memberCommentText_.capacity() > kKeptBytes) std::string().swap(memberCommentText_);
  else memberCommentText_.clear();
}

namespace {

// FNV-1a over a full name, path then name.
u64 NameHash(std::string_view path, std::string_view name) {
  u64 h = 14695981039346656037ull;
  for (std::string_view part : {path, name})
    for (char c : part) h = (h ^ static_cast<u8>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

// The index is a table of entry numbers by the hash of their full names,
// with linear probing; it holds the first entry of each name only, as
// FindEntry finds the first. It has at least twice as many slots as there
// are entries, and grows with them.
void Archive::BuildIndex(std::size_t slots) const {
  index_.assign(slots, Slot{0, 0});
  for (EntryIndex i = 1; i <= count; ++i) IndexEntry(i);
  indexValid_ = true;
}

void Archive::IndexEntry(EntryIndex i) const {
  if (2 * std::size_t{count} > index_.size()) {
    BuildIndex(std::max<std::size_t>(4096, index_.size() * 2));
    return;
  }
  const CatalogEntry& e = Entry(i);
  const u64 h = NameHash(e.path, e.name);
  const u32 tag = static_cast<u32>(h >> 32);
  const std::size_t mask = index_.size() - 1;
  std::size_t slot = h & mask;
  for (; index_[slot].entry != 0; slot = (slot + 1) & mask) {
    if (index_[slot].hash != tag) continue;
    const CatalogEntry& o = Entry(index_[slot].entry);
    if (o.path == e.path && o.name == e.name) return;  // a later entry of a name already held
  }
  index_[slot] = Slot{i, tag};
}

EntryIndex Archive::FindEntry(std::string_view fullName) const {
  if (count == 0) return 0;
  if (!indexValid_) {
    std::size_t slots = 4096;
    while (slots < 2 * std::size_t{count}) slots *= 2;
    BuildIndex(slots);
  }
  std::string_view path, name;
  SplitFullName(fullName, path, name);
  const u64 h = NameHash(path, name);
  const u32 tag = static_cast<u32>(h >> 32);
  const std::size_t mask = index_.size() - 1;
  for (std::size_t slot = h & mask; index_[slot].entry != 0; slot = (slot + 1) & mask) {
    if (index_[slot].hash != tag) continue;
    const CatalogEntry& e = Entry(index_[slot].entry);
    if (e.path == path && e.name == name) return index_[slot].entry;
  }
  return 0;
}

void Archive::HashNames() const {
  std::vector<u64> all(count);
  for (EntryIndex i = 1; i <= count; ++i) all[i - 1] = NameHash(Entry(i).path, Entry(i).name);
  std::sort(all.begin(), all.end());
  sharedHashes_.clear();
  for (std::size_t k = 1; k < all.size(); ++k)
    if (all[k] == all[k - 1] && (sharedHashes_.empty() || sharedHashes_.back() != all[k])) sharedHashes_.push_back(all[k]);
  hashedCount_ = count;
  hashesValid_ = true;
}

EntryIndex Archive::FindEntryInOrder(std::string_view fullName, EntryIndex& cursor) const {
  const EntryIndex next = cursor + 1;
  if (next <= count) {
    std::string_view path, name;
    SplitFullName(fullName, path, name);
    const CatalogEntry& e = Entry(next);
    if (e.path == path && e.name == name) {
      // A small archive's names before it are compared as they are.
      if (count <= kDirectCompare) {
        EntryIndex earlier = 1;
        while (earlier < next && !(Entry(earlier).name == name && Entry(earlier).path == path)) ++earlier;
        cursor = earlier;
        return earlier;
      }
      if (!hashesValid_) HashNames();
      if (next <= hashedCount_ &&
          !std::binary_search(sharedHashes_.begin(), sharedHashes_.end(), NameHash(path, name))) {
        cursor = next;
        return next;
      }
    }
  }
  const EntryIndex i = FindEntry(fullName);
  if (i != 0) cursor = i;
  return i;
}

void Archive::Reorder(const std::vector<u32>& order) {
  std::vector<u32> now(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) now[k] = order_.empty() ? order[k] : order_[order[k]];
  order_.swap(now);
  indexValid_ = hashesValid_ = false;
}

void Archive::SwapEntries(EntryIndex i, EntryIndex j) {
  if (i == j) return;
  if (order_.empty()) {
    order_.resize(count);
    for (u32 k = 0; k < count; ++k) order_[k] = k;
  }
  std::swap(order_[i - 1], order_[j - 1]);
  indexValid_ = hashesValid_ = false;
}

void Archive::RenameEntry(EntryIndex i, const std::string& name) {
  Entry(i).name = Cut(name, kMaxName);
  indexValid_ = hashesValid_ = false;
}

}  // namespace arv
