/*
 * Turns archives, their members, messages and a run's totals into JSON, one object per line with
 * its "type" key first. Objects are joined by hand as strings: keys and fixed words go in as they
 * are, while names, comments and message texts pass through JsonString, which decodes them to code
 * points and hands each to Escape. PathOf places an inner archive within the chain of archives
 * around it. Of these steps only the sorting in JsonMembers changes the catalog.
 */
#include "listing/json.h"

#include <cstdio>

#include "catalog/filter.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/codepage.h"
#include "host/console.h"
#include "host/path.h"
#include "listing/order.h"

namespace arv {

namespace {

void Escape(std::string& out, char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    out += buf;
  } else if (cp == '"') {
    out += "\\\"";
  } else if (cp == '\\') {
    out += "\\\\";
  } else {
    host::AppendUtf8(out, cp);
  }
}

// Line ends normalised to LF, for text that came with any convention.
std::string Lines(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      r += '\n';
      // CR LF counts as one line end: its LF is skipped here, while a lone CR has already given
      // its own LF.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// A Unix mode as ls shows it: the type, then rwx for owner, group and
// others, with the set-id and sticky bits in the execute places.
std::string UnixModeText(u32 mode) {
  std::string s(10, '-');
  switch (mode & 0170000) {
    case 0040000: s[0] = 'd'; break;
    case 0120000: s[0] = 'l'; break;
    case 0020000: s[0] = 'c'; break;
    case 0060000: s[0] = 'b'; break;
    case 0010000: s[0] = 'p'; break;
    case 0140000: s[0] = 's'; break;
    // A regular file and an unknown type both keep the dash.
    default: break;
  }
  const char* rwx = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i)
    if (mode & (0400u >> i)) s[1 + i] = rwx[i];
  // Runs after the rwx loop because it reads the execute place: a letter there gives set, a dash
  // gives unset. Mode 04755 shows "-rwsr-xr-x", but 04644 shows "-rwSr--r--".
  const auto special = [&](int at, u32 bit, char set, char unset) {
    if (mode & bit) s[at] = s[at] == '-' ? unset : set;
  };
  special(3, 04000, 's', 'S');
  special(6, 02000, 's', 'S');
  special(9, 01000, 't', 'T');
  return s;
}

// ISO 8601 date-time of a DOS packed value (local time, as the listing),
// or null where the stored value is no date (month 0, day 31 of April,
// minute 61, ...): the text listing shows such values as they are.
std::string IsoTime(i32 t) {
  if (t == -1) return "null";
  // Unsigned, so that years from 2044 on, which set the top bit, shift down without sign bits.
  const u32 v = static_cast<u32>(t);
  // Seconds are stored halved. 0x586F63C5 holds 44, 3, 15 and 12, 30, 5, giving
  // "2024-03-15T12:30:10".
  const u32 year = (v >> 25) + 1980, month = (v >> 21) & 15, day = (v >> 16) & 31, hour = (v >> 11) & 31,
            minute = (v >> 5) & 63, second = (v & 31) * 2;
  static constexpr u32 kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The table allows February 29 days; this takes the last one back in common years, 2100 among
  // them.
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || (month == 2 && day == 29 && !leap) ||
      hour > 23 || minute > 59 || second > 59)
    return "null";
  char buf[32];
  std::snprintf(buf, sizeof buf, "\"%04u-%02u-%02uT%02u:%02u:%02u\"", year, month, day, hour, minute, second);
  return buf;
}

void Line(const std::string& object) { host::WriteOutput(object + "\n"); }

// The character set is judged on the converted path, since those are the bytes written.
std::string Path(const std::string& dosPath) { return JsonString(host::HostPathOf(dosPath), host::IsUtf8Name(host::HostPathOf(dosPath))); }

// A member's full name as machine output gives paths: "/" between its parts.
std::string MemberPath(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return JsonString(name, host::IsUtf8Name(name));
}

// The value of "path" (or a member's "archive"): a file on disk by its host
// path; an inner archive by its member name, after the "container" array
// of the disk file and the members it lies in.
std::string PathOf(const InsideChain* chain, const std::string& dosPath, const char* key) {
  // Gives a fragment without braces or outer commas, which callers add. For c.zip inside b.zip
  // inside the disk file a.zip, "container" is [a.zip, b.zip] and key names c.zip; dosPath is then
  // not used.
  if (!chain || chain->members.empty()) return "\"" + std::string(key) + "\":" + Path(dosPath);
  std::string o = "\"container\":[" + Path(chain->diskFile);
  for (std::size_t i = 0; i + 1 < chain->members.size(); ++i) o += "," + MemberPath(chain->members[i]);
  return o + "],\"" + key + "\":" + MemberPath(chain->members.back());
}

}  // namespace

