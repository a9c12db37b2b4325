// -mr: after an archive is listed, each of its members whose bytes ARV can
// reach is examined as a file of its own, and an archive among them is
// listed under the chain of files it lies in. A stored member is read in
// place, through the window of the file that holds it, and is always
// smaller than its holder; a packed one is decoded first (into memory, or
// a scratch file past 64 MiB), and may be larger than its holder (a disk
// image in a ZIP), but it is not examined where it
// is byte for byte one of the files it lies in (a ZIP that holds itself),
// so no chain closes on itself. Depth and the decoding budget of the disk
// file bound the rest (a ZIP bomb ends with a note).
#include <array>
#include <memory>
#include <optional>

#include "catalog/archive.h"
#include "catalog/totals.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"
#include "host/file.h"
#include "identify/formats.h"
#include "identify/identify.h"
#include "listing/json.h"
#include "listing/lists.h"
#include "readers/decode/decoder.h"
#include "readers/mac/binhex.h"
#include "run/program.h"

namespace arv {

namespace {

// The most files one member lies in, the disk file included.
constexpr int kMostDepth = 8;
// A decoded member is kept in memory up to this size, beyond it in a
// scratch file of the host's.
constexpr std::int64_t kInMemory = std::int64_t{64} << 20;

// The files an inner file lies in, the disk file first.
std::vector<host::File*>& Holders() {
  static std::vector<host::File*> holders;
  return holders;
}

// Whether the decoded member installed under dosPath is byte for byte a
// file it lies in.
bool IsAHolder(const std::string& dosPath) {
  host::File inner;
  inner.Open(dosPath);
  std::string a, b;
  for (host::File* f : Holders()) {
    if (f->Size() != inner.Size()) continue;
    a.resize(1 << 16);
    b.resize(1 << 16);
    bool same = true;
    for (std::int64_t at = 0; same && at < inner.Size(); at += static_cast<std::int64_t>(a.size())) {
      f->Seek(at);
      inner.Seek(at);
      const std::size_t n = f->Read(a.data(), a.size());
      same = n > 0 && inner.Read(b.data(), b.size()) == n && a.compare(0, n, b, 0, n) == 0;
    }
    if (same) return true;
  }
  return false;
}

// The archive of each depth, kept with the room of its entries.
Archive& ArchiveAt(int depth) {
  static std::array<std::unique_ptr<Archive>, kMostDepth + 1> archives;
  auto& a = archives[static_cast<std::size_t>(depth)];
  if (!a) a = std::make_unique<Archive>();
  return *a;
}

std::optional<Codec> CodecOf(MemberCodec c) {
  switch (c) {
    case MemberCodec::kStored: return std::nullopt;
    case MemberCodec::kDeflate: return Codec::kDeflate;
    case MemberCodec::kGzip: return Codec::kGzip;
    case MemberCodec::kBzip2: return Codec::kBzip2;
    case MemberCodec::kXz: return Codec::kXz;
    case MemberCodec::kZstd: return Codec::kZstd;
    case MemberCodec::kLzip: return Codec::kLzip;
    case MemberCodec::kCompress: return Codec::kCompress;
    case MemberCodec::kLzma:
    case MemberCodec::kLzma2:
    case MemberCodec::kBinHex: return std::nullopt;
  }
  return std::nullopt;
}

// The name an inner file goes by: its member name; the one member of a
// compressed file ("<undefined>") is named as the file without the
// compressor's extension (FOO.TAR.GZ holds FOO.TAR, FOO.TGZ FOO.TAR).
std::string InnerName(const InnerMember& m, const std::string& holder) {
  if (m.name != "<undefined>") return m.name;
  std::string name = holder.substr(holder.find_last_of('\\') + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return name + ".out";
  std::string ext = name.substr(dot + 1);
  UpperCountry(ext);
  name.erase(dot);
  if (ext == "TGZ" || ext == "TAZ" || ext == "TBZ" || ext == "TBZ2" || ext == "TXZ" || ext == "TZST" || ext == "TLZ")
    name += ".tar";
  return name;
}

// A member not examined: said with -mi (the identification lines only),
// and always where a bound ended the search (depth, the decoding budget),
// so that what was not looked at is never silent.
void SayNotExamined(const InsideChain& chain, Unreached why) {
  const Settings& settings = CurrentSettings();
  if (settings.quiet) return;
  const bool bound = why == Unreached::kTooDeep || why == Unreached::kBudget;
  if (settings.listArchives && !bound) return;
  if (settings.jsonLines) return JsonInsideMessage("skipped", chain, UnreachedText(why));
  std::string dir, name;
  InsideNames(chain, dir, name);
  const std::string m(1, settings.marginChar);
  host::WriteOutput(host::ToOutput("\r\n" + m + " Not examined ", false) +
                    host::ToOutput(settings.fullPath ? dir + name : name, true) +
                    host::ToOutput(std::string(": ") + UnreachedText(why) + "\r\n", false));
}

void LookInside(const std::string& holderPath, const InsideChain* holderChain, std::vector<InnerMember> members,
                int depth, std::int64_t& budget, RunTotals& totals);

// An inner file installed under innerPath: identified, and listed when it
// is an archive, with its own members looked into after it.
void Examine(const std::string& innerPath, const InsideChain& chain, int depth, std::int64_t& budget,
             RunTotals& totals) {
  const Settings& settings = CurrentSettings();
  Archive& a = ArchiveAt(depth);
  a.ResetForFile();
  host::File file;
  if (!Identify(file, a, innerPath) || !Identified(a.formatId) || FamilyOf(a.formatId) == Family::kNotArchive)
    return;
  a.chain = &chain;
  ReadArchive(file, a, innerPath);
  totals.Took(a);
  ReportIdentification(a, totals, innerPath);
  if (settings.listArchives) {
    if (settings.jsonLines) JsonMembers(a, innerPath);
    else ListArchive(a);
  }
  totals.Took(a);
  a.ReleaseEntries();
  ++totals.filesExamined;
  ++totals.archivesFound;
  if (!a.inside.empty()) LookInside(innerPath, &chain, std::move(a.inside), depth, budget, totals);
}

void LookInside(const std::string& holderPath, const InsideChain* holderChain, std::vector<InnerMember> members,
                int depth, std::int64_t& budget, RunTotals& totals) {
  host::File holder;
  holder.Open(holderPath);
  Holders().push_back(&holder);
  struct Pop {
    ~Pop() { Holders().pop_back(); }
  } pop;
  FileSource holderSource(&holder);
  StreamFiles streams(holderSource);
  InsideChain chain = holderChain ? *holderChain : InsideChain{holderPath, {}};
  chain.members.emplace_back();
  std::string bytes;
  std::unique_ptr<host::ScratchFile> scratch;
  for (const InnerMember& m : members) {
    chain.members.back() = InnerName(m, holderPath);
    const std::string innerPath = holderPath + "\\" + chain.members.back();
    Unreached why = m.why;
    if (why == Unreached::kNo && depth + 1 > kMostDepth) why = Unreached::kTooDeep;
    const std::optional<Codec> codec = CodecOf(m.codec);
    const bool inStream = m.codec == MemberCodec::kLzma || m.codec == MemberCodec::kLzma2;
    const bool binHex = m.codec == MemberCodec::kBinHex;
    if (why == Unreached::kNo && !codec && !inStream && !binHex) {
      // Stored bytes lie inside the holder: fewer than it has, unless the
      // pieces of a damaged disk image overlap.
      if (m.size >= holder.Size()) why = Unreached::kNotRead;
      else if (!m.pieces.empty()) host::InstallPartFile(innerPath, holder, m.pieces, m.time);
      else host::InstallPartFile(innerPath, holder, m.offset, m.size, m.time);
    } else if (why == Unreached::kNo) {
      // A file of a 7z folder: the folder is decoded to the end of the
      // file, on from the file before it where that one was taken from the
      // same folder; every byte decoded on the way counts against the
      // budget.
      const StreamFiles::File file{m.offset, m.size, m.codec == MemberCodec::kLzma2, &m.props, m.streamSize,
                                   m.skip, m.origSize};
      if (budget <= 0 || (inStream && streams.Cost(file) > budget)) why = Unreached::kBudget;
      else if (inStream ? !RawLzmaBuiltIn() : !binHex && !DecoderBuiltIn(*codec)) why = Unreached::kNotBuiltIn;
      if (why == Unreached::kNo) {
        bytes.clear();
        scratch.reset();
        // In memory up to kInMemory, then all of it in a scratch file.
        const auto put = [&](const u8* p, std::size_t n) {
          if (!scratch && static_cast<std::int64_t>(bytes.size() + n) <= kInMemory) {
            bytes.append(reinterpret_cast<const char*>(p), n);
            return true;
          }
          if (!scratch) {
            scratch = std::make_unique<host::ScratchFile>();
            if (!scratch->Append(bytes.data(), bytes.size())) return false;
            std::string().swap(bytes);
          }
          return scratch->Append(p, n);
        };
        std::int64_t produced = 0;
        const Decoder::Result r =
            inStream ? streams.Take(file, innerPath, put, produced)
            : binHex ? DecodeBinHexFork(holder, m.offset, budget, put, produced)
                     : DecodeMember(holderSource, m.offset, m.size, *codec, budget, innerPath, put, produced);
        budget -= produced;
        if (r == Decoder::Result::kMore) why = Unreached::kBudget;
        else if (r == Decoder::Result::kNoMemory) why = Unreached::kTooLarge;
        else if (r != Decoder::Result::kEnd) why = Unreached::kUndecodable;
        if (why == Unreached::kNo) {
          if (scratch) host::InstallScratchFile(innerPath, *scratch, m.time);
          else host::InstallMemoryFile(innerPath, std::move(bytes), m.time);
          if (IsAHolder(innerPath)) {
            why = Unreached::kSameAsHolder;
            host::RemoveInstalledFile(innerPath);
          }
        }
        bytes.clear();
      }
    }
    if (why != Unreached::kNo) {
      SayNotExamined(chain, why);
      continue;
    }
    try {
      Examine(innerPath, chain, depth + 1, budget, totals);
    } catch (...) {
      host::RemoveInstalledFile(innerPath);
      throw;
    }
    host::RemoveInstalledFile(innerPath);
  }
  holder.Close();
}

}  // namespace

void LookInsideMembers(const std::string& path, Archive& archive, RunTotals& totals) {
  if (archive.inside.empty()) return;
  std::int64_t budget = CurrentSettings().decodeBudget;
  LookInside(path, nullptr, std::move(archive.inside), 0, budget, totals);
  archive.inside.clear();
}

}  // namespace arv
