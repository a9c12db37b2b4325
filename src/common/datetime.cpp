#include "common/datetime.h"

#include <array>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/settings.h"
#include "common/text.h"
#include "host/system.h"

namespace arv {

namespace {

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const u8 kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Whether a TZ value gives an offset after its zone name (EST5EDT, UTC0,
// <+0530>-5:30), as opposed to a name alone (Europe/Paris, :UTC).
bool TzHasOffset(const std::string& tz) {
  std::size_t i = 0;
  if (i < tz.size() && tz[i] == '<') {
    i = tz.find('>');
    if (i == std::string::npos) return false;
    ++i;
  } else {
    while (i < tz.size() && std::isalpha(static_cast<unsigned char>(tz[i]))) ++i;
  }
  return i > 0 && i < tz.size() && (std::isdigit(static_cast<unsigned char>(tz[i])) || tz[i] == '+' || tz[i] == '-');
}

std::string AfterSeparator(const std::string& s, char sep) {
  std::size_t p = s.find(sep);
  return p == std::string::npos ? s : s.substr(p + 1);
}

}  // namespace

void SetupCountry(char dateSep, char timeSep) {
  Settings& r = StartUpSettings();
  r.hostZone = false;
  if (r.zoneSetting == -24) {
    const std::string full = host::GetEnv("TZ");
    if (TzHasOffset(full)) {
      // EST5EDT and the like: the fixed hours after the zone's name.
      std::string tz = Cut(full, 10);
      r.zoneHours = tz.size() > 3 ? ParseInt(tz.substr(3)) : 0;
    } else {
      // No TZ, or a zone name alone (Europe/Paris): the host's own rules,
      // each time with its own daylight-saving offset.
      r.zoneHours = 0;
      r.hostZone = true;
      host::PrepareHostZone();
    }
  } else {
    r.zoneHours = r.zoneSetting;
  }
  if (r.dateFormatSetting == -1) {
    host::CountryInfo c = host::HostCountry();
    r.country.dateOrder = static_cast<u16>(c.dateOrder);
    r.country.dateSep = c.dateSep;
    r.country.timeSep = c.timeSep;
    r.country.decimalSep = c.decimalSep;
    r.country.clock24 = c.clock24;
  } else {
    r.country.dateOrder = static_cast<u16>(r.dateFormatSetting);
    r.country.dateSep = '-';
    r.country.timeSep = ':';
    r.country.decimalSep = '.';
    r.country.clock24 = true;
  }
  if (dateSep != 0) r.country.dateSep = dateSep;
  if (timeSep != 0) r.country.timeSep = timeSep;
}

i32 PackDateRecord(const DateRecord& d) {
  u32 date = (static_cast<u32>(d.year - 1980) << 9) | (static_cast<u32>(d.month) << 5) | d.day;
  u32 time = (static_cast<u32>(d.hour) << 11) | (static_cast<u32>(d.minute) << 5) | (d.second / 2u);
  return static_cast<i32>(date * 65536u + time);
}

namespace {

// The three numbers of a date and whether they are all there, each of
// digits alone, split by sep.
bool DateNumbers(const std::string& text, char sep, std::array<i32, 3>& n, std::array<std::size_t, 3>& digits) {
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    if (k > 0) {
      if (i >= text.size() || text[i] != sep) return false;
      ++i;
    }
    const std::size_t start = i;
    i32 v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 4) v = v * 10 + (text[i++] - '0');
    digits[k] = i - start;
    if (digits[k] == 0) return false;
    n[k] = v;
  }
  return i == text.size();
}

// Year, month and day of a date text: ISO first, then the country's form.
bool DateParts(const std::string& text, i32& y, i32& m, i32& d) {
  const Settings& r = CurrentSettings();
  std::array<i32, 3> n{};
  std::array<std::size_t, 3> digits{};
  if (DateNumbers(text, '-', n, digits) && digits[0] == 4) {
    y = n[0], m = n[1], d = n[2];
  } else if (DateNumbers(text, r.country.dateSep, n, digits)) {
    switch (r.country.dateOrder) {
      case 1: d = n[0]; m = n[1]; y = n[2]; break;
      case 2: y = n[0]; m = n[1]; d = n[2]; break;
      default: m = n[0]; d = n[1]; y = n[2]; break;
    }
  } else {
    return false;
  }
  return m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

}  // namespace

bool IsDateText(const std::string& text) {
  i32 y, m, d;
  return DateParts(text, y, m, d);
}

i32 ParseDate(const std::string& textIn) {
  const Settings& r = CurrentSettings();
  char sep = r.country.dateSep;
  std::string text = textIn;
  i32 first = ParseInt(text);
  text = AfterSeparator(text, sep);
  i32 second = ParseInt(text);
  text = AfterSeparator(text, sep);
  i32 third = ParseInt(text);
  i32 y, m, d;
  switch (r.country.dateOrder) {
    case 1: d = first; m = second; y = third; break;
    case 2: y = first; m = second; d = third; break;
    default: m = first; d = second; y = third; break;
  }
  // An ISO date reads the same in every country.
  if (i32 iy, im, id; DateParts(textIn, iy, im, id)) y = iy, m = im, d = id;
  // Two-digit years below 80 are this century's: packed dates begin in 1980.
  if (y < 80) y += 2000;
  else if (y < 1900) y += 1900;
  // Before the first packed date, or after the last, the bound is that date.
  if (y < 1980) return PackDateRecord(DateRecord{1980, 1, 1, 0, 0, 0});
  if (y > 2107) return PackDateRecord(DateRecord{2107, 12, 31, 23, 59, 58});
  DateRecord rec{static_cast<u16>(y), static_cast<u16>(m), static_cast<u16>(d), 0, 0, 0};
  return PackDateRecord(rec);
}

namespace {

// Two digits at p; returns the position after them.
char* PutTwo(char* p, u32 v) {
  p[0] = static_cast<char>('0' + v / 10 % 10);
  p[1] = static_cast<char>('0' + v % 10);
  return p + 2;
}

}  // namespace

// Both texts are built in a small buffer and appended once: they are made
// for every line of a listing.
void AppendDateText(std::string& out, i32 t) {
  if (t == -1) {
    out += ' ';
    return;
  }
  const Settings& r = CurrentSettings();
  const u32 v = static_cast<u32>(t);
  const u32 year = (v >> 25) + 1980, month = (v >> 21) & 15, day = (v >> 16) & 31;
  char sep = r.country.dateSep;
  if (r.monthNames) sep = ' ';
  char buf[16];
  char* p = buf;
  auto putYear = [&] {
    if (!r.shortYear) p = PutTwo(p, year / 100);
    p = PutTwo(p, year % 100);
  };
  auto putMonth = [&] {
    // A month the packed date cannot hold keeps the column's width.
    if (r.monthNames) {
      std::memcpy(p, month >= 1 && month <= 12 ? kMonths[month - 1] : "???", 3);
      p += 3;
    } else {
      p = PutTwo(p, month);
    }
  };
  switch (r.country.dateOrder) {
    case 1:
      p = PutTwo(p, day);
      *p++ = sep;
      putMonth();
      *p++ = sep;
      putYear();
      break;
    case 2:
      putYear();
      *p++ = sep;
      putMonth();
      *p++ = sep;
      p = PutTwo(p, day);
      break;
    default:
      putMonth();
      *p++ = sep;
      p = PutTwo(p, day);
      *p++ = sep;
      putYear();
      break;
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
}

void AppendTimeText(std::string& out, i32 t) {
  if (t == -1) {
    out += ' ';
    return;
  }
  const Settings& r = CurrentSettings();
  const u32 v = static_cast<u32>(t);
  u32 hour = (v >> 11) & 31;
  const u32 minute = (v >> 5) & 63, second = (v & 31) * 2;
  char suffix = ' ';
  if (!r.country.clock24 && !r.shortTime) {
    suffix = hour >= 12 ? 'p' : 'a';
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  char buf[12];
  char* p = PutTwo(buf, hour);
  *p++ = r.country.timeSep;
  p = PutTwo(p, minute);
  if (!r.shortTime) {
    *p++ = r.country.timeSep;
    p = PutTwo(p, second);
    *p++ = suffix;
  }
  out.append(buf, static_cast<std::size_t>(p - buf));
}

std::string DateText(i32 t) {
  std::string s;
  AppendDateText(s, t);
  return s;
}

std::string TimeText(i32 t) {
  std::string s;
  AppendTimeText(s, t);
  return s;
}

i64 ApplyZone(i64 t) {
  const Settings& r = CurrentSettings();
  if (r.hostZone) return t + host::HostZoneOffsetAt(t);
  return t - i64{r.zoneHours} * 3600;
}

i32 UnixToDos(i64 tIn) {
  // A packed date holds 1980 to 2107; earlier times (and the negative values
  // of damaged fields) are shown as its first second, later ones as its last.
  const i64 k1980 = 315532800;
  const i64 kLast = 4354819198;  // 2107-12-31 23:59:58
  i64 t = tIn < k1980 ? k1980 : tIn > kLast ? kLast : tIn;
  u32 second = static_cast<u32>(t % 60);
  t /= 60;
  u32 minute = static_cast<u32>(t % 60);
  t /= 60;
  u32 hour = static_cast<u32>(t % 24);
  t /= 24;
  u32 days = static_cast<u32>(t);
  // 2100 is no leap year (the only century within the packed dates).
  auto leap = [](u32 y) { return y % 4 == 0 && y != 2100; };
  // 1970 to 1979 (t is 1980 or later), then whole four-year cycles up to
  // 2099 (each a leap year and three others), then year by year.
  days -= 3652;
  u32 year = 1980;
  const u32 cycles = std::min(days / 1461u, 30u);
  year += 4 * cycles;
  days -= 1461 * cycles;
  for (;;) {
    u32 len = leap(year) ? 366 : 365;
    if (days < len) break;
    days -= len;
    ++year;
  }
  u32 month = 0;
  for (;; ++month) {
    u32 len = kDays[month] + ((month == 1 && leap(year)) ? 1 : 0);
    if (days < len || month == 11) break;
    days -= len;
  }
  DateRecord d{static_cast<u16>(year), static_cast<u16>(month + 1), static_cast<u16>(days + 1),
               static_cast<u16>(hour), static_cast<u16>(minute), static_cast<u16>(second)};
  return PackDateRecord(d);
}

i32 MacToDos(u32 seconds) {
  const i64 t = i64{seconds} - 2082844800;
  return UnixToDos(ApplyZone(t));
}

i32 FileTimeToDos(u64 ft) {
  // FILETIME counts 100 ns from 1601; Unix seconds start 11644473600 s later.
  constexpr u64 kUnits = 10000000, kToUnix = 11644473600;
  u64 seconds = ft / kUnits;
  if (seconds < kToUnix) seconds = kToUnix;
  // (A FILETIME in seconds fits 64 bits many times over.)
  return UnixToDos(ApplyZone(static_cast<i64>(seconds - kToUnix)));
}

i32 NuFxTimeToDos(const u8* b) {
  u32 time = ((b[0] / 2u) & 0x1F) | ((b[1] & 0x3Fu) << 5) | (static_cast<u32>(b[2]) << 11);
  u32 date = ((static_cast<u32>(static_cast<u8>(b[3] - 80)) % 128u) << 9) | ((b[4] + 1u) & 0x1F) |
             (((b[5] + 1u) & 0x0F) << 5);
  return static_cast<i32>(date * 65536u + time);
}

}  // namespace arv
