// The order in which identification tries the formats' tests. Each test is
// exported by its reader's file; these tables only order them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "catalog/ids.h"
#include "readers/probe.h"

namespace arv {

// A rule of the table: the FormatId its test gives. A rule with a data
// offset sets it (the archive inside a self-extractor whose stub says
// where); a MacBinary rule tests the data fork (from offset 128) of a file
// whose MacBinary header holds macType at offset 65.
struct Rule {
  FormatId id;
  ProbeTest test;
  std::int64_t dataOffset = -1;
  std::string_view macType = {};
};

// Offsets at which known self-extracting stubs place their archive, with
// the rules tried on the bytes there.
struct StubGroup {
  std::initializer_list<std::int32_t> offsets;
  std::initializer_list<Rule> rules;
};

// The formats that came after the table: tried only when none of its rules
// matched, so that no file the table identifies changes.
struct LateRule {
  FormatId id;
  FileProbeTest test;
};

std::span<const Rule> TableRules();
std::span<const StubGroup> StubGroups();
std::span<const LateRule> LateRules();
// The rules for files too short for the table's.
std::span<const Rule> SmallFileRules();

// The formats a text file can be, after every rule found nothing.
bool IsAsciiText(const Probe& p);
bool IsEscapeText(const Probe& p);
// The archive at a place identification finds by itself.
bool IsDwcArchiveAtEnd(host::File& file, std::int64_t size);
bool IsLarcSelfExtractor(const Probe& p, host::File& file, std::int64_t& dataOffset);
// The archives that RAR and ACE self-extractors keep somewhere after their
// module: their signature, backed by the main header at it.
bool IsRar4MarkerAndMain(const u8* at);
bool IsRar5SignatureAndMain(const u8* at);
bool IsAceSignatureAfterMain(const u8* signature);
// An LHA-family header that is what it looks like (the n bytes from h).
bool IsSoundLhaHeader(const u8* h, std::size_t n);

}  // namespace arv
