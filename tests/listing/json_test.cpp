// JSON lines (-mj): every fixture's output parses with Python's json module
// and has the documented shape; the lines load into SQLite and query with
// json_extract.
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Member;
using arvtest::RunArv;

const char* kPython = "/usr/bin/python3";

// A Python program that checks every line of standard input against the
// schema and prints "ok" and the counts of each object type.
const char* kSchemaCheck = R"PY(
import json, sys
want = {
    "file": {"path": str, "format": (str, type(None)), "formatId": int, "resultCode": int,
             "selfExtracting": bool, "damaged": bool, "notes": list},
    "member": {"archive": str, "path": str, "size": (int, type(None)), "packed": (int, type(None)),
               "ratio": (float, type(None)), "date": (str, type(None)), "crc": (str, type(None)),
               "attributes": (int, type(None)), "attributeLetters": (str, type(None)),
               "unix_mode": (str, type(None)), "link": bool, "host": (str, type(None)), "encrypted": bool},
    "summary": {"examined": int, "found": int, "matched": int, "resultCode": int},
    "error": {"path": str, "message": str},
    "unlistable": {"path": str, "message": str},
}
counts = {}
raw = sys.stdin.buffer.read()
assert b"\r" not in raw, "CR in the output"
lines = raw.decode("utf-8").split("\n")
assert lines[-1] == "", "no final LF"
for line in lines[:-1]:
    o = json.loads(line)
    t = o["type"]
    for key, types in want[t].items():
        assert key in o, (t, key, line)
        assert isinstance(o[key], types), (t, key, line)
    if t == "member" and o["crc"] is not None:
        assert len(o["crc"]) in (4, 8), line
        int(o["crc"], 16)
    if t == "member" and o["date"] is not None:
        assert len(o["date"]) == 19 and o["date"][10] == "T", line
    if t == "member" and "comment" in o:
        assert isinstance(o["comment"], str) and o["comment"], line
    if t == "member" and o["unix_mode"] is not None:
        assert len(o["unix_mode"]) == 10 and o["attributes"] > 0, line
        assert o["link"] == (o["unix_mode"][0] == "l"), line
    counts[t] = counts.get(t, 0) + 1
assert json.loads(lines[-2])["type"] == "summary"
print("ok", counts.get("file", 0), counts.get("member", 0))
)PY";

TEST(JsonLines, EveryFixtureParsesWithTheDocumentedShape) {
  if (arvtest::kWindowsHost || access(kPython, X_OK) != 0) GTEST_SKIP() << "no python3 here (POSIX hosts only)";
  arvtest::RunResult r = RunArv({arvtest::FixturePath(""), "-ur", "-mj", "-vc"});
  EXPECT_EQ(r.code, 0);
  arvtest::RunResult check = arvtest::RunBinary(kPython, {"-c", kSchemaCheck}, {}, "", r.out);
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out.rfind("ok ", 0), 0u) << check.out << check.err;
}

