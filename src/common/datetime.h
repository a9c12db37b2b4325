// DOS packed dates and times: conversions from the time stamps archives
// carry, the date and time texts of the listing, and the country set-up.
#pragma once
#include <string>

#include "common/types.h"

namespace arv {

struct DateRecord {
  u16 year, month, day, hour, minute, second;
};

void SetupCountry(char dateSep, char timeSep);
i32 ParseDate(const std::string& text);
// Whether ParseDate can read the text: three numbers in the country's
// order and separator (the year of two or four digits), or an ISO date
// (a four-digit year first, "-" between, unambiguous in every country);
// a month of 1 to 12 and a day of 1 to 31.
bool IsDateText(const std::string& text);
std::string DateText(i32 t);
std::string TimeText(i32 t);
// The same texts appended to out.
void AppendDateText(std::string& out, i32 t);
void AppendTimeText(std::string& out, i32 t);
// Unix times are 64-bit: the fields of today's formats run past 2038.
i64 ApplyZone(i64 t);
i32 UnixToDos(i64 t);
// Windows FILETIME: 100-nanosecond steps since 1601, as a local time.
i32 FileTimeToDos(u64 filetime);
// Macintosh times: unsigned seconds since 1904.
i32 MacToDos(u32 seconds);
i32 NuFxTimeToDos(const u8* record);  // 6 bytes
i32 PackDateRecord(const DateRecord& r);

}  // namespace arv
