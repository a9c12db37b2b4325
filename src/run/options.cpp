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
// A position past the end gives an empty string, so a switch without its value needs no length
// check: From("-cl", 4) is empty.
std::string From(const std::string& t, std::size_t k) { return k <= t.size() ? t.substr(k - 1) : ""; }

// Without a comma both bounds get the same text, so -s100 sets 100 as lower and upper bound. With
// one, either side may be empty: "100," gives "100" and "", and an empty text leaves its bound as
// it was.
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

// Gives 0 for a letter that is no attribute, and for the 0 that At returns past the end; -i takes
// 0 as an error. The value for p lies above the low byte, so the result must stay 16 bits wide.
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

// The caret lands under the character at position: the text before the token is 21 characters
// long, so position 3 needs 23 spaces. The source name goes after the token to keep that count
// right. Does not return, which is why callers have no break after it.
void OptionError(const std::string& tokenIn, std::size_t position) {
  std::string token = tokenIn;
  const RunSettings& r = Run();
  if (!r.optionSource.empty()) token += " (" + r.optionSource + ")";
  host::Write("Unrecognized option: " + SafeText(token) + "\r\n" + Spaces(position + 20) + "^\r\n");
  ShowUsage();
  host::Exit(255);
}

// The pieces are applied in order with source set, so that OptionError can name where a bad switch
// came from. It is cleared at the end, so errors in command-line switches name no source. A value
// cannot hold a blank, since blanks split the line.
void ApplyOptionString(const std::string& lineIn, const std::string& source) {
  std::string line = lineIn;
  LowerAscii(line);
  if (line.empty()) return;
  RunSettings& r = Run();
  r.optionSource = source;
  for (const std::string& piece : SplitBlanks(line)) ApplyOption(piece);
  r.optionSource.clear();
}

