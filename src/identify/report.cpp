#include <string>

#include "catalog/filter.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/codepage.h"
#include "host/console.h"
#include "host/path.h"
#include "identify/formats.h"
#include "identify/identify.h"
#include "listing/json.h"

namespace arv {

void InsideNames(const InsideChain& chain, std::string& dir, std::string& name) {
  const bool utf8 = host::CurrentCharset() == host::Charset::kUtf8;
  std::string path = utf8 ? host::HostPathOf(chain.diskFile) : chain.diskFile;
  if (!utf8) UpperCountry(path);
  const std::size_t cut = path.find_last_of(utf8 ? "/\\" : "\\") + 1;
  dir = path.substr(0, cut);
  name = path.substr(cut);
  // The members' names as the listing shows names: UTF-8 ones as they
  // are, others in the code page (and upper case where the output is).
  for (const std::string& m : chain.members) {
    std::string part = m;
    if (utf8) {
      if (!host::IsUtf8Name(part)) part = host::Cp437ToUtf8(part);
      for (char& c : part)
        if (c == '\\') c = '/';
      name += "/" + part;
    } else {
      UpperCountry(part);
      name += "\\" + part;
    }
  }
  if (utf8) {
    dir = host::SafeUtf8Text(dir);
    name = host::SafeUtf8Text(name);
  } else {
    dir = SafeText(dir);
    name = SafeText(name);
  }
}

void ReportIdentification(const Archive& archive, RunTotals& totals, const std::string& dosPath) {
  ReportIdentification(archive, totals, dosPath, CountPassing(CurrentSettings().filter, archive));
}

void ReportIdentification(const Archive& archive, RunTotals& totals, const std::string& dosPath, u32 passing) {
  const Settings& settings = CurrentSettings();
  const std::string m(1, settings.marginChar);
  // What the reader had to say comes first (quiet runs say nothing).
  if (!settings.quiet) {
    for (const std::string& text : archive.remarks) {
      if (settings.jsonLines && archive.chain) JsonInsideMessage("note", *archive.chain, text);
      else if (settings.jsonLines) JsonMessage("note", dosPath, text);
      else host::Write("\r\n" + m + " " + text + "\r\n");
    }
  }
  const u32 n = passing;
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
    // The record names the file by its host path, found from the path as
    // the search spelt it.
    JsonFile(archive, totals.resultCode, dosPath);
    return;
  }
  if (settings.quiet) return;
  if (settings.matchingOnly && n == 0) return;
  totals.filesFound++;
  totals.matchCount += n;
  // The file's name: in UTF-8 output as the host has it (its case, its
  // separators, its characters); in the code page as a DOS name.
  std::string shownDir, shownName;
  if (archive.chain) {
    InsideNames(*archive.chain, shownDir, shownName);
  } else if (host::CurrentCharset() == host::Charset::kUtf8) {
    const std::string hostPath = host::HostPathOf(dosPath);
    const std::size_t cut = hostPath.find_last_of("/\\") + 1;
    shownDir = host::SafeUtf8Text(hostPath.substr(0, cut));
    shownName = host::SafeUtf8Text(hostPath.substr(cut));
  } else {
    upper();
    std::string dir, name, ext;
    host::SplitDosName(fileName, dir, name, ext, std::string::npos, std::string::npos);
    shownDir = SafeText(dir);
    shownName = SafeText(name + ext);
  }
  const bool fullPath = settings.fullPath;
  std::string out;
  if (settings.ansi) out += "\x1b[1;40;37m";
  out += "\r\n" + m + " Examined ";
  out = host::ToOutput(out, false);
  if (fullPath) out += host::ToOutput(shownDir, true);
  out += host::ToOutput(shownName, true);
  std::string rest;
  if (Identified(archive.formatId)) {
    const Family family = FamilyOf(archive.formatId);
    rest += fullPath ? "\r\n" + m + " " : std::string(" (");
    if (n == 0 && archive.count == 0 && archive.IsDamaged()) rest += "Possible ";
    if (archive.dataOffset != 0 && family == Family::kPc) rest += "Self-Extracting ";
    rest += SafeText(archive.archiverName);
    if (family == Family::kPc || family == Family::kMac) rest += " Archive";
    else if (family == Family::kNotArchive) rest += " File";
    rest += fullPath ? "\r\n" : ")\r\n";
  } else {
    rest += "\r\n" + m + (archive.formatId == FormatId::kNone ? " Unknown file format!" : " Unknown SFX or not an archive!") + "\r\n";
  }
  host::WriteOutput(out + host::ToOutput(rest, false));
}

}  // namespace arv
