#include <algorithm>
#include <cstdint>
#include <string_view>

#include "catalog/filter.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"
#include "listing/columns.h"
#include "listing/lists.h"
#include "listing/order.h"

namespace arv {

namespace {

struct Note {
  bool damage;  // the damaged mark, else the status
  Status status;
  const char* text;
};

const Note kNotes[] = {
    {true, Status{}, " This file is either damaged, incompatable, or not an archive."},
    {false, Status::kEncoded, " This file is encoded, and cannot be viewed."},
    {false, Status::kAuthenticity, " This archive contains authentication information."},
    {false, Status::kPassworded, " This archive contains passworded files."},
    {false, Status::kMultiVolume, " This file is part of a multipartite archive."},
    {false, Status::kTooManyEntries, " This archive contains more files than ARV can process."},
    {false, Status::kTruncated, " Names marked with a \"+\" were truncated."},
    {false, Status::kCaseAdjusted, " Names marked with a \"^\" were case-adjusted."},
};

}  // namespace

// The column listing, a row at a time: the header and separator, each
// entry that passes the filter (with its directory heading under -fb), the
// totals. Lines go out in the output's character set (FormatLine) through
// a buffer kept from one archive to the next (a listing inside a listing
// gets one of its own).
class ColumnListing {
 public:
  ColumnListing(Archive& cat, const Settings& settings) : cat_(cat), settings_(settings), lp_(cat) {
    totals_.attr = atNone;
    out_.swap(Kept());
    out_.clear();
    if (!settings_.quiet) {
      out_ += "\r\n";
      lp_.AppendLine(totals_, 0, out_);
      out_ += "\r\n";
      Flush();
      lp_.SeparatorLine();
    }
  }

  // An entry that passed the filter; row: its number.
  void Row(const CatalogEntry& e, EntryIndex row) {
    if (e.path != previousPath_) {
      previousPath_ = e.path;
      if (settings_.dirHeadings) {
        CatalogEntry heading;
        heading.origSize = heading.packedSize = heading.crc = heading.time = -1;
        heading.name = "[" + e.path + "]";
        heading.utf8 = e.utf8;
        lp_.AppendLine(heading, kDirHeadingRow, out_);
        out_ += "\r\n";
      }
    }
    lp_.AppendLine(e, row, out_);
    out_ += "\r\n";
    if (settings_.viewComments) AppendMemberComment(cat_.MemberComment(row));
    ++lp_.listedCount;
    // Sizes are never negative; a sum that would pass the largest 64-bit
    // value (only made-up sizes get there) stays at it.
    totals_.origSize = e.origSize > INT64_MAX - totals_.origSize ? INT64_MAX : totals_.origSize + e.origSize;
    totals_.packedSize = e.packedSize > INT64_MAX - totals_.packedSize ? INT64_MAX : totals_.packedSize + e.packedSize;
    totals_.attr = 0;
    if (out_.size() > 32768) Flush();
  }

  void End() {
    Flush();
    if (!settings_.quiet) {
      totals_.time = cat_.ArchiveTime();
      if (lp_.listedCount != 0) lp_.SeparatorLine();
      host::WriteOutput(lp_.FormatLine(totals_, cat_.count + 1) + "\r\n");
    }
    if (lp_.colourOn) host::Write("\x1b[1;40;37m");
    if (out_.capacity() <= 65536) Kept().swap(out_);
  }

 private:
  static std::string& Kept() {
    thread_local std::string kept;
    return kept;
  }
  void Flush() {
    host::WriteOutput(out_);
    out_.clear();
  }

  // A member's comment on the lines after its row, each line indented, with
  // the archive comment's treatment of line ends and controls.
  void AppendMemberComment(std::string_view text) {
    if (text.empty()) return;
    u8 lineEnd = 0;
    const std::string shown = CommentOutput(text, false, lineEnd);
    std::string_view lines = shown;
    // No empty line after the comment's last.
    while (lines.ends_with("\r\n")) lines.remove_suffix(2);
    while (!lines.empty()) {
      const std::size_t end = std::min(lines.find("\r\n"), lines.size());
      if (end != 0) {
        out_ += kCommentIndent;
        out_ += lines.substr(0, end);
      }
      out_ += "\r\n";
      lines.remove_prefix(std::min(end + 2, lines.size()));
    }
  }
  static constexpr std::string_view kCommentIndent = "  ";

