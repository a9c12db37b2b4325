#include <cstdint>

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

void NormalListing(Archive& cat, const Settings& settings) {
  ListingPrinter lp(cat);
  CatalogEntry totals;
  totals.attr = atNone;
  const bool quiet = settings.quiet;
  // Lines in the output's character set (FormatLine), in a buffer kept from
  // one archive to the next (a listing inside a listing gets one of its own).
  thread_local std::string kept;
  std::string out;
  out.swap(kept);
  out.clear();
  auto flush = [&] {
    host::WriteOutput(out);
    out.clear();
  };
  if (!quiet) {
    out += "\r\n";
    lp.AppendLine(totals, 0, out);
    out += "\r\n";
    flush();
    lp.SeparatorLine();
  }
  std::string previousPath;
  for (EntryIndex j = 1; j <= cat.count; ++j) {
    if (!Passes(settings.filter, cat.Entry(j))) continue;
    CatalogEntry& e = cat.Entry(j);
    if (e.path != previousPath) {
      previousPath = e.path;
      if (settings.dirHeadings) {
        CatalogEntry heading;
        heading.origSize = heading.packedSize = heading.crc = heading.time = -1;
        heading.name = "[" + e.path + "]";
        heading.utf8 = e.utf8;
        lp.AppendLine(heading, kDirHeadingRow, out);
        out += "\r\n";
      }
    }
    lp.AppendLine(e, j, out);
    out += "\r\n";
    ++lp.listedCount;
    // Sizes are never negative; a sum that would pass the largest 64-bit
    // value (only made-up sizes get there) stays at it.
    totals.origSize = e.origSize > INT64_MAX - totals.origSize ? INT64_MAX : totals.origSize + e.origSize;
    totals.packedSize = e.packedSize > INT64_MAX - totals.packedSize ? INT64_MAX : totals.packedSize + e.packedSize;
    totals.attr = 0;
    if (out.size() > 32768) flush();
  }
  flush();
  if (!quiet) {
    totals.time = cat.ArchiveTime();
    if (lp.listedCount != 0) lp.SeparatorLine();
    host::WriteOutput(lp.FormatLine(totals, cat.count + 1) + "\r\n");
  }
  if (lp.colourOn) host::Write("\x1b[1;40;37m");
  if (out.capacity() <= 65536) kept.swap(out);
}

}  // namespace

void ListArchive(Archive& cat) {
  const Settings& settings = CurrentSettings();
  if (settings.matchingOnly && CountPassing(settings.filter, cat) == 0) return;
  // Archives of the PC and Macintosh families are listed; text and encoded
  // files, unknown files and bare executables are not.
  const bool listable = Identified(cat.formatId) && FamilyOf(cat.formatId) != Family::kNotArchive;
  if (!(cat.status.Has(Status::kEncoded) && cat.count == 0) && listable) {
    if (settings.viewComments && cat.comment.HasText()) {
      host::Write("\r\n");
      cat.comment.Print();
      host::Write("\r\n");
    }
    SortEntries(cat);
    if (settings.treeList) TreeList(cat);
    else if (settings.rawList) RawList(cat);
    else if (settings.wideList || settings.bareList) WideOrBareList(cat);
    else NormalListing(cat, settings);
  }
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

}  // namespace arv
