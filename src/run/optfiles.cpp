// Option files (-po) and pick lists (-pa, -pp, -pv): found in the current
// directory, then under homeDir; a file that is not found only sets
// configMissing.
#include "common/settings.h"
#include "common/text.h"
#include "host/dir.h"
#include "host/path.h"
#include "host/system.h"
#include "run/program.h"

namespace arv {

const char kBuiltInExtensions[] =
    ".??z .ar[cj] .cp[tz] .dwc .exe .gz .ha .[hz]pk .h[ay]p .ice .lha .[ps]it .l[ab]r .li[bfm] "
    ".lz[hs] .[cm]d .pak .sea .shk .sqz .[rst]ar .[yz] .zip .zoo";

namespace {

// Option files may name option files; a file that names itself would
// otherwise nest without end. Beyond this depth a -po switch is treated as
// naming a file that is not there.
constexpr int kMaxOptionFileDepth = 8;

// The DOS path of the configuration file fileName names, or "" (and
// configMissing) when there is none.
std::string FindConfigFile(const std::string& fileNameIn) {
  std::string fileName = host::SlashesToDos(fileNameIn);
  UpperCountry(fileName);
  std::string dir, name, ext;
  // Host names are kept whole, so a long name is not cut before the lookup;
  // a wildcard still never names a file.
  host::SplitDosName(fileName, dir, name, ext, std::string::npos, std::string::npos);
  const u8 mask = host::kAttrReadOnly | host::kAttrHidden | host::kAttrArchive;
  host::FindState st;
  std::string path = fileName;
  int err = name.empty() && ext.empty() ? host::kErrNoMoreFiles : host::FindFirst(fileName, mask, st);
  if (err == host::kErrNoMoreFiles) {
    path = StartUpSettings().homeDir + name + ext;
    err = host::FindFirst(path, mask, st);
  }
  if (err != 0 || st.current.name != name + ext) {
    StartUpSettings().configMissing = true;
    return "";
  }
  return path;
}

}  // namespace

void ReadPickList(FileSpecList& list, const std::string& fileName) {
  std::string path = FindConfigFile(fileName);
  if (path.empty()) return;
  host::ReadTextLines(path, [&list](const std::string& line) { list.AddLine(Cut(line, 127)); });
}

void ReadOptionFile(const std::string& fileName) {
  OptionContext& context = CurrentOptionContext();
  if (context.fileDepth >= kMaxOptionFileDepth) {
    StartUpSettings().configMissing = true;
    return;
  }
  std::string path = FindConfigFile(fileName);
  if (path.empty()) return;
  std::string dir, name, ext;
  host::SplitDosName(path, dir, name, ext, std::string::npos, std::string::npos);
  const std::string source = name + ext;
  // An option file read from inside another restores the outer file's
  // name for the errors of its remaining switches.
  const std::string outer = context.source;
  ++context.fileDepth;
  host::ReadTextLines(path, [&](const std::string& lineIn) {
    std::string line = Cut(lineIn, 127);
    if (line.rfind(";;", 0) == 0) return;
    ApplyOptionString(line, source);
    context.source = outer;
  });
  --context.fileDepth;
}

}  // namespace arv
