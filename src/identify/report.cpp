/*
 * Reports one examined file, as a JSON object or as a line of text. The number of passing entries
 * is taken first, because it can decide that the file is not shown at all. The catalog's found and
 * match totals grow only once a file is certain to be reported, and the text is built in one
 * string and written in one call.
 */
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

void ReportIdentification(Catalog& cat, const std::string& dosPath) {
  u16 n = CountPassing(cat);
  // The name as the country's upper case makes it, where it is shown.
  std::string fileName;
  const auto upper = [&] {
    fileName = dosPath;
    UpperCountry(fileName);
  };
  if (Run().jsonLines) {
    // The file's object in place of its line; -mq keeps the objects.
    if (cat.TestFlags(optModeS2) && n == 0) return;
    cat.filesFound++;
    cat.matchCount += n;
    upper();
    JsonFile(cat, fileName);
    return;
  }
  if (cat.TestFlags(optQuiet)) return;
  if (cat.TestFlags(optModeS2) && n == 0) return;
  cat.filesFound++;
  cat.matchCount += n;
  upper();
  std::string dir, name, ext;
  host::SplitDosName(fileName, dir, name, ext, std::string::npos, std::string::npos);
  const std::string m(1, cat.marginChar);
  const bool fullPath = cat.TestFlags(optFmtF);
  std::string out;
  if (cat.TestFlags(optAnsi)) out += "\x1b[1;40;37m";
  out += "\r\n" + m + " Examined ";
  if (fullPath) out += SafeText(dir);
  out += SafeText(name + ext);
  if (Identified(cat.formatId)) {
    const Family family = FamilyOf(cat.formatId);
    // With full paths the type goes on a line of its own after the margin character; otherwise it
    // follows the name in brackets, as in "NAME.EXT (... Archive)".
    out += fullPath ? "\r\n" + m + " " : std::string(" (");
    if (n == 0 && cat.count == 0 && cat.damaged) out += "Possible ";
    // Data that starts past offset 0 in a PC archive has something in front of it, which is taken
    // as the extractor.
    if (cat.dataOffset != 0 && family == Family::kPc) out += "Self-Extracting ";
    out += SafeText(cat.archiverName);
    if (family == Family::kPc || family == Family::kMac) out += " Archive";
    else if (family == Family::kNotArchive) out += " File";
    out += fullPath ? "\r\n" : ")\r\n";
  } else {
    out += "\r\n" + m + (cat.formatId == FormatId::kNone ? " Unknown file format!" : " Unknown SFX or not an archive!") + "\r\n";
  }
  host::Write(out);
}

}  // namespace arv
