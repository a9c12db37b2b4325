// The directory search and the per-file pipeline: reset, identification,
// reading with the identification line, listing, release.
#include <vector>

#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"
#include "host/dir.h"
#include "identify/identify.h"
#include "listing/json.h"
#include "listing/lists.h"
#include "run/program.h"

namespace arv {

void ReportFound(const std::string& path) {
  if (Run().jsonLines) return JsonMessage("found", path, "");
  host::Write("\r\n" + std::string(1, G().catalog.marginChar) + " Found " + SafeText(path) + "\r\n");
}

// A file or directory the user may not read is said once and passed over;
// the run ends with exit code 1 so that scripts notice.
void ReportDenied(const std::string& path) {
  Run().deniedSeen = true;
  if (Run().jsonLines) return JsonMessage("error", path, "Permission denied");
  host::Write("\r\n" + std::string(1, G().catalog.marginChar) + " Cannot open " + SafeText(path) +
              ": Permission denied\r\n");
}

namespace {

// A file identified, read and listed ahead on a look-ahead worker, into a
// catalog of its own with the program's settings: the program takes over
// its status and writes its report and listing, in its order. JSON lines
// are made by the program itself (a file's object shows the result code,
// which an unidentified file leaves as the file before it set it).
struct FileReadAhead final : host::Prepared {
  std::string path;
  bool denied = false;
  bool listed = false;  // the report and listing are in out
  std::string out;
  Catalog cat;
};

// Members past this many hand a file read ahead back to the program: the
// few large archives of a tree are read once more, on its thread, and
// what the look-ahead holds stays small. So does a listing of more bytes
// than kListingReadAhead.
constexpr u16 kMembersReadAhead = 128;
constexpr std::size_t kListingReadAhead = 16384;

std::unique_ptr<host::Prepared> ReadAhead(const Catalog& settings, const std::string& path,
                                          std::unique_ptr<host::Prepared> reuse) {
  std::unique_ptr<FileReadAhead> r(static_cast<FileReadAhead*>(reuse.release()));
  if (!r) r = std::make_unique<FileReadAhead>();
  Catalog& c = r->cat;
  c.CopySettingsFrom(settings);
  c.HandBackAfter(kMembersReadAhead);
  c.ResetForFile();
  c.resultCode = Catalog::kNoResultCode;
  c.filesFound = c.matchCount = 0;
  r->path = path;
  r->listed = false;
  r->out.clear();
  if (r->out.capacity() > 4096) std::string().swap(r->out);
  r->denied = !Identify(c, path);
  if (r->denied) return r;
  if (!ReadArchiveAhead(c, path)) return nullptr;
  if (Run().jsonLines) return r;
  struct Capture {
    explicit Capture(std::string& s) { host::CaptureOnThisThread(&s, kListingReadAhead); }
    ~Capture() { host::CaptureOnThisThread(nullptr, 0); }
  } capture(r->out);
  ReportIdentification(c, path);
  if (Run().listArchives) ListArchive(c);
  c.ReleaseEntries();
  r->listed = true;
  return r;
}

}  // namespace

void ProcessFile(const std::string& path) {
  Globals& g = G();
  Catalog& cat = g.catalog;
  std::unique_ptr<host::Prepared> ahead = host::TakeAhead();
  auto* done = static_cast<FileReadAhead*>(ahead.get());
  if (done && done->path != path) done = nullptr;
  if (g.unlistableSpecs.specCount > 0 && g.unlistableSpecs.Matches(path)) {
    if (Run().jsonLines) JsonMessage("unlistable", path, "File marked as unlistable");
    else host::Write("\r\n" + std::string(1, cat.marginChar) + " File marked as unlistable: " + SafeText(path) + "\r\n");
    cat.resultCode = 254;
  } else {
    cat.ResetForFile();
    if (done ? !done->denied : Identify(cat, path)) {
      if (done) cat.TakeFileFrom(done->cat);
      if (done && done->listed) {
        cat.filesFound += done->cat.filesFound;
        cat.matchCount += done->cat.matchCount;
        host::WriteOutput(done->out);
      } else {
        if (done) ReportIdentification(cat, path);
        else ReadArchive(cat, path);
        if (Run().listArchives) {
          if (Run().jsonLines) JsonMembers(cat, path);
          else ListArchive(cat);
        }
        if (done) cat.GiveEntriesBack(done->cat);
        else cat.ReleaseEntries();
      }
      if (Identified(cat.formatId) && FamilyOf(cat.formatId) != Family::kNotArchive) ++Run().archivesFound;
    } else {
      ReportDenied(path);
    }
  }
  host::Recycle(std::move(ahead));
  ++Run().filesExamined;
  host::ShowProgress(Run().filesExamined, Run().archivesFound,
                     std::string_view(path).substr(0, path.find_last_of('\\') + 1));
}

void SearchDirectory(const std::string& dir) {
  Globals& g = G();
  RunSettings& r = Run();
  if (r.verboseSearch && r.jsonLines) JsonMessage("searching", dir, "");
  else if (r.verboseSearch) host::Write("\r\n" + std::string(1, g.catalog.marginChar) + " Searching " + SafeText(dir) + "\r\n");
  std::vector<std::string> subdirs;
  host::FindState st;
  const u8 mask = host::kAttrReadOnly | host::kAttrHidden | host::kAttrDirectory | host::kAttrArchive;
  int err = host::FindFirst(dir + "*.*", mask, st, true);
  if (err == host::kErrAccessDenied) {
    ReportDenied(dir);
    return;
  }
  if (err == 0) {
    // The workers read with a copy of the settings, made on the program's
    // thread.
    if (!g.readAheadSettings) {
      auto copy = std::make_shared<Catalog>();
      copy->CopySettingsFrom(g.catalog);
      g.readAheadSettings = std::move(copy);
    }
    host::ReadAhead(
        st, [&](const std::string& name) { return g.archiveSpecs.Matches(name); },
        [settings = g.readAheadSettings](const std::string& path, std::unique_ptr<host::Prepared> reuse) {
          return ReadAhead(*settings, path, std::move(reuse));
        });
  }
  std::string path;  // the file's DOS path, built in place for each file
  for (; err == 0; err = host::FindNext(st)) {
    const std::string& name = st.current.name;
    const u8 attr = st.current.attr;
    if (attr == host::kAttrDirectory) {
      if (r.recurse) subdirs.push_back(name);
    } else if (attr & host::kAttrDirectory) {
      // A directory with further attribute bits is neither searched nor a file.
    } else {
      if (host::Wanted(st)) ProcessFile(path.assign(dir).append(name));
      if (r.matchArchiveNames && g.catalog.dataFiles.Matches(name)) ReportFound(dir + name);
    }
  }
  st = host::FindState();
  // Subdirectories are searched last pushed first.
  while (!subdirs.empty()) {
    std::string name = std::move(subdirs.back());
    subdirs.pop_back();
    if (name[0] != '.') SearchDirectory(dir + name + "\\");
  }
}

}  // namespace arv
