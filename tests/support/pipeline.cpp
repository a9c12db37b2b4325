/*
 * Drives the program's own stages inside the test process, over bytes installed as an in-memory
 * file. ReadBytes, ListBytes and CatalogWith each begin with FreshRun, which resets the globals
 * before it applies the switches, so one call does not build on another. The Catalog they fill is
 * the global one, and a reference from an earlier call shows the state of the latest.
 */
#include "support/pipeline.h"

#include "host/console.h"
#include "host/file.h"
#include "identify/identify.h"
#include "run/program.h"

namespace arvtest {

namespace {
// In-process runs must not end the test program: an exit of the program
// (an unrecognized switch, a file-system error) becomes an exception that
// fails the test that caused it.
[[noreturn]] void ThrowOnExit(int code) { throw ProgramExit{code}; }
// Initializing this constant installs the handler, so no test has to do it; the comma expression
// merely supplies the value true.
const bool kHandlerSet = (arv::host::SetExitHandler(ThrowOnExit), true);
}  // namespace

void FreshRun(const std::vector<std::string>& switches) {
  arv::ResetGlobals();
  arv::Catalog& cat = arv::G().catalog;
  // Start values go in before the switches, which would otherwise be overwritten.
  arv::SetStartValues(cat);
  for (const std::string& s : switches) {
    // An empty string is not a switch and goes to the data files; the check also keeps s[0] from
    // being read as an option sign.
    if (!s.empty() && (s[0] == '-' || s[0] == '/')) arv::ApplyOption(s);
    else cat.dataFiles.AddArgument(s);
  }
  arv::SetUpCountryAndDates();
}

arv::Catalog& ReadBytes(const std::string& bytes, const std::vector<std::string>& switches,
                        const std::string& name) {
  FreshRun(switches);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, static_cast<arv::i32>(0x1C8E5A31));
  arv::Catalog& cat = arv::G().catalog;
  arv::host::BeginCapture();
  cat.ResetForFile();
  arv::Identify(cat, name);
  arv::ReadArchive(cat, name);
  arv::host::EndCapture();
  return cat;
}

std::string ListBytes(const std::string& bytes, const std::vector<std::string>& switches,
                      const std::string& name) {
  FreshRun(switches);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, static_cast<arv::i32>(0x1C8E5A31));
  arv::host::BeginCapture();
  arv::ProcessFile(name);
  return arv::host::EndCapture();
}

arv::Catalog& CatalogWith(const std::vector<std::string>& switches,
                          const std::vector<std::tuple<std::string, arv::i32, arv::i32, arv::u16>>& entries) {
  FreshRun(switches);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile("\\F", std::string(100000, 'x'));
  arv::Catalog& c = arv::G().catalog;
  c.ResetForFile();
  c.file.Open("\\F");
  // The one size is passed for both size arguments, so these entries have two equal sizes.
  for (auto& [name, size, time, attr] : entries) c.AddEntry(size, size, time, 0, attr, name, arv::HostOs::kUnknown);
  c.file.Close();
  return c;
}

std::string EntryNames(const arv::Catalog& c) {
  std::string s;
  // Slots are numbered from 1, hence the inclusive upper end.
  for (arv::u16 i = 1; i <= c.count; ++i) s += c.Entry(i).name + " ";
  return s;
}

}  // namespace arvtest
