#include "common/patterns.h"

#include <algorithm>
#include <bitset>

#include "common/text.h"
#include "host/dir.h"
#include "host/path.h"
#include "host/system.h"

namespace arv {

namespace {

bool IsOpen(char c) { return c == '(' || c == '[' || c == '{'; }
bool IsClose(char c) { return c == ')' || c == ']' || c == '}'; }

// The last "." from position from that is not inside a group: a dot is
// inside one when a closing bracket follows it before any opening one. The
// extension of a long name is what follows its last dot (tool-1.2.zip,
// pkg.tar.gz); a name with one dot, as every 8.3 name, splits as it always
// did.
std::size_t FindExtensionDot(const std::string& s, std::size_t from) {
  for (std::size_t i = s.size(); i-- > from;) {
    if (s[i] != '.') continue;
    bool inside = false;
    for (std::size_t k = i + 1; k < s.size(); ++k) {
      if (IsOpen(s[k])) break;
      if (IsClose(s[k])) {
        inside = true;
        break;
      }
    }
    if (!inside) return i;
  }
  return std::string::npos;
}

}  // namespace

FileSpecList::FileSpecList() = default;

FileSpecList::~FileSpecList() { Clear(); }

void FileSpecList::Clear() {
  // Unlink iteratively: a long list must not recurse through its nodes.
  while (head) head = std::move(head->next);
}

void FileSpecList::CopyFrom(const FileSpecList& o) {
  if (this == &o) return;
  Clear();
  std::unique_ptr<SpecNode>* tail = &head;
  for (const SpecNode* n = o.head.get(); n; n = n->next.get()) {
    *tail = std::make_unique<SpecNode>();
    SpecNode& c = **tail;
    c.text = n->text;
    c.include = n->include;
    c.dir = n->dir;
    c.name = n->name;
    c.ext = n->ext;
    c.dirForm = n->dirForm;
    c.nameForm = n->nameForm;
    c.extForm = n->extForm;
    tail = &c.next;
  }
  excludeCount = o.excludeCount;
  specCount = o.specCount;
  listPrefix = o.listPrefix;
  separator = o.separator;
  excludePrefix = o.excludePrefix;
  quoteChar = o.quoteChar;
  status = o.status;
  options = o.options;
  width = o.width;
}

std::string FileSpecList::Unquote(const std::string& s) const {
  if (!s.empty() && s.front() == quoteChar && s.back() == quoteChar) {
    if (s.size() <= 2) return "";
    return s.substr(1, s.size() - 2);
  }
  return s;
}

void FileSpecList::SplitSpec(const std::string& in, std::string& dir, std::string& name,
                             std::string& ext) const {
  // Assigned into the callers' strings, which keep their room from one
  // name to the next.
  // The room of one thread's names, kept between calls (lists are shared
  // by the look-ahead workers).
  thread_local std::string s;
  s.assign(in);
  if (!(options & soKeepCase)) UpperFileName(s);
  std::size_t k = s.rfind(separator);
  std::size_t start = k == std::string::npos ? 0 : k + 1;
  // The extension is looked for after the last separator only: directory
  // names on the host may hold dots, and a path such as \V1.2\GAME.ZIP must
  // keep GAME as its name.
  std::size_t d = FindExtensionDot(s, start);
  dir.assign(s, 0, start);
  if (d == std::string::npos) {
    name.assign(s, start, std::string::npos);
    ext.clear();
  } else {
    name.assign(s, start, d - start);
    ext.assign(s, d, std::string::npos);
  }
}

void FileSpecList::ReadListFile(const std::string& fileName) {
  host::ReadTextLines(fileName, [this](const std::string& line) { AddLine(Cut(line)); });
}

void FileSpecList::AddArgument(const std::string& s, const std::string& utf8) {
  if (s.empty()) return;
  if (s[0] == listPrefix && (options & soListFiles)) {
    std::string file = host::SlashesToDos(s.substr(1));
    UpperFileName(file);
    std::string dir, name, ext;
    // Host names are long; only a wildcard keeps a list file from being named.
    host::SplitDosName(file, dir, name, ext, std::string::npos, std::string::npos);
    if (!(name == "CON" && ext.empty())) {
      host::FindState st;
      int err = host::FindFirst(file, host::kAttrReadOnly | host::kAttrArchive, st);
      if (err != 0 || st.current.name != name + ext) status = 2;
    }
    if (status == 0) ReadListFile(file);
    return;
  }
  AddSpec(s);
  if (utf8.empty() || utf8 == s || !head) return;
  // The same pattern for UTF-8 names: one pattern still, in two forms.
  SpecNode* codePage = head.get();
  const u16 specs = specCount, excludes = excludeCount;
  AddSpec(utf8);
  specCount = specs;
  excludeCount = excludes;
  if (head.get() == codePage) return;
  codePage->names = SpecNode::Names::kCodePage;
  head->names = SpecNode::Names::kUtf8;
}

void FileSpecList::AddLine(const std::string& s) {
  if (s.empty() || s.rfind(";;", 0) == 0) return;
  for (const std::string& piece : SplitBlanks(s)) AddSpec(piece);
}

void FileSpecList::AddSpec(const std::string& in) {
  if (in.empty()) return;
  std::string s = in;
  ++specCount;
  bool include = true;
  if (options & soGroups) {
    if (s[0] == excludePrefix) {
      ++excludeCount;
      include = false;
      s.erase(0, 1);
    }
    s = Unquote(s);
  }
  if (s.empty()) return;
  auto node = std::make_unique<SpecNode>();
  // Long enough for a whole host name or member name.
  node->text = Cut(s, kMaxPattern);
  node->include = include;
  SplitSpec(node->text, node->dir, node->name, node->ext);
  if (options & soEmptyWild) {
    if (node->name.empty()) node->name = "*";
    if (node->ext.empty()) node->ext = ".*";
    if (node->dir.empty()) node->dir = "*";
  }
  for (std::string* part : {&node->dir, &node->name, &node->ext}) Pad(*part);
  // '(', '[' and '{' are wildcards too where groups are off.
  const auto form = [](const std::string& part) {
    if (!part.empty() && part[0] == '*') return SpecNode::Form::kAny;
    return part.find_first_of("*?([{") == std::string::npos ? SpecNode::Form::kPlain : SpecNode::Form::kPattern;
  };
  node->dirForm = form(node->dir);
  node->nameForm = form(node->name);
  node->extForm = form(node->ext);
  node->next = std::move(head);
  head = std::move(node);
}

bool FileSpecList::Matches(const std::string& name, bool utf8Name) const {
  if (!head) return true;
  int hits = 0;
  bool excludedHit = false;
  if (!name.empty()) {
    thread_local std::string nd, nn, ne;  // kept between calls, per thread
    SplitSpec(name, nd, nn, ne);
    if (ne.empty()) ne = ".   ";
    if ((options & soEmptyWild) && nd.empty()) nd = "*";
    Pad(nd);
    Pad(nn);
    Pad(ne);
    // A plain part matches what equals it over the longer of the two, the
    // shorter read with blanks after its end (as MatchPart compares).
    const auto equal = [](const std::string& a, const std::string& b) {
      const std::size_t m = std::min(a.size(), b.size());
      if (a.compare(0, m, b, 0, m) != 0) return false;
      const std::string& longer = a.size() > b.size() ? a : b;
      return longer.find_first_not_of(' ', m) == std::string::npos;
    };
    const auto part = [&](const std::string& n, const std::string& p, SpecNode::Form form) {
      return form == SpecNode::Form::kAny || (form == SpecNode::Form::kPlain ? equal(n, p) : MatchPart(n, p));
    };
    const SpecNode::Names skip = utf8Name ? SpecNode::Names::kCodePage : SpecNode::Names::kUtf8;
    for (const SpecNode* p = head.get(); p; p = p->next.get()) {
      if (p->names == skip) continue;
      if (part(ne, p->ext, p->extForm) && part(nn, p->name, p->nameForm) && part(nd, p->dir, p->dirForm)) {
        ++hits;
        if (!p->include) excludedHit = true;
      }
    }
  }
  if (excludeCount == specCount && hits == 0) return true;
  return hits > 0 && !excludedHit;
}

void FileSpecList::Pad(std::string& part) const {
  if (part.size() < width) part.resize(width, ' ');
}

// Both parts come padded on the right with blanks to the list's width
// (longer ones are not cut).
bool FileSpecList::MatchPart(const std::string& n, const std::string& p) const {
  // Parts are compared over the list's width, or over the longer of the two
  // where a long host or member name goes beyond it: a pattern matches the
  // whole name, not only its first characters.
  const std::size_t w = std::max({std::size_t{width}, n.size(), p.size()});
  const bool groups = (options & soGroups) != 0;
  // 1-based access as the matching rules count positions; beyond the text
  // a position reads as a blank.
  auto P = [&](std::size_t i) { return i >= 1 && i <= p.size() ? p[i - 1] : ' '; };
  auto N = [&](std::size_t j) { return j >= 1 && j <= n.size() ? n[j - 1] : ' '; };

  // The character set of a [..] or {..} group whose opening character is at
  // position i; k is left on the closing character (or where scanning ended).
  auto buildSet = [&](std::size_t i, char close, std::size_t& k) {
    std::bitset<256> inc, exc;
    k = i + 1;
    while (!(k >= w || P(k) == close)) {
      while (P(k) == ',' && k < w && P(k) != close) ++k;
      if (k >= w || P(k) == close) break;
      std::string el;
      while (!(k >= w || P(k) == ',' || P(k) == close)) el += P(k++);
      bool excl = !el.empty() && el[0] == excludePrefix;
      if (excl) el.erase(0, 1);
      el = Unquote(el);
      auto& set = excl ? exc : inc;
      if (el.size() == 3 && el[1] == '-') {
        for (int c = static_cast<u8>(el[0]); c <= static_cast<u8>(el[2]); ++c) set.set(static_cast<std::size_t>(c));
      } else {
        for (char c : el) set.set(static_cast<u8>(c));
      }
    }
    if (inc.none()) inc.set();
    return inc & ~exc;
  };

  std::size_t i = 1, j = 1;
  bool ok = true;
  for (;;) {
    char c = P(i);
    if (c == '*') return ok;
    if (groups && c == '(') {
      std::size_t k = i + 1;
      std::string text;
      while (k <= w && (text.empty() || P(k) != ')')) text += P(k++);
      i = k;
      text = Unquote(text);
      std::size_t from = j - 1;
      if (from > n.size() || n.find(text, from) == std::string::npos) ok = false;
    } else if (groups && c == '[') {
      std::size_t k;
      auto set = buildSet(i, ']', k);
      i = k;
      if (!set.test(static_cast<u8>(N(j)))) ok = false;
    } else if (groups && c == '{') {
      std::size_t k;
      auto set = buildSet(i, '}', k);
      i = k + 1;
      while (j <= w && set.test(static_cast<u8>(N(j)))) ++j;
    } else if (c == '(' || c == '[' || c == '{' || c == '?') {
      // any one character
    } else if (N(j) != c) {
      ok = false;
    }
    ++i;
    ++j;
    if (!ok || P(i) == '*' || i > w || j > w) return ok;
  }
}

}  // namespace arv