TEST(JsonLines, NamesAndFieldsOfOneArchive) {
  arvtest::TempDir d;
  Member a{"DOCS/R\x90SUM\x90.TXT", 1000, 250, 0x1A2B3C4D, arvtest::DosTime(1995, 3, 7, 13, 5, 8)};
  a.external = 0x21;
  Member b{"caf\xC3\xA9\x01.txt", 0, 0, 0, 0};
  b.flags = 0x800 | 1;  // UTF-8, encrypted
  d.Write("A.ZIP", arvtest::MakeZip({a, b}));
  arvtest::RunResult r = RunArv({d.Slash() + "a.zip", "-mj"});
  // The host's own path: with "\\" (escaped in JSON) on Windows.
  std::string host = d.Slash() + "A.ZIP";
  if (arvtest::kWindowsHost) {
    host.clear();
    for (char c : (d.path() / "A.ZIP").string()) host += c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  EXPECT_NE(r.out.find("{\"type\":\"file\",\"path\":\"" + host +
                       "\",\"format\":\"Zip v2.0\",\"formatId\":3,\"resultCode\":50,\"selfExtracting\":false,"
                       "\"damaged\":false,\"damage\":null,\"notes\":[\"passworded\"]}\n"),
            std::string::npos)
      << r.out;
  // A code-page name through the code page, a UTF-8 one as it is; control
  // characters escaped.
  EXPECT_NE(r.out.find("\"path\":\"DOCS/R\xC3\x89SUM\xC3\x89.TXT\",\"size\":1000,\"packed\":250,\"ratio\":0.250,"
                       "\"date\":\"1995-03-07T13:05:08\",\"crc\":\"1a2b3c4d\",\"attributes\":33,"
                       "\"attributeLetters\":\"a----r\",\"unix_mode\":null,\"link\":false,\"host\":\"DOS\","
                       "\"encrypted\":false}\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"path\":\"caf\xC3\xA9\\u0001.txt\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"encrypted\":true}"), std::string::npos);
  EXPECT_NE(r.out.find("{\"type\":\"summary\",\"examined\":1,\"found\":1,\"matched\":2,\"resultCode\":50}\n"),
            std::string::npos);
  // The filters and -ms apply as they do to the listing.
  arvtest::RunResult f = RunArv({d.Slash() + "a.zip", "*.TXT", "-mj"});
  EXPECT_NE(f.out.find("R\xC3\x89SUM"), std::string::npos);
  EXPECT_EQ(RunArv({d.Slash() + "a.zip", "*.NONE", "-mj", "-ms"}).out.find("\"type\":\"file\""), std::string::npos);
}

// Machine output gives names as stored (blanks kept, where the listing
// shows "_"), the whole Unix mode with its ls form, links marked, and host
// paths in every record.
TEST(JsonLines, NamesModesAndPathsAsStored) {
  arvtest::TempDir d;
  Member spaced{"src/file with spaces.txt", 5, 5, 0, 0};
  spaced.host = 3;
  spaced.external = 0100644u << 16;
  Member link{"src/link", 6, 6, 0, 0};
  link.host = 3;
  link.external = 0120777u << 16;
  d.Write("U.ZIP", arvtest::MakeZip({spaced, link}));
  const std::string out = RunArv({d.Slash() + "U.ZIP", "-mj"}).out;
  EXPECT_NE(out.find("\"path\":\"src/file with spaces.txt\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"attributes\":33188,\"attributeLetters\":\"------\",\"unix_mode\":\"-rw-r--r--\",\"link\":false"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\"unix_mode\":\"lrwxrwxrwx\",\"link\":true"), std::string::npos) << out;
  // The text listing keeps its DOS form.
  EXPECT_NE(RunArv({d.Slash() + "U.ZIP"}).out.find("file_with_spaces.txt"), std::string::npos);
  // An error names the host path, as the file records do.
  const std::string missing = RunArv({d.Slash() + "none.zip", "-mj"}).out;
  std::string hostPath = (d.path() / "none.zip").make_preferred().string();
  for (std::size_t i = hostPath.find('\\'); i != std::string::npos; i = hostPath.find('\\', i + 2))
    hostPath.insert(i, 1, '\\');  // as a JSON string holds it
  EXPECT_NE(missing.find("\"type\":\"error\",\"path\":\"" + hostPath + "\""), std::string::npos) << missing;
}

// A stored date that is no date is null in JSON; the text listing shows
// the fields as stored.
TEST(JsonLines, DatesThatAreNoDateAreNull) {
  auto dos = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s2) {
    return static_cast<std::uint32_t>((y - 1980) << 25 | mo << 21 | d << 16 | h << 11 | mi << 5 | s2);
  };
  struct Case {
    std::uint32_t time;
    const char* json;
  } cases[] = {
      {0, "null"},                                             // 1980-00-00
      {dos(2003, 0, 0, 15, 61, 9), "null"},                    // month 0, minute 61
      {dos(2001, 2, 29, 0, 0, 0), "null"},                     // no 29th of February
      {dos(2001, 4, 31, 0, 0, 0), "null"},                     // no 31st of April
      {dos(2001, 1, 1, 24, 0, 0), "null"},                     // hour 24
      {dos(2001, 1, 1, 0, 0, 30), "null"},                     // second 60
      {dos(2000, 2, 29, 23, 59, 29), "\"2000-02-29T23:59:58\""},  // a leap day
      {dos(2107, 12, 31, 0, 0, 0), "\"2107-12-31T00:00:00\""},
  };
  std::vector<Member> members;
  for (const Case& c : cases) members.push_back(Member{"F" + std::to_string(members.size()) + ".TXT", 1, 1, 0, c.time});
  arvtest::TempDir d;
  d.Write("D.ZIP", arvtest::MakeZip(members));
  const std::string out = RunArv({d.Slash() + "D.ZIP", "-mj"}).out;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string at = "\"path\":\"F" + std::to_string(i) + ".TXT\"";
    const std::size_t p = out.find(at);
    ASSERT_NE(p, std::string::npos) << at;
    EXPECT_NE(out.find(std::string("\"date\":") + cases[i].json + ",", p), std::string::npos) << out.substr(p, 200);
  }
  EXPECT_NE(RunArv({d.Slash() + "D.ZIP"}).out.find("00-00-1980 12:00:00a  F0.TXT"), std::string::npos);
}

