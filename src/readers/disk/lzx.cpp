#include "readers/frame.h"
#include "readers/probe.h"
namespace arv {
bool IsLzxArchive(const Probe& p, host::File&, std::int64_t&) { return false; }
void ReadLzx(ReaderFrame& f) { f.SetArchiver(); }
}