  Archive& cat_;
  const Settings& settings_;
  ListingPrinter lp_;
  CatalogEntry totals_;
  std::string previousPath_;
  std::string out_;
};

namespace {

void NormalListing(Archive& cat, const Settings& settings) {
  ColumnListing listing(cat, settings);
  for (EntryIndex j = 1; j <= cat.count; ++j) {
    const CatalogEntry& e = cat.Entry(j);
    if (Passes(settings.filter, e)) listing.Row(e, j);
  }
  listing.End();
}

bool Listable(const Archive& cat) {
  // Archives of the PC and Macintosh families are listed; text and encoded
  // files, unknown files and bare executables are not.
  const bool listable = Identified(cat.formatId) && FamilyOf(cat.formatId) != Family::kNotArchive;
  return !(cat.status.Has(Status::kEncoded) && cat.count == 0) && listable;
}

void PrintComment(Archive& cat, const Settings& settings) {
  if (settings.viewComments && cat.comment.HasText()) {
    host::Write("\r\n");
    cat.comment.Print();
    host::Write("\r\n");
  }
}

void PrintNotes(const Archive& cat, const Settings& settings) {
  if (settings.quiet || settings.noNotes) return;
  const auto noted = [&](const Note& n) { return n.damage ? cat.IsDamaged() : cat.status.Has(n.status); };
  bool any = false;
  for (const Note& n : kNotes) any = any || noted(n);
  if (!any) return;
  std::string out = "\r\n";
  const std::string m(1, settings.marginChar);
  for (const Note& n : kNotes)
    if (noted(n)) out += m + n.text + "\r\n";
  host::Write(out);
}

}  // namespace

StreamedListing::StreamedListing(Archive& archive, Report report, const TextBuffer* comment)
    : archive_(archive), report_(std::move(report)), comment_(comment) {}

StreamedListing::~StreamedListing() = default;

void StreamedListing::Start() {
  started_ = true;
  const Settings& settings = CurrentSettings();
  // At least this member passes: the report is the one for a listing.
  report_(1);
  if (!Listable(archive_)) return;
  if (settings.viewComments && comment_ && comment_->HasText()) {
    host::Write("\r\n");
    const_cast<TextBuffer*>(comment_)->Print();
    host::Write("\r\n");
  }
  listing_ = std::make_unique<ColumnListing>(archive_, settings);
}

void StreamedListing::Take(const CatalogEntry& e) {
  if (!started_) Start();
  ++passing_;
  if (listing_) listing_->Row(e, archive_.count);
}

void StreamedListing::Finish() {
  const Settings& settings = CurrentSettings();
  if (!started_) {
    // No member came: the report and listing as without streaming.
    report_(0);
    if (settings.matchingOnly) return;
    if (Listable(archive_)) {
      if (settings.viewComments && comment_ && comment_->HasText()) {
        host::Write("\r\n");
        const_cast<TextBuffer*>(comment_)->Print();
        host::Write("\r\n");
      }
      ColumnListing(archive_, settings).End();
    }
    PrintNotes(archive_, settings);
    return;
  }
  if (listing_) listing_->End();
  PrintNotes(archive_, settings);
}

void ListArchive(Archive& cat) {
  const Settings& settings = CurrentSettings();
  if (settings.matchingOnly && CountPassing(settings.filter, cat) == 0) return;
  if (Listable(cat)) {
    PrintComment(cat, settings);
    SortEntries(cat);
    if (settings.treeList) TreeList(cat);
    else if (settings.rawList) RawList(cat);
    else if (settings.wideList || settings.bareList) WideOrBareList(cat);
    else NormalListing(cat, settings);
  }
  PrintNotes(cat, settings);
}

}  // namespace arv