// A damaged archive's object says why and where reading stopped: here the
// file ends 10 bytes into the second member's local header.
TEST(JsonLines, DamageHasAReasonAndAnOffset) {
  arvtest::TempDir d;
  const std::string one = arvtest::MakeZip({Member{"A.TXT", 5, 5, 0, 0}});
  const std::string two = arvtest::MakeZip({Member{"A.TXT", 5, 5, 0, 0}, Member{"B.TXT", 5, 5, 0, 0}});
  const std::size_t second = one.find("PK\x01\x02");  // where the first member's data ends
  d.Write("CUT.ZIP", two.substr(0, second + 10));
  arvtest::RunResult r = RunArv({d.Slash() + "cut.zip", "-mj"});
  EXPECT_NE(r.out.find("\"damaged\":true,\"damage\":{\"reason\":\"file ends inside a header\",\"offset\":" +
                       std::to_string(second) + "}"),
            std::string::npos)
      << r.out;
  // The text listing keeps its one note.
  arvtest::RunResult t = RunArv({d.Slash() + "cut.zip"});
  EXPECT_NE(t.out.find("This file is either damaged"), std::string::npos);
  EXPECT_EQ(t.out.find("ends inside"), std::string::npos);
}

// The README's example of a collection too large for one run: shards listed
// in parallel, their JSON lines loaded into SQLite and queried.
TEST(JsonLines, LoadIntoSqliteAndQuery) {
  if (arvtest::kWindowsHost || access(kPython, X_OK) != 0) GTEST_SKIP() << "no python3 here (POSIX hosts only)";
  arvtest::TempDir d;
  d.Write("one/A.ZIP", arvtest::MakeZip({Member{"README.TXT", 10, 10, 1, 0}, Member{"GAME.EXE", 900, 400, 2, 0}}));
  d.Write("two/B.ZIP", arvtest::MakeZip({Member{"README.TXT", 12, 12, 3, 0}}));
  std::string lines;
  for (const char* shard : {"one/", "two/"}) lines += RunArv({d.Slash() + shard, "-ur", "-mj"}).out;
  const char* query = R"PY(
import sqlite3, sys
db = sqlite3.connect(":memory:")
db.execute("create table arv(line text)")
db.executemany("insert into arv values (?)", ((l,) for l in sys.stdin.read().splitlines()))
rows = db.execute("""select json_extract(line, '$.path'), count(*) from arv
                     where json_extract(line, '$.type') = 'member' group by 1 order by 1""").fetchall()
print(rows)
)PY";
  arvtest::RunResult q = arvtest::RunBinary(kPython, {"-c", query}, {}, "", lines);
  EXPECT_EQ(q.out, "[('GAME.EXE', 1), ('README.TXT', 2)]\n") << q.err;
}

}  // namespace
