/*
 * Feeds archive bytes held in memory through the program's own steps within the test process. The
 * helpers first call FreshRun, then run identification and reading, hand the name to ProcessFile,
 * or add entries directly. One static Archive serves ReadBytes and ArchiveWith, so a returned
 * reference shows the new contents after the next such call.
 */
#include "support/pipeline.h"

#include "host/console.h"
#include "host/file.h"
#include "identify/identify.h"
#include "run/program.h"

namespace arvtest {

namespace {
arv::Archive& TheArchive() {
  static arv::Archive a;
  return a;
}
arv::RunTotals& Totals() {
  static arv::RunTotals t;
  return t;
}
}  // namespace

void FreshRun(const std::vector<std::string>& switches) {
  arv::ResetRun();
  for (const std::string& s : switches) {
    // Anything without a leading dash or slash becomes a data file pattern, as on a command line.
    if (!s.empty() && (s[0] == '-' || s[0] == '/')) arv::ApplyOption(s);
    else arv::StartUpSettings().filter.dataFiles.AddArgument(s);
  }
  // Comes last so that it works on settings the switches have already changed.
  arv::SetUpCountryAndDates();
}

arv::Archive& ReadBytes(const std::string& bytes, const std::vector<std::string>& switches,
                        const std::string& name) {
  FreshRun(switches);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, static_cast<arv::i32>(0x1C8E5A31));
  arv::Archive& a = TheArchive();
  arv::host::File file;
  // Local counters leave those behind LastTotals untouched.
  arv::RunTotals totals;
  arv::host::BeginCapture();
  a.ResetForFile();
  arv::Identify(file, a, name);
  arv::ReadArchive(file, a, name);
  arv::ReportIdentification(a, totals, name);
  arv::host::EndCapture();
  return a;
}

std::string ListBytes(const std::string& bytes, const std::vector<std::string>& switches,
                      const std::string& name) {
  FreshRun(switches);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, static_cast<arv::i32>(0x1C8E5A31));
  arv::host::BeginCapture();
  // Cleared first, so LastTotals covers this call alone.
  Totals() = arv::RunTotals();
  arv::ProcessFile(name, Totals());
  return arv::host::EndCapture();
}

const arv::RunTotals& LastTotals() { return Totals(); }

arv::Archive& ArchiveWith(const std::vector<std::string>& switches,
                          const std::vector<std::tuple<std::string, arv::i32, arv::i32, arv::u16>>& entries) {
  FreshRun(switches);
  arv::Archive& a = TheArchive();
  a.ResetForFile();
  for (auto& [name, size, time, attr] : entries) a.AddEntry(size, size, time, 0, attr, name, arv::HostOs::kUnknown, false, 100000);
  return a;
}

std::string EntryNames(const arv::Archive& a) {
  std::string s;
  // Slots are numbered from 1, so count itself is a valid index.
  for (arv::u16 i = 1; i <= a.count; ++i) s += a.Entry(i).name + " ";
  return s;
}

}  // namespace arvtest
