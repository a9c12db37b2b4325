#include <string>

#include "catalog/filter.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"
#include "host/path.h"
#include "identify/formats.h"
#include "identify/identify.h"
#include "listing/json.h"

namespace arv {

void ReportIdentification(const Archive& archive, RunTotals& totals, const std::string& dosPath) {
  const Settings& settings = CurrentSettings();
  const std::string m(1, settings.marginChar);
  // What the reader had to say comes first (quiet runs say nothing).
  if (!settings.quiet) {
    for (const std::string& text : archive.remarks) {
      if (settings.jsonLines) JsonMessage("note", dosPath, text);
      else host::Write("\r\n" + m + " " + text + "\r\n");
    }
  }
  u16 n = CountPassing(settings.filter, archive);
  // The name as the country's upper case makes it, where it is shown.
  std::string fileName;
  const auto upper = [&] {
    fileName = dosPath;
    UpperCountry(fileName);
  };
  if (settings.jsonLines) {
    // The file's object in place of its line; -mq keeps the objects.
    if (settings.matchingOnly && n == 0) return;
    totals.filesFound++;
    totals.matchCount += n;
    upper();
    JsonFile(archive, totals.resultCode, fileName);
    return;
  }
  if (settings.quiet) return;
  if (settings.matchingOnly && n == 0) return;
  totals.filesFound++;
  totals.matchCount += n;
  upper();
  std::string dir, name, ext;
  host::SplitDosName(fileName, dir, name, ext, std::string::npos, std::string::npos);
  const bool fullPath = settings.fullPath;
  std::string out;
  if (settings.ansi) out += "\x1b[1;40;37m";
  out += "\r\n" + m + " Examined ";
  if (fullPath) out += SafeText(dir);
  out += SafeText(name + ext);
  if (Identified(archive.formatId)) {
    const Family family = FamilyOf(archive.formatId);
    out += fullPath ? "\r\n" + m + " " : std::string(" (");
    if (n == 0 && archive.count == 0 && archive.IsDamaged()) out += "Possible ";
    if (archive.dataOffset != 0 && family == Family::kPc) out += "Self-Extracting ";
    out += SafeText(archive.archiverName);
    if (family == Family::kPc || family == Family::kMac) out += " Archive";
    else if (family == Family::kNotArchive) out += " File";
    out += fullPath ? "\r\n" : ")\r\n";
  } else {
    out += "\r\n" + m + (archive.formatId == FormatId::kNone ? " Unknown file format!" : " Unknown SFX or not an archive!") + "\r\n";
  }
  host::Write(out);
}

}  // namespace arv
