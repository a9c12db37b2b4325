// The directory search and the per-file pipeline: reset, identification,
// reading with the identification line, listing, release.
#include <vector>

#include "catalog/archive.h"
#include "catalog/totals.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/codepage.h"
#include "host/console.h"
#include "host/dir.h"
#include "host/system.h"
#include "identify/formats.h"
#include "identify/identify.h"
#include "listing/json.h"
#include "listing/lists.h"
#include "run/program.h"

namespace arv {

void ReportFound(const std::string& path) {
  if (CurrentSettings().jsonLines) return JsonMessage("found", path, "");
  host::Write("\r\n" + std::string(1, CurrentSettings().marginChar) + " Found " + SafeText(path) + "\r\n");
}

// A file or directory the user may not read is said once and passed over;
// the run ends with exit code 1 so that scripts notice.
void ReportDenied(const std::string& path, RunTotals& totals) {
  totals.unreadSeen = true;
  if (CurrentSettings().jsonLines) return JsonMessage("error", path, "Permission denied");
  host::Write("\r\n" + std::string(1, CurrentSettings().marginChar) + " Cannot open " + SafeText(path) +
              ": Permission denied\r\n");
}

// A file that could not be opened or read (it vanished or changed after
// the directory was read, a read failed): said on standard error, and in
// JSON lines as an error object; the run goes on and ends with exit code 1.
void ReportFileError(const host::FileError& e, RunTotals& totals) {
  totals.unreadSeen = true;
  const std::string text = host::FileErrorText(e);
  host::WriteError(host::Cp437ToUtf8(text));
  if (CurrentSettings().jsonLines) JsonMessage("error", e.dosName, text.substr(text.find(": ") + 2));
}

namespace {

// A file identified, read and listed ahead on a look-ahead worker, into an
// archive of its own (the settings are the program's, shared): the program
// takes its result and writes its report and listing, in its order. JSON
// lines are made by the program itself (a file's object shows the run's
// result code, which an unidentified file leaves as the file before it
// set it).
struct FileReadAhead final : host::Prepared {
  std::string path;
  bool denied = false;
  bool listed = false;  // the report and listing are in out
  std::string out;
  host::File file;
  Archive archive;
  RunTotals totals;  // what its report counted
};

// Members past this many hand a file read ahead back to the program: the
// few large archives of a tree are read once more, on its thread, and
// what the look-ahead holds stays small. So does a listing of more bytes
// than kListingReadAhead.
constexpr u16 kMembersReadAhead = 128;
constexpr std::size_t kListingReadAhead = 16384;

std::unique_ptr<host::Prepared> ReadAhead(const std::string& path, std::unique_ptr<host::Prepared> reuse) {
  std::unique_ptr<FileReadAhead> r(static_cast<FileReadAhead*>(reuse.release()));
  if (!r) r = std::make_unique<FileReadAhead>();
  Archive& a = r->archive;
  a.HandBackAfter(kMembersReadAhead);
  a.ResetForFile();
  r->totals = RunTotals();
  r->path = path;
  r->listed = false;
  r->out.clear();
  if (r->out.capacity() > 4096) std::string().swap(r->out);
  r->denied = !Identify(r->file, a, path);
  if (r->denied) return r;
  if (!ReadArchiveAhead(r->file, a, path)) return nullptr;
  const Settings& settings = CurrentSettings();
  if (settings.jsonLines) return r;
  struct Capture {
    explicit Capture(std::string& s) { host::CaptureOnThisThread(&s, kListingReadAhead); }
    ~Capture() { host::CaptureOnThisThread(nullptr, 0); }
  } capture(r->out);
  ReportIdentification(a, r->totals, path);
  if (settings.listArchives) ListArchive(a);
  a.ReleaseEntries();
  r->listed = true;
  return r;
}

// The archive and file of the files the program reads itself.
struct OwnFile {
  host::File file;
  Archive archive;
};
OwnFile& Own() {
  static OwnFile own;
  return own;
}

// Streaming: the column listing of a large archive of a format whose
// reader walks its directory once, in order, is written as it is read, so
// that its first rows show at once and its memory stays flat. Where the
// report needs what only the end of the archive says (LHA's, ARJ's, ARC's
// and ZOO's archiver text, cpio's form, a comment with -vc), a first pass
// that keeps no member finds it. The ZIP reader makes its own first pass
// (its rows come from the central directory, where the archive allows it)
// and has its comment and archiver text before its first row. ARVSTREAM: 0
// never, 1 whatever the size.
enum class Streaming { kNo, kOnePass, kTwoPasses };

constexpr std::int64_t kStreamFrom = 1 << 20;

Streaming StreamingFor(const Archive& archive, std::int64_t fileSize, const Settings& settings) {
  static const std::string choice = host::GetEnv("ARVSTREAM");
  // -mr keeps every member with bytes to examine after the listing.
  if (settings.lookInside) return Streaming::kNo;
  if (choice == "0" || (choice != "1" && fileSize < kStreamFrom)) return Streaming::kNo;
  // The column listing in the order of the archive, nothing that needs
  // every member first.
  if (settings.jsonLines || !settings.listArchives || settings.treeList || settings.rawList || settings.wideList ||
      settings.bareList || settings.orderKey != 0)
    return Streaming::kNo;
  switch (archive.formatId) {
    case FormatId::kZip:
      return Streaming::kOnePass;
    case FormatId::kTar:
    case FormatId::kAr:
      // A pax global header may bring a comment after the first member.
      return settings.viewComments ? Streaming::kTwoPasses : Streaming::kOnePass;
    case FormatId::kCpio:
    case FormatId::kLha:
    case FormatId::kArj:
    case FormatId::kArc:
    case FormatId::kZoo:
      return Streaming::kTwoPasses;
    default:
      return Streaming::kNo;
  }
}

// Counts the members of a first pass, keeping none.
struct Counter final : EntrySink {
  u32 passing = 0;
  void Take(const CatalogEntry&) override { ++passing; }
};

void StreamArchive(host::File& file, Archive& archive, const std::string& path, RunTotals& totals,
                   Streaming streaming) {
  TextBuffer comment;
  std::vector<std::string> remarks;
  if (streaming == Streaming::kTwoPasses) {
    Counter counter;
    archive.StreamTo(&counter);
    ReadArchive(file, archive, path);
    archive.StreamTo(nullptr);
    // The second pass finds the same members, status and damage again; its
    // comment and remarks would come twice.
    comment.buffer.swap(archive.comment.buffer);
    comment.length = archive.comment.length;
    comment.lineEnd = archive.comment.lineEnd;
    archive.comment.Init();
    remarks.swap(archive.remarks);
    archive.ReleaseEntries();
    // Readers stop at the damage they find: it is found again, at the same
    // place. The archiver text stays for the report at the first member.
    archive.damage = Damage();
    archive.status.ClearAll();
  } else if (const FormatInfo* fmt = LookupFormat(archive.formatId); fmt && fmt->archiver) {
    // What the reader sets at its end, for the report at its first member.
    archive.archiverName = fmt->archiver;
  }
  u32 reported = 0;
  StreamedListing listing(
      archive,
      [&](u32 passing) {
        reported = passing;
        totals.Took(archive);
        ReportIdentification(archive, totals, path, passing);
      },
      // One pass: a comment only where the reader has it before its rows
      // (no -vc tar streams in one pass).
      streaming == Streaming::kTwoPasses ? &comment : &archive.comment);
  archive.StreamTo(&listing);
  try {
    ReadArchive(file, archive, path);
  } catch (...) {
    archive.StreamTo(nullptr);
    throw;
  }
  archive.StreamTo(nullptr);
  if (streaming == Streaming::kTwoPasses) remarks.swap(archive.remarks);
  totals.Took(archive);
  listing.Finish();
  // The report counted what it knew of the members that pass.
  totals.matchCount += listing.Passing() - std::min(reported, listing.Passing());
  totals.Took(archive);  // and what the listing noted
  archive.ReleaseEntries();
}

}  // namespace

void ProcessFile(const std::string& path, RunTotals& totals) {
  const Settings& settings = CurrentSettings();
  std::unique_ptr<host::Prepared> ahead = host::TakeAhead();
  auto* done = static_cast<FileReadAhead*>(ahead.get());
  if (done && done->path != path) done = nullptr;
  if (settings.unlistableSpecs.specCount > 0 && settings.unlistableSpecs.Matches(path)) {
    if (settings.jsonLines) JsonMessage("unlistable", path, "File marked as unlistable");
    else host::Write("\r\n" + std::string(1, settings.marginChar) + " File marked as unlistable: " + SafeText(path) + "\r\n");
    totals.resultCode = 254;
  } else {
    OwnFile& own = Own();
    Archive& archive = done ? done->archive : own.archive;
    if (!done) archive.ResetForFile();
    try {
      if (done ? !done->denied : Identify(own.file, archive, path)) {
        const Streaming streaming = done ? Streaming::kNo : StreamingFor(archive, own.file.Size(), settings);
        if (done && done->listed) {
          totals.Add(done->totals);
          totals.Took(archive);
          host::WriteOutput(done->out);
        } else if (streaming != Streaming::kNo) {
          StreamArchive(own.file, archive, path, totals, streaming);
        } else {
          if (!done) ReadArchive(own.file, archive, path);
          totals.Took(archive);  // the result code the report shows
          ReportIdentification(archive, totals, path);
          if (settings.listArchives) {
            if (settings.jsonLines) JsonMembers(archive, path);
            else ListArchive(archive);
          }
          totals.Took(archive);  // and what the listing noted
          archive.ReleaseEntries();
        }
        if (Identified(archive.formatId) && FamilyOf(archive.formatId) != Family::kNotArchive) ++totals.archivesFound;
        if (settings.lookInside) LookInsideMembers(path, archive, totals);
      } else {
        totals.Took(archive);
        ReportDenied(path, totals);
      }
    } catch (const host::FileError& e) {
      // Nothing more of the file is listed: what was read of it may be wrong.
      own.file.Close();
      archive.ReleaseEntries();
      ReportFileError(e, totals);
    }
  }
  host::Recycle(std::move(ahead));
  ++totals.filesExamined;
  host::ShowProgress(totals.filesExamined, totals.archivesFound,
                     std::string_view(path).substr(0, path.find_last_of('\\') + 1));
}

void CloseFiles() {
  Own().file.Close();
  host::ReleaseKeptFile();
}

void SearchDirectory(const std::string& dir, RunTotals& totals) {
  const Settings& settings = CurrentSettings();
  if (settings.verboseSearch && settings.jsonLines) JsonMessage("searching", dir, "");
  else if (settings.verboseSearch)
    host::Write("\r\n" + std::string(1, settings.marginChar) + " Searching " + SafeText(dir) + "\r\n");
  std::vector<std::string> subdirs;
  host::FindState st;
  const u8 mask = host::kAttrReadOnly | host::kAttrHidden | host::kAttrDirectory | host::kAttrArchive;
  int err = host::FindFirst(dir + "*.*", mask, st, true);
  if (err == host::kErrAccessDenied) {
    ReportDenied(dir, totals);
    return;
  }
  // Where names differ only in case, the one spelt as the argument is the
  // file meant, if there is one.
  bool exactPresent = false;
  if (err == 0 && !settings.exactArchiveName.empty()) {
    for (std::size_t i = 0; i < st.entries->size() && !exactPresent; ++i)
      exactPresent = st.entries->Name(i) == settings.exactArchiveName;
  }
  const auto wanted = [&](const std::string& name) {
    return settings.archiveSpecs.Matches(name) && (!exactPresent || name == settings.exactArchiveName);
  };
  if (err == 0) {
    // -mr examines members on the program's thread, after each listing:
    // nothing is read ahead.
    host::PrepareJob job;
    if (!settings.lookInside)
      job = [](const std::string& path, std::unique_ptr<host::Prepared> reuse) { return ReadAhead(path, std::move(reuse)); };
    host::ReadAhead(st, wanted, std::move(job));
  }
  std::string path;  // the file's DOS path, built in place for each file
  for (; err == 0; err = host::FindNext(st)) {
    const std::string& name = st.current.name;
    const u8 attr = st.current.attr;
    if (attr == host::kAttrDirectory) {
      if (settings.recurse) subdirs.push_back(name);
    } else if (attr & host::kAttrDirectory) {
      // A directory with further attribute bits is neither searched nor a file.
    } else {
      if (host::Wanted(st)) ProcessFile(path.assign(dir).append(name), totals);
      if (settings.matchArchiveNames && settings.filter.dataFiles.Matches(name)) ReportFound(dir + name);
    }
  }
  st = host::FindState();
  // Subdirectories are searched last pushed first.
  while (!subdirs.empty()) {
    std::string name = std::move(subdirs.back());
    subdirs.pop_back();
    if (name[0] != '.') SearchDirectory(dir + name + "\\", totals);
  }
}

}  // namespace arv