std::string JsonString(const std::string& text, bool utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (utf8 && b >= 0x80) {
      // A valid sequence as it is; a byte that is none as its code-page
      // character.
      const std::size_t n = host::Utf8Prefix(std::string_view(text).substr(i), 1);
      const std::string_view seq = std::string_view(text).substr(i, n);
      if (n > 1 && host::IsUtf8Name(seq)) {
        char32_t cp = 0;
        // The lead byte's mask narrows with the length: for C3 A9, n is 2, the mask 0x1F leaves 3,
        // and 3 * 64 + 0x29 gives U+00E9.
        for (std::size_t k = 0; k < n; ++k) cp = k == 0 ? (b & (0x7F >> n)) : (cp << 6) | (text[i + k] & 0x3F);
        Escape(out, cp);
        i += n;
        continue;
      }
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(host::Cp437ToUnicode(b)));
      out += buf;
      ++i;
      continue;
    }
    // Code-page text comes here byte by byte, as do the ASCII bytes of UTF-8 text.
    Escape(out, host::Cp437ToUnicode(b));
    ++i;
  }
  return out + "\"";
}

void JsonFile(const Archive& cat, u16 resultCode, const std::string& dosPath) {
  std::string o = "{\"type\":\"file\"," + PathOf(cat.chain, dosPath, "path");
  const bool identified = Identified(cat.formatId);
  o += ",\"format\":" + (identified ? JsonString(cat.archiverName, false) : std::string("null"));
  o += ",\"formatId\":" + std::to_string(Code(cat.formatId));
  o += ",\"resultCode\":" + std::to_string(resultCode);
  // An archive that starts past offset 0 counts as self-extracting in the kPc family only.
  o += ",\"selfExtracting\":" + Bool(cat.dataOffset != 0 && FamilyOf(cat.formatId) == Family::kPc);
  o += ",\"damaged\":" + Bool(cat.IsDamaged());
  // Where and why reading stopped.
  if (cat.IsDamaged()) {
    o += ",\"damage\":{\"reason\":\"";
    // Goes in unescaped, like the note names below, so these texts must hold no quote, backslash
    // or control character.
    o += DamageText(cat.damage.reason);
    o += "\",\"offset\":" + (cat.damage.offset < 0 ? std::string("null") : std::to_string(cat.damage.offset)) + "}";
  } else {
    o += ",\"damage\":null";
  }
  o += ",\"notes\":[";
  const std::pair<Status, const char*> notes[] = {
      {Status::kEncoded, "encoded"},         {Status::kAuthenticity, "authenticity"},
      {Status::kPassworded, "passworded"},   {Status::kMultiVolume, "multi-volume"},
      {Status::kTooManyEntries, "too-many-members"}, {Status::kTruncated, "truncated"},
      {Status::kCaseAdjusted, "case-adjusted"}};
  bool first = true;
  for (const auto& [flag, name] : notes) {
    if (!cat.status.Has(flag)) continue;
    o += first ? "\"" : ",\"";
    o += name;
    o += '"';
    first = false;
  }
  o += "]";
  // The key is left out, not null, when comments are switched off or there is no text.
  if (CurrentSettings().viewComments && cat.comment.HasText())
    o += ",\"comment\":" + JsonString(Lines(std::string(reinterpret_cast<const char*>(cat.comment.buffer.get()), cat.comment.length)), cat.comment.utf8);
  Line(o + "}");
}

