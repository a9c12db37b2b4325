// The remaining host services: environment, the program's own path and
// arguments, text files, the country conventions and the clock.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace arv::host {

// Value of an environment variable in code page 437; empty when unset.
std::string GetEnv(const char* name);

// The program's arguments (after its name) as host text: UTF-8 where the
// host's command line is Unicode.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Full DOS path of the running program's own file.
std::string ProgramDosPath();

// Reads a text file line by line to its end (or a Ctrl-Z). Lines end at
// CR LF, LF or CR; the line end is not part of the line. The name CON reads
// standard input. Returns false when the file cannot be opened.
bool ReadTextLines(const std::string& dosPath, const std::function<void(const std::string&)>& line);

// The country conventions the date and time texts use.
struct CountryInfo {
  int dateOrder = 0;     // 0 month-day-year, 1 day-month-year, 2 year-month-day
  char decimalSep = '.';
  char dateSep = '-';
  char timeSep = ':';
  bool clock24 = false;
};
// Derived from the locale; under the C or POSIX locale the US conventions.
CountryInfo HostCountry();

// The host's own time-zone rules (from TZ as the C library reads it, or the
// system's zone): prepares them, then gives the offset east of UTC, in
// seconds, in force at a moment (daylight saving and half-hour zones
// included).
void PrepareHostZone();
long long HostZoneOffsetAt(long long utcSeconds);

// Time of day of the system clock.
void TimeOfDay(int& hour, int& minute, int& second, int& hundredth);

}  // namespace arv::host
