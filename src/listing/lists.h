// The wide, bare, raw and tree lists, and the archive listing that chooses
// among them and the column listing.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "catalog/archive.h"

namespace arv {

void WideOrBareList(const Archive& archive);
void RawList(const Archive& archive);
void TreeList(const Archive& archive);
// The comment, the list the switches choose and the notes of an archive.
void ListArchive(Archive& archive);

struct DirTreeNode {
  std::string name;
  bool utf8 = false;  // the name is UTF-8
  std::unique_ptr<DirTreeNode> next;
  std::unique_ptr<DirTreeNode> child;
};

// The member directories as a tree, printed with the code-page 437 lines.
class DirTree {
 public:
  explicit DirTree(u16 maxDepth) : maxDepth_(maxDepth) {}
  ~DirTree();
  void AddPath(const std::string& text, bool utf8 = false);
  void PrintTree();

 private:
  void AddTo(std::unique_ptr<DirTreeNode>& list, const std::string& text, bool utf8);
  void PrintList(const DirTreeNode* list, std::size_t level, std::string& out);
  // Whether the node printed at each level has further siblings. Levels are
  // held as deep as paths go (a 191-character path has at most 96), so every
  // level is drawn the same way.
  std::vector<bool> levelHasMore_;
  std::unique_ptr<DirTreeNode> root_;
  u16 maxDepth_;
};

}  // namespace arv
