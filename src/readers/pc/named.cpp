// Formats ARV names without reading a directory: compressed files whose
// original size is not stored (listed as one member of unknown size), and
// files that are encoded throughout (named, and noted as encoded). Their
// tests, one each.
#include <cctype>

#include "readers/probe.h"

namespace arv {

bool IsYabbaFile(const Probe& p) { return p.At(0, "\x19\x01\x02\x02\x01"); }
bool IsFreezeFile(const Probe& p) { return p.At(0, "\x1F\x9F"); }
bool IsDietFile(const Probe& p) { return p.At(0, "\xB4L\xCD!"); }
// PowerPacker files carry a version after the letters ("PP20", "PX20",
// "PP11"): two digits, which text beginning "PPP" or "PX-" lacks.
bool IsPowerPackerFile(const Probe& p) {
  return (p.At(0, "PP") || p.At(0, "PX")) && std::isdigit(p.bytes[2]) && std::isdigit(p.bytes[3]);
}
bool IsPgpFile(const Probe& p) { return p.At(0, "\x84\x8C"); }
bool IsMsCompressFile(const Probe& p) { return p.At(0, "SZDD"); }
bool IsKboomFile(const Probe& p) { return p.At(0, "\xA8MP\xA8"); }
bool IsSlimFile(const Probe& p) { return p.At(0, "\xCD sLiM"); }

}  // namespace arv
