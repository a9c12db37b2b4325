#include "readers/frame.h"
#include "readers/probe.h"
namespace arv {
bool IsDmsFile(const Probe& p) { return p.At(0, "DMS!"); }
void ReadDms(ReaderFrame& f) { f.SetArchiver(); }
}