void JsonMembers(Archive& cat, const std::string& dosPath) {
  const Settings& settings = CurrentSettings();
  // Leaves before sorting, so a catalog without a match is neither reordered nor printed.
  if (settings.matchingOnly && CountPassing(settings.filter, cat) == 0) return;
  SortEntries(cat);
  const bool wideCrc = cat.status.Has(Status::kCrc32);
  std::string out;
  // Made once, as it is the same for every member.
  const std::string archive = PathOf(cat.chain, dosPath, "archive");
  // Entries are numbered from 1, so count itself is included.
  for (EntryIndex i = 1; i <= cat.count; ++i) {
    const CatalogEntry& e = cat.Entry(i);
    if (!Passes(settings.filter, e)) continue;
    // The name as stored (the listing's "_" for a blank is the listing's).
    const std::string_view stored = cat.StoredName(e);
    std::string full = stored.empty() ? e.path + e.name : std::string(stored);
    // One leading separator is dropped, so "\dir\a" becomes "dir/a".
    if (!full.empty() && full[0] == '\\') full.erase(0, 1);
    for (char& c : full)
      if (c == '\\') c = '/';
    std::string o = "{\"type\":\"member\"," + archive + ",\"path\":" + JsonString(full, e.utf8);
    // An original size of 0 beside packed data is taken as unknown: 0 with 120 packed gives null,
    // 0 with 0 gives 0.
    const bool hasOrig = e.origSize > 0 || e.packedSize == 0;
    o += ",\"size\":" + (hasOrig ? std::to_string(e.origSize) : std::string("null"));
    o += ",\"packed\":" + ((e.packedSize == 0 && e.origSize != 0) ? std::string("null") : std::to_string(e.packedSize));
    // Both sizes must be above zero, which also keeps the division from a zero divisor; 1500 of
    // 4000 gives 0.375.
    if (e.origSize > 0 && e.packedSize > 0) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(e.packedSize) / static_cast<double>(e.origSize));
      o += ",\"ratio\":";
      o += buf;
    } else {
      o += ",\"ratio\":null";
    }
    o += ",\"date\":" + IsoTime(e.time);
    o += ",\"crc\":";
    // The archive's status, not the entry, decides the width; without kCrc32 only the low 16 bits
    // are shown.
    o += e.crc == -1 ? "null" : "\"" + (wideCrc ? HexLong(static_cast<u32>(e.crc)) : HexWord(static_cast<u16>(e.crc))) + "\"";
    // A Unix mode as stored, whole; else the DOS-style attributes.
    if (e.mode != 0) {
      // The number is decimal, so mode 0100644 reads 33188. A reader can tell it from DOS
      // attributes by "unix_mode", which is null exactly when those are used.
      o += ",\"attributes\":" + std::to_string(e.mode);
    } else {
      o += ",\"attributes\":" + (e.attr == atNone ? std::string("null") : std::to_string(e.attr));
    }
    o += ",\"attributeLetters\":" +
         (e.attr == atNone ? std::string("null") : "\"" + AttributeLetters(e.attr, settings.unixStyle) + "\"");
    o += ",\"unix_mode\":" + (e.mode != 0 ? "\"" + UnixModeText(e.mode) + "\"" : std::string("null"));
    o += ",\"link\":" + Bool((e.mode & 0170000) == 0120000);
    const char* host = HostOsName(e.hostOs);
    o += ",\"host\":" + (host ? "\"" + std::string(host) + "\"" : std::string("null"));
    // atNone stands for no attributes at all, so it is ruled out before a bit is tested.
    o += ",\"encrypted\":" + Bool(e.attr != atNone && (e.attr & atEncrypted));
    if (const std::string_view comment = cat.MemberComment(i); !comment.empty())
      o += ",\"comment\":" + JsonString(Lines(std::string(comment)), false);
    out += o + "}\n";
    // Checked after a whole object and its line end, so no write splits a line.
    if (out.size() >= 32768) {  // a large archive's lines go out as they come
      host::WriteOutput(out);
      out.clear();
    }
  }
  // Writes what stayed below the threshold, which for a small archive is everything.
  host::WriteOutput(out);
}

// A chain without members falls back to the disk file as the path.
void JsonInsideMessage(const std::string& kind, const InsideChain& chain, const std::string& text) {
  Line("{\"type\":\"" + kind + "\"," + PathOf(&chain, chain.diskFile, "path") + ",\"message\":" + JsonString(text, false) +
       "}");
}

void JsonMessage(const std::string& kind, const std::string& dosPath, const std::string& text) {
  Line("{\"type\":\"" + kind + "\",\"path\":" + Path(dosPath) + ",\"message\":" + JsonString(text, false) + "}");
}

// For paths already in host form: unlike JsonMessage, it does no conversion from a DOS path.
void JsonHostMessage(const std::string& kind, const std::string& hostPath, const std::string& text) {
  Line("{\"type\":\"" + kind + "\",\"path\":" + JsonString(hostPath, host::IsUtf8Name(hostPath)) +
       ",\"message\":" + JsonString(text, false) + "}");
}

void JsonSummary(u32 examined, u32 found, u32 matched, u16 resultCode) {
  Line("{\"type\":\"summary\",\"examined\":" + std::to_string(examined) + ",\"found\":" + std::to_string(found) +
       ",\"matched\":" + std::to_string(matched) + ",\"resultCode\":" + std::to_string(resultCode) + "}");
}

}  // namespace arv
