// Shared set-up of the fuzz targets: a fresh run with switches, output
// discarded; the end of a run (arv::host::RunEnded) is caught.
#pragma once
#include <string>
#include <vector>

namespace arvfuzz {

// Fresh global state with the switches applied; false when a switch ended
// the run (an unrecognized one).
bool StartRun(const std::vector<std::string>& switches);

// Runs one file held in memory through identification, reading and the
// listing, as the directory search would.
void ProcessMemoryFile(const std::string& name, const std::string& bytes);

}  // namespace arvfuzz
