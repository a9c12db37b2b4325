/*
 * Writes an archive's entries as wide, bare, raw or tree lists, each gathered in one string that
 * goes out in a single call at the end. Entries are numbered from 1 and taken in the order the
 * archive holds them, so any sorting has to come first. Names go through SafeName first and
 * ToOutput last, with cutting and case changes in between. The tree list merges the paths into
 * nodes linked by next and child, then prints them depth first.
 */
#include "listing/lists.h"

#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"
#include "catalog/filter.h"

namespace arv {

namespace {

// Case conversion of a name; the code page's table knows no UTF-8, so a
// UTF-8 name changes in ASCII only.
void ConvertCase(bool lower, bool utf8, std::string& s) {
  if (lower) {
    LowerAscii(s);
  } else {
    for (char& c : s)
      if (!utf8 || static_cast<u8>(c) < 0x80) c = static_cast<char>(UpperCountryChar(static_cast<u8>(c)));
  }
}

// namesAsStored wins over lowerNames; without it a name is converted either to lower or to upper
// case.
void ApplyCase(const Settings& settings, bool utf8, std::string& s) {
  if (settings.namesAsStored) return;
  ConvertCase(settings.lowerNames, utf8, s);
}

std::size_t NameChars(const std::string& s, bool utf8) { return utf8 ? host::Utf8Chars(s) : s.size(); }

// Frees a node list without recursing along sibling chains.
void FreeList(std::unique_ptr<DirTreeNode> list) {
  std::vector<std::unique_ptr<DirTreeNode>> pending;
  pending.push_back(std::move(list));
  while (!pending.empty()) {
    std::unique_ptr<DirTreeNode> n = std::move(pending.back());
    pending.pop_back();
    while (n) {
      // The child is set aside and next moved out before the node dies, so it is destroyed with
      // both links empty. Default destruction would recurse once per sibling and could exhaust the
      // stack on a long list.
      if (n->child) pending.push_back(std::move(n->child));
      n = std::move(n->next);
    }
  }
}

}  // namespace

void WideOrBareList(const Archive& cat) {
  const Settings& settings = CurrentSettings();
  const bool bare = settings.bareList, wide = settings.wideList;
  std::string out;
  if (!settings.quiet) out += "\r\n";
  std::size_t longest = 0;
  for (EntryIndex i = 1; i <= cat.count; ++i) longest = std::max(longest, NameChars(cat.Entry(i).name, cat.Entry(i).utf8));
  // The longest name counts even if the filter drops its entry: 17 characters give cells of 20, 41
  // or more give 80.
  std::size_t width = longest > 40 ? 80 : longest > 20 ? 40 : longest > 16 ? 20 : 16;
  u32 listed = 0;
  for (EntryIndex i = 1; i <= cat.count; ++i) {
    const CatalogEntry& e = cat.Entry(i);
    std::string text;
    // With both wide and bare set, the lines hold names without paths.
    if (!wide && settings.showPaths) {
      std::string path = host::SafeName(e.path, e.utf8);
      if (settings.unixStyle) SlashPath(path);
      text = path + host::SafeName(e.name, e.utf8);
    } else {
      text = host::SafeName(e.name, e.utf8);
    }
    // Cells are the width in characters: cut or filled.
    std::size_t chars = NameChars(text, e.utf8);
    // Cutting and filling go by characters, not bytes: at width 16 a UTF-8 name of 5 characters in
    // 7 bytes gets 11 spaces. Bare lines get neither.
    if (!bare && chars > width) {
      text.resize(e.utf8 ? host::Utf8Prefix(text, width) : width);
      chars = width;
    }
    ApplyCase(settings, e.utf8, text);
    text = host::ToOutput(text, e.utf8);
    if (!bare) text.append(width - chars, ' ');
    if (Passes(settings.filter, e)) {
      out += text;
      ++listed;
      if (bare) out += "\r\n";
    }
  }
  if (!bare) out += "\r\n\r\n" + CountText(listed, "File") + "\r\n";
  host::WriteOutput(out);
}

void RawList(const Archive& cat) {
  std::string out;
  for (EntryIndex i = 1; i <= cat.count; ++i) {
    const CatalogEntry& e = cat.Entry(i);
    out += HexSize(e.origSize) + ' ' + HexSize(e.packedSize) + " 00" +
           HexByte(static_cast<u8>(e.attr)) + ' ' + HexLong(static_cast<u32>(e.time)) + ' ' +
           HexLong(static_cast<u32>(e.crc)) + ' ' + host::ToOutput(host::SafeName(e.path + e.name, e.utf8), e.utf8) +
           "\r\n";
  }
  host::WriteOutput(out);
}

void TreeList(const Archive& cat) {
  const Settings& settings = CurrentSettings();
  if (cat.count == 0) return;
  DirTree tree(settings.treeDepth);
  host::Write("\r\n\r\n");
  for (EntryIndex i = 1; i <= cat.count; ++i) {
    const CatalogEntry& e = cat.Entry(i);
    std::string text = host::SafeName(e.path, e.utf8);
    if (settings.showPaths) text += "\t" + host::SafeName(e.name, e.utf8) + "\\";
    // Case changes before the path goes in, so paths that then read alike share nodes.
    ConvertCase(settings.lowerNames, e.utf8, text);
    tree.AddPath(text, e.utf8);
  }
  tree.PrintTree();
}

DirTree::~DirTree() { FreeList(std::move(root_)); }

void DirTree::AddPath(const std::string& text, bool utf8) { AddTo(root_, text, utf8); }

void DirTree::AddTo(std::unique_ptr<DirTreeNode>& list, const std::string& textIn, bool utf8) {
  // Iterative descent: each step takes one component of the text.
  std::unique_ptr<DirTreeNode>* level = &list;
  std::string text = textIn;
  for (;;) {
    std::string component, rest;
    std::size_t cut = text.find('\\');
    // Only the first pass can see empty text, since an empty rest returns below.
    if (text.empty()) component = ".";
    else if (cut == std::string::npos) component = text;
    else {
      component = text.substr(0, cut);
      rest = text.substr(cut + 1);
    }
    if (component.empty() || component == "\t") {
      // A member at the root under -tf has the text "\", TAB, name, "\": it
      // is shown as a top-level node, beside the directories.
      if (rest.empty() || rest == "\t") return;
      text = rest;
      continue;
    }
    // Without a match, slot ends on the empty link after the last sibling, so siblings keep the
    // order of their first arrival.
    std::unique_ptr<DirTreeNode>* slot = level;
    DirTreeNode* taken = nullptr;
    while (*slot) {
      if ((*slot)->name == component) {
        taken = slot->get();
        break;
      }
      slot = &(*slot)->next;
    }
    if (!taken) {
      *slot = std::make_unique<DirTreeNode>();
      (*slot)->name = Cut(component, kMaxName);
      (*slot)->utf8 = utf8;
      taken = slot->get();
    }
    if (rest.empty() || rest == "\t") return;
    level = &taken->child;
    text = rest;
  }
}

void DirTree::PrintTree() {
  std::string out;
  PrintList(root_.get(), 1, out);
  host::WriteOutput(out);
}

void DirTree::PrintList(const DirTreeNode* list, std::size_t level, std::string& out) {
  // Grown before the loop because rows read the flags up to their own level; entry 0 stays unused.
  if (levelHasMore_.size() <= level) levelHasMore_.resize(level + 1, false);
  for (const DirTreeNode* n = list; n; n = n->next.get()) {
    // The tree is drawn with the code page's lines.
    for (std::size_t k = 1; k < level; ++k) out += host::ToOutput(levelHasMore_[k] ? "\xB3  " : "   ", false);
    if (!n->next) {
      out += host::ToOutput("\xC0\xC4\xC4", false);
      levelHasMore_[level] = false;
    } else {
      out += host::ToOutput("\xC3\xC4\xC4", false);
      levelHasMore_[level] = true;
    }
    out += host::ToOutput(n->name, n->utf8);
    out += "\r\n";
    // This level's flag is set by now, as the children's rows draw it: a bar below a node with
    // later siblings, blanks below the last. A maxDepth_ of 2 prints levels 1 and 2; 0 means no
    // limit.
    if (n->child && (maxDepth_ == 0 || level < maxDepth_)) PrintList(n->child.get(), level + 1, out);
  }
}

}  // namespace arv
