#include "listing/lists.h"

#include "common/text.h"
#include "host/console.h"
#include "catalog/filter.h"

namespace arv {

namespace {

void ApplyCase(const Catalog& cat, std::string& s) {
  if (cat.TestFlags(optLowerSmart)) return;
  if (cat.TestFlags(optLowerAll)) LowerAscii(s);
  else UpperCountry(s);
}

// Frees a node list without recursing along sibling chains.
void FreeList(std::unique_ptr<DirTreeNode> list) {
  std::vector<std::unique_ptr<DirTreeNode>> pending;
  pending.push_back(std::move(list));
  while (!pending.empty()) {
    std::unique_ptr<DirTreeNode> n = std::move(pending.back());
    pending.pop_back();
    while (n) {
      if (n->child) pending.push_back(std::move(n->child));
      n = std::move(n->next);
    }
  }
}

}  // namespace

void WideOrBareList(Catalog& cat) {
  const bool bare = cat.TestFlags(optBare), wide = cat.TestFlags(optWide);
  std::string out;
  if (!cat.TestFlags(optQuiet)) out += "\r\n";
  std::size_t longest = 0;
  for (u16 i = 1; i <= cat.count; ++i) longest = std::max(longest, cat.Entry(i).name.size());
  std::size_t width = longest > 40 ? 80 : longest > 20 ? 40 : longest > 16 ? 20 : 16;
  u16 listed = 0;
  for (u16 i = 1; i <= cat.count; ++i) {
    const CatalogEntry& e = cat.Entry(i);
    std::string text;
    if (!wide && cat.TestFlags(optFmtP)) {
      std::string path = SafeText(e.path);
      if (cat.TestFlags(optFmtU)) SlashPath(path);
      text = path + SafeText(e.name);
    } else {
      text = SafeText(e.name);
    }
    if (!bare) {
      std::string cellText = Spaces(width);
      cellText.replace(0, std::min(width, text.size()), text, 0, std::min(width, text.size()));
      text = cellText;
    }
    ApplyCase(cat, text);
    if (Passes(cat, i)) {
      out += text;
      ++listed;
      if (bare) out += "\r\n";
    }
  }
  if (!bare) out += "\r\n\r\n" + CountText(listed, "File") + "\r\n";
  host::Write(out);
}

void RawList(const Catalog& cat) {
  std::string out;
  for (u16 i = 1; i <= cat.count; ++i) {
    const CatalogEntry& e = cat.Entry(i);
    out += HexSize(e.origSize) + ' ' + HexSize(e.packedSize) + " 00" +
           HexByte(static_cast<u8>(e.attr)) + ' ' + HexLong(static_cast<u32>(e.time)) + ' ' +
           HexLong(static_cast<u32>(e.crc)) + ' ' + SafeText(e.path + e.name) + "\r\n";
  }
  host::Write(out);
}

void TreeList(const Catalog& cat) {
  if (cat.count == 0) return;
  DirTree tree(cat.treeDepth);
  host::Write("\r\n\r\n");
  for (u16 i = 1; i <= cat.count; ++i) {
    const CatalogEntry& e = cat.Entry(i);
    std::string text = SafeText(e.path);
    if (cat.TestFlags(optFmtP)) text += "\t" + SafeText(e.name) + "\\";
    if (cat.TestFlags(optLowerAll)) LowerAscii(text);
    else UpperCountry(text);
    tree.AddPath(text);
  }
  tree.PrintTree();
}

DirTree::~DirTree() { FreeList(std::move(root_)); }

void DirTree::AddPath(const std::string& text) { AddTo(root_, text); }

void DirTree::AddTo(std::unique_ptr<DirTreeNode>& list, const std::string& textIn) {
  // Iterative descent: each step takes one component of the text.
  std::unique_ptr<DirTreeNode>* level = &list;
  std::string text = textIn;
  for (;;) {
    std::string component, rest;
    std::size_t cut = text.find('\\');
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
  host::Write(out);
}

void DirTree::PrintList(const DirTreeNode* list, std::size_t level, std::string& out) {
  if (levelHasMore_.size() <= level) levelHasMore_.resize(level + 1, false);
  for (const DirTreeNode* n = list; n; n = n->next.get()) {
    for (std::size_t k = 1; k < level; ++k) out += levelHasMore_[k] ? "\xB3  " : "   ";
    if (!n->next) {
      out += "\xC0\xC4\xC4";
      levelHasMore_[level] = false;
    } else {
      out += "\xC3\xC4\xC4";
      levelHasMore_[level] = true;
    }
    out += n->name;
    out += "\r\n";
    if (n->child && (maxDepth_ == 0 || level < maxDepth_)) PrintList(n->child.get(), level + 1, out);
  }
}

}  // namespace arv
