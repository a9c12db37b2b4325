// One routine applies every switch, from ARVCMD, the command line or an
// option file. Positions count from 1: 1 is the switch character, 2 the
// letter, 3 onward its sub-letters or value.
#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"
#include "host/system.h"
#include "run/program.h"

namespace arv {

namespace {

// The character at position k (1-based), or 0 beyond the end.
char At(const std::string& t, std::size_t k) { return k >= 1 && k <= t.size() ? t[k - 1] : 0; }
// Position k must be at least 1. One past the end gives an empty string, so a switch with its
// value left out hands on "" and does not throw.
std::string From(const std::string& t, std::size_t k) { return k <= t.size() ? t.substr(k - 1) : ""; }

// Without a comma the one value is both bounds: "100" gives 100 and 100. With a comma an empty
// side stays empty, so "100," has no upper bound text and ",100" no lower one.
void SplitBounds(const std::string& rest, std::string& from, std::string& to) {
  std::size_t comma = rest.find(',');
  if (comma == std::string::npos) {
    from = to = rest;
  } else {
    from = rest.substr(0, comma);
    to = rest.substr(comma + 1);
  }
  from = Cut(from, 12);
  to = Cut(to, 12);
}

// Returns 0 for a letter that is no attribute, and also for the 0 that At gives past the end; the
// callers turn both into an option error.
u16 AttrBit(char c) {
  switch (c) {
    case 'a': return 0x20;
    case 'd': return 0x10;
    case 'v': return 0x08;
    case 's': return 0x04;
    case 'h': return 0x02;
    case 'r': return 0x01;
    case 'p': return 0x200;
  }
  return 0;
}

}  // namespace

// One context serves the whole run: ApplyOptionString names the source here, ReadOptionFile counts
// its nesting here, and OptionError reads the source back. ResetRun assigns a fresh one.
OptionContext& CurrentOptionContext() {
  static OptionContext c;
  return c;
}

// Position is 1-based within the token. The text before the token is 21 characters long, so
// position + 20 blanks put the caret under the right one: position 3 gives 23 blanks and a caret
// in column 24, where the token's third character stands. The source goes after the token so as
// not to shift it. Callers run on into their next statement, so they count on this not returning.
void OptionError(const std::string& tokenIn, std::size_t position) {
  std::string token = tokenIn;
  const OptionContext& context = CurrentOptionContext();
  if (!context.source.empty()) token += " (" + context.source + ")";
  host::Write("Unrecognized option: " + SafeText(token) + "\r\n" + Spaces(position + 20) + "^\r\n");
  ShowUsage();
  host::Exit(255);
}

// The source is set for the pieces of this line only, then cleared, so that switches of the
// command line, which reach ApplyOption directly, are reported without one. A -po among the pieces
// comes back here through ReadOptionFile, which puts the outer source back after each line it
// applies.
void ApplyOptionString(const std::string& lineIn, const std::string& source) {
  std::string line = lineIn;
  LowerAscii(line);
  if (line.empty()) return;
  OptionContext& context = CurrentOptionContext();
  context.source = source;
  for (const std::string& piece : SplitBlanks(line)) ApplyOption(piece);
  context.source.clear();
}

// Expects a token already in lower case, as both callers pass it. Switches take effect in the
// order they are met, so the command line overrides ARVCMD.
void ApplyOption(const std::string& tokenIn) {
  std::string t = tokenIn;
  Settings& r = StartUpSettings();
  const std::size_t len = t.size();
  switch (At(t, 2)) {
    case 'a':
      for (std::size_t k = 3; k <= len; ++k) {
        if (t[k - 1] == '+') r.ansi = true;
        else if (t[k - 1] == '-') r.ansi = false;
        else OptionError(t, k);
      }
      break;
    case 'b':
      r.bareList = At(t, 3) != '-';
      break;
    case 'c': {
      // The value is a character code, not the character itself: "-cl45" asks for character 45.
      char v = static_cast<char>(ParseNumber(From(t, 4)));
      switch (At(t, 3)) {
        case 'l': r.lineChar = v; break;
        // A margin of 0 is the default square.
        case 'm': r.marginChar = v != 0 ? v : static_cast<char>(254); break;
        case 'd': r.dateSepOverride = v; break;
        case 't': r.timeSepOverride = v; break;
        default: OptionError(t, 3);
      }
      break;
    }
    case 'd': {
      char c3 = At(t, 3);
      if (c3 == '-') {
        // Clearing the texts is enough to take back an earlier -d, since they become bounds only
        // in SetUpCountryAndDates.
        r.dateFromText.clear();
        r.dateToText.clear();
      } else if (c3 == 'f') {
        for (std::size_t k = 4; k <= len; ++k) {
          switch (t[k - 1]) {
            case 'v': r.monthNames = true; break;
            case 's': r.shortYear = true; break;
            case 'd': r.monthNames = r.shortYear = false; r.dateFormatSetting = -1; break;
            case '0': case '1': case '2': r.dateFormatSetting = static_cast<i16>(t[k - 1] - '0'); break;
            default: OptionError(t, k);
          }
        }
      } else if (c3 == 't') {
        for (std::size_t k = 4; k <= len; ++k) {
          if (t[k - 1] == 's') r.shortTime = true;
          else if (t[k - 1] == 'l') r.shortTime = false;
          else OptionError(t, k);
        }
      } else {
        // Kept as text: the order and separator of a date may still change with later switches.
        SplitBounds(From(t, 3), r.dateFromText, r.dateToText);
      }
      break;
    }
    case 'f':
      for (std::size_t k = 3; k <= len; ++k) {
        switch (t[k - 1]) {
          case '-':
            r.dirHeadings = r.cutNames = r.fullPath = r.markDirectories = r.showPaths = r.unixStyle = false;
            r.dateFormatSetting = -1;
            break;
          case 'b': r.dirHeadings = true; break;
          case 'c': r.cutNames = true; break;
          case 'f': r.fullPath = true; break;
          case 'i': r.markDirectories = true; break;
          case 'p': r.showPaths = true; break;
          case 'u': r.unixStyle = true; break;
          default: OptionError(t, k);
        }
      }
      break;
    case 'i': {
      EntryFilter& filter = r.filter;
      filter.attrInclude = 0;
      for (std::size_t k = 3; k <= len; ++k) {
        // The "^" holds for the next letter alone: "-i^hr" excludes 0x02 and includes 0x01. With
        // nothing after it, At gives 0 and the switch is an error.
        if (t[k - 1] == '^') {
          ++k;
          u16 bit = AttrBit(At(t, k));
          if (!bit) OptionError(t, k);
          filter.attrExclude |= bit;
        } else {
          u16 bit = AttrBit(t[k - 1]);
          if (!bit) OptionError(t, k);
          filter.attrInclude |= bit;
        }
      }
      // With exclusions alone the include mask would stay 0; "-i^h" therefore ends with 0xFFFF,
      // every bit included.
      if (filter.attrExclude != 0 && filter.attrInclude == 0) filter.attrInclude = 0xFFFF;
      break;
    }
    case 'l':
      if (At(t, 3) == '+') {
        r.lowerNames = true;
        r.namesAsStored = false;
        break;
      }
      if (len > 3) OptionError(t, 4);
      if (At(t, 3) == '-') r.lowerNames = r.namesAsStored = false;
      else if (At(t, 3) == 's') r.namesAsStored = true;
      else OptionError(t, 3);
      break;
    case 'm':
      for (std::size_t k = 3; k <= len; ++k) {
        switch (t[k - 1]) {
          // Resets all the modes of this switch, then the loop goes on, so "-m-j" leaves JSON
          // lines as the one mode changed from the default.
          case '-':
          case 'd':
            r.rawList = r.searchText = r.noNotes = r.matchingOnly = r.quiet = false;
            r.listArchives = true;
            r.jsonLines = false;
            r.listTarInside = false;
            r.lookInside = false;
            break;
          case 'j': r.jsonLines = true; break;
          case 'i': r.listArchives = false; break;
          case 'n': r.noNotes = true; break;
          case 'q': r.quiet = true; break;
          case 'r': r.lookInside = true; break;
          case 's': r.matchingOnly = true; break;
          case 't': r.searchText = true; break;
          case 'x': r.rawList = true; break;
          case 'z': r.listTarInside = true; break;
          default: OptionError(t, k);
        }
      }
      break;
    case 'o': {
      r.orderReverse = false;
      std::size_t kp = 3;
      char key = At(t, 3);
      if (key == '-') {
        r.orderReverse = true;
        kp = 4;
        key = At(t, 4);
      }
      // A key of 0 is let through, so a plain "-o" is valid and stores no key. In "-o-n" the key
      // is at position 4, and kp keeps the caret under it.
      if (key != 0 && std::string_view("nodearp").find(key) == std::string_view::npos) OptionError(t, kp);
      r.orderKey = key;
      break;
    }
    case 'p': {
      std::string file = From(t, 4);
      switch (At(t, 3)) {
        case 'a': ReadPickList(r.archiveSpecs, file); break;
        case 'p': ReadPickList(r.filter.dataFiles, file); break;
        case 'v': ReadPickList(r.unlistableSpecs, file); break;
        // The named file's switches are applied here, by way of ApplyOption again, before the
        // switches that follow this one.
        case 'o': ReadOptionFile(file); break;
        default: OptionError(t, 3);
      }
      break;
    }
    case 'r':
      for (std::size_t k = 3; k <= len; ++k) {
        char c = t[k - 1];
        // Turns the return code on or off and leaves the mode alone; the letters below set both.
        if (c == '+') r.returnCode = true;
        else if (c == '-') r.returnCode = false;
        else if (c == 'a' || c == 'c' || c == 'i') {
          r.returnCode = true;
          r.returnMode = c;
        } else {
          OptionError(t, k);
        }
      }
      break;
    case 's':
      if (At(t, 3) == 'r') {
        r.ratioFormat = static_cast<u8>(ParseNumber(From(t, 4)));
      } else if (At(t, 3) == '-') {
        r.filter.sizeMin = 0;
        r.filter.sizeMax = kNoSizeBound;
      } else {
        std::string from, to;
        SplitBounds(From(t, 3), from, to);
        // A size the switch cannot read is an error, not a bound of 0.
        if (!from.empty() && !IsSizeText(from)) OptionError(t, 3);
        // The upper bound starts after the switch, its letter, the lower bound and the comma: in
        // "-s100,x" that is 4 + 3 = 7, the place of the x.
        if (!to.empty() && !IsSizeText(to)) OptionError(t, 4 + from.size());
        if (!from.empty()) r.filter.sizeMin = ParseSizeBound(from);
        if (!to.empty()) r.filter.sizeMax = ParseSizeBound(to);
      }
      break;
    case 't':
      // A plain "-t" is read as "-t+". The token grows here, so the loop must use t.size(); len
      // still has the old length.
      if (t.size() < 3) t += '+';
      for (std::size_t k = 3; k <= t.size(); ++k) {
        char c = t[k - 1];
        if (c == '+') r.treeList = true;
        else if (c == '-') r.treeList = false;
        else if (c == 'f') r.treeList = r.showPaths = true;
        else if (c == 'p') {
          r.showPaths = false;
          r.treeList = true;
        } else if (c == 'd') {
          // The rest of the token is the depth, as in "-td2"; the break leaves the loop, so its
          // digits are not taken for sub-letters.
          r.treeList = r.showPaths = true;
          r.treeDepth = static_cast<u16>(ParseNumber(From(t, 4)));
          break;
        } else {
          OptionError(t, k);
        }
      }
      break;
    case 'u':
      if (len < 3) OptionError(t, 3);
      for (std::size_t k = 3; k <= len; ++k) {
        switch (t[k - 1]) {
          case '+':
          case 'r':
            r.recurse = true;
            r.fullPath = true;
            break;
          case '-': r.recurse = false; break;
          case 'b': r.bellAtEnd = true; break;
          case 'e': r.archiveSpecs.AddLine(Cut(host::GetEnv("ARVSPEC"))); break;
          case 's': r.archiveSpecs.AddLine(kBuiltInExtensions); break;
          case 't': r.showTimer = true; break;
          case 'v': r.verboseSearch = true; break;
          case 'x': r.matchArchiveNames = true; break;
          default: OptionError(t, k);
        }
      }
      break;
    case 'v': {
      std::string columns;
      for (std::size_t k = 3; k <= len; ++k) {
        char c = t[k - 1];
        if (c == 'c') r.viewComments = true;
        else if (std::string_view("noairpdt_sh-+0123456789").find(c) != std::string_view::npos) columns += c;
        else OptionError(t, k);
      }
      // Replaces the earlier columns as a whole, but only when some were given: "-vc" turns on
      // comments and keeps the columns as they were.
      if (!columns.empty()) r.viewColumns = Cut(columns, 63);
      break;
    }
    case 'w':
      if (At(t, 3) == 'l') r.lineWidth = static_cast<u8>(ParseNumber(From(t, 4)));
      else r.wideList = At(t, 3) != '-';
      break;
    case 'z':
      if (At(t, 3) == '+') r.zoneSetting = -24;
      else r.zoneSetting = static_cast<i16>(ParseNumber(From(t, 3)));
      break;
    // A lone "-" ends up here too, since At gives 0 for its missing letter.
    default:
      OptionError(t, 2);
  }
}

}  // namespace arv
