// The wide, bare, raw and tree lists, and the archive listing that chooses
// among them and the column listing.
#pragma once
#include <functional>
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

class ColumnListing;

// The column listing of an archive written while it is read: the report
// (identification, comment) before the first member that passes the
// filter, each such member as it comes, the totals and notes at the end;
// byte for byte what the report and ListArchive write after the reading.
// The report's line is said by report (it needs the identification).
class StreamedListing final : public EntrySink {
 public:
  using Report = std::function<void(u32 passing)>;
  // comment: the archive's comment where it is known before the members
  // (a first pass over the archive found it), else null.
  StreamedListing(Archive& archive, Report report, const TextBuffer* comment);
  ~StreamedListing() override;
  void Take(const CatalogEntry& e) override;
  // After the reading: the totals and notes, or the whole report and its
  // empty listing where no member came.
  void Finish();
  u32 Passing() const { return passing_; }

 private:
  void Start();
  Archive& archive_;
  Report report_;
  const TextBuffer* comment_;
  std::unique_ptr<ColumnListing> listing_;
  bool started_ = false;
  u32 passing_ = 0;
};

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