// Expects a lower-case token; its callers lower it first. The character at position 1 is not
// looked at here. Settings change at once, in the order given, so a later switch can override an
// earlier one.
void ApplyOption(const std::string& tokenIn) {
  std::string t = tokenIn;
  Catalog& cat = G().catalog;
  RunSettings& r = Run();
  const std::size_t len = t.size();
  switch (At(t, 2)) {
    case 'a':
      for (std::size_t k = 3; k <= len; ++k) {
        if (t[k - 1] == '+') cat.SetFlags(optAnsi);
        else if (t[k - 1] == '-') cat.ClearFlags(optAnsi);
        else OptionError(t, k);
      }
      break;
    case 'b':
      if (At(t, 3) == '-') cat.ClearFlags(optBare);
      else cat.SetFlags(optBare);
      break;
    case 'c': {
      char v = static_cast<char>(ParseNumber(From(t, 4)));
      switch (At(t, 3)) {
        case 'l': cat.lineChar = v; break;
        case 'm': cat.marginChar = v; break;
        case 'd': r.dateSepOverride = v; break;
        case 't': r.timeSepOverride = v; break;
        default: OptionError(t, 3);
      }
      break;
    }
    case 'd': {
      char c3 = At(t, 3);
      if (c3 == '-') {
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
        // The bounds stay text until SetUpCountryAndDates parses them after the last switch, since
        // a later -cd can still change the separator. A bare -d gives two empty texts, the same as
        // -d-.
        SplitBounds(From(t, 3), r.dateFromText, r.dateToText);
      }
      break;
    }
    case 'f':
      for (std::size_t k = 3; k <= len; ++k) {
        switch (t[k - 1]) {
          case '-':
            // Letters before the sign lose their effect: -fb-c ends with optFmtC alone of these
            // flags.
            cat.ClearFlags(optFmtB | optFmtC | optFmtF | optFmtI | optFmtP | optFmtU);
            r.dateFormatSetting = -1;
            break;
          case 'b': cat.SetFlags(optFmtB); break;
          case 'c': cat.SetFlags(optFmtC); break;
          case 'f': cat.SetFlags(optFmtF); break;
          case 'i': cat.SetFlags(optFmtI); break;
          case 'p': cat.SetFlags(optFmtP); break;
          case 'u': cat.SetFlags(optFmtU); break;
          default: OptionError(t, k);
        }
      }
      break;
    case 'i':
      // The included attributes start afresh with each -i, while attrExclude keeps the bits of
      // earlier ones.
      cat.attrInclude = 0;
      for (std::size_t k = 3; k <= len; ++k) {
        if (t[k - 1] == '^') {
          ++k;
          u16 bit = AttrBit(At(t, k));
          if (!bit) OptionError(t, k);
          cat.attrExclude |= bit;
        } else {
          u16 bit = AttrBit(t[k - 1]);
          if (!bit) OptionError(t, k);
          cat.attrInclude |= bit;
        }
      }
      // With exclusions alone, all bits count as included: -i^h gives attrExclude 0x02 and
      // attrInclude 0xFFFF, while -ihs gives attrInclude 0x06.
      if (cat.attrExclude != 0 && cat.attrInclude == 0) cat.attrInclude = 0xFFFF;
      break;
    case 'l':
      if (At(t, 3) == '+') {
        cat.SetFlags(optLowerAll);
        cat.ClearFlags(optLowerSmart);
        break;
      }
      // The length is checked first, so that -lsx points at the x. A bare -l ends in the error at
      // position 3.
      if (len > 3) OptionError(t, 4);
      if (At(t, 3) == '-') cat.ClearFlags(optLowerAll | optLowerSmart);
      else if (At(t, 3) == 's') cat.SetFlags(optLowerSmart);
      else OptionError(t, 3);
      break;
    case 'm':
      for (std::size_t k = 3; k <= len; ++k) {
        switch (t[k - 1]) {
          case '-':
          case 'd':
            // Undoes what the other -m letters set, so -mqj-n ends with optNoNotes alone.
            cat.ClearFlags(optModeX | optModeT | optNoNotes | optModeS2 | optModeS | optQuiet);
            r.listArchives = true;
            r.jsonLines = false;
            r.listTarInside = false;
            break;
          case 'j': r.jsonLines = true; break;
          case 'i': r.listArchives = false; break;
          case 'n': cat.SetFlags(optNoNotes); break;
          case 'q': cat.SetFlags(optQuiet); break;
          case 's': cat.SetFlags(optModeS | optModeS2); break;
          case 't': cat.SetFlags(optModeT); break;
          case 'x': cat.SetFlags(optModeX); break;
          case 'z': r.listTarInside = true; break;
          default: OptionError(t, k);
        }
      }
      break;
    case 'o': {
      // Cleared first, so that -on after -o-n drops the reversal. A bare -o stores key 0.
      cat.ClearFlags(optOrderReverse);
      std::size_t kp = 3;
      char key = At(t, 3);
      if (key == '-') {
        cat.SetFlags(optOrderReverse);
        kp = 4;
        key = At(t, 4);
      }
      if (key != 0 && std::string_view("nodearp").find(key) == std::string_view::npos) OptionError(t, kp);
      cat.orderKey = key;
      break;
    }
    case 'p': {
      std::string file = From(t, 4);
      switch (At(t, 3)) {
        case 'a': ReadPickList(G().archiveSpecs, file); break;
        case 'p': ReadPickList(cat.dataFiles, file); break;
        case 'v': ReadPickList(G().unlistableSpecs, file); break;
        // The file's switches take effect here, before the arguments that follow; ReadOptionFile
        // comes back through ApplyOption for them.
        case 'o': ReadOptionFile(file); break;
        default: OptionError(t, 3);
      }
      break;
    }
    case 'r':
      for (std::size_t k = 3; k <= len; ++k) {
        char c = t[k - 1];
        if (c == '+') cat.SetFlags(optReturnCode);
        else if (c == '-') cat.ClearFlags(optReturnCode);
        else if (c == 'a' || c == 'c' || c == 'i') {
          // Choosing a mode also turns the return code on; a later - turns it off but keeps the
          // mode.
          cat.SetFlags(optReturnCode);
          r.returnMode = c;
        } else {
          OptionError(t, k);
        }
      }
      break;
    case 's':
      if (At(t, 3) == 'r') {
        cat.ratioFormat = static_cast<u8>(ParseNumber(From(t, 4)));
      } else if (At(t, 3) == '-') {
        cat.sizeMin = 0;
        cat.sizeMax = kNoSizeBound;
      } else {
        SplitBounds(From(t, 3), r.sizeFromText, r.sizeToText);
        if (!r.sizeFromText.empty()) cat.sizeMin = ParseSizeBound(r.sizeFromText);
        if (!r.sizeToText.empty()) cat.sizeMax = ParseSizeBound(r.sizeToText);
      }
      break;
    case 't':
      // A bare -t becomes -t+. The loop below must therefore use t.size(), as len still holds the
      // old length 2 and would skip the added sign.
      if (t.size() < 3) t += '+';
      for (std::size_t k = 3; k <= t.size(); ++k) {
        char c = t[k - 1];
        if (c == '+') cat.SetFlags(optTree);
        else if (c == '-') cat.ClearFlags(optTree);
        else if (c == 'f') cat.SetFlags(optTree | optFmtP);
        else if (c == 'p') {
          cat.ClearFlags(optFmtP);
          cat.SetFlags(optTree);
        } else if (c == 'd') {
          cat.SetFlags(optTree | optFmtP);
          // In -td3 the text from position 4 is the depth, 3. The loop ends here, since the digits
          // would otherwise be refused as unknown letters.
          cat.treeDepth = static_cast<u16>(ParseNumber(From(t, 4)));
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
            cat.SetFlags(optFmtF);
            break;
          case '-': r.recurse = false; break;
          case 'b': r.bellAtEnd = true; break;
          case 'e': G().archiveSpecs.AddLine(Cut(host::GetEnv("ARVSPEC"))); break;
          case 's': G().archiveSpecs.AddLine(kBuiltInExtensions); break;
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
        if (c == 'c') cat.SetFlags(optViewComments);
        else if (std::string_view("noairpdt_sh-+0123456789").find(c) != std::string_view::npos) columns += c;
        else OptionError(t, k);
      }
      // The letter c turns on comments and is no column, so -vc alone keeps the columns already
      // set.
      if (!columns.empty()) cat.viewColumns = Cut(columns, 63);
      break;
    }
    case 'w':
      if (At(t, 3) == 'l') cat.lineWidth = static_cast<u8>(ParseNumber(From(t, 4)));
      else if (At(t, 3) == '-') cat.ClearFlags(optWide);
      else cat.SetFlags(optWide);
      break;
    case 'z':
      // -z+ stores a fixed -24; otherwise the text from position 3 is parsed with its sign, as -5
      // in -z-5.
      if (At(t, 3) == '+') r.zoneSetting = -24;
      else r.zoneSetting = static_cast<i16>(ParseNumber(From(t, 3)));
      break;
    default:
      OptionError(t, 2);
  }
}

}  // namespace arv
