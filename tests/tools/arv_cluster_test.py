#!/usr/bin/python3
"""tools/arv-cluster on a local Dask cluster of three worker processes.

   arv_cluster_test.py ARV SOURCE_DIR

Over samples/ and a generated tree of a few hundred archives, with one
worker killed while it runs a shard and one shard's first run cut short:
every file must be in the database exactly once, and the database must hold
what one arv run over the same paths lists. Exits 77 (skipped) where
/usr/bin/python3 has no distributed.
"""

import importlib.machinery
import importlib.util
import io
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import warnings
import zipfile

# The tornado of Debian's Dask warns on every loop it starts.
warnings.filterwarnings("ignore", category=DeprecationWarning)
try:
    import distributed
except ImportError:
    print("skipped: this python3 has no distributed (Debian's python3-distributed)")
    sys.exit(77)

ARV = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else "build/arv"
SOURCE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else "."
TOOL = os.path.join(SOURCE, "tools", "arv-cluster")
SAMPLES = os.path.join(SOURCE, "samples")


def load_tool():
    loader = importlib.machinery.SourceFileLoader("arv_cluster", TOOL)
    spec = importlib.util.spec_from_loader("arv_cluster", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def make_zip(path, members):
    with zipfile.ZipFile(path, "w") as z:
        for n in range(members):
            z.writestr(f"DIR/FILE{n}.TXT", b"x" * (n + 1))


def make_tar(path, members, mode):
    with tarfile.open(path, mode) as t:
        for n in range(members):
            data = b"y" * (n + 3)
            info = tarfile.TarInfo(f"part{n}.dat")
            info.size = len(data)
            info.mtime = 1700000000
            t.addfile(info, io.BytesIO(data))


def make_tree(root):
    """A tree of archives; returns how many files arv's search sees in it."""
    seen = 0

    def archive(directory, n):
        nonlocal seen
        os.makedirs(directory, exist_ok=True)
        kind = n % 3
        if kind == 0:
            make_zip(os.path.join(directory, f"A{n}.ZIP"), 1 + n % 4)
        elif kind == 1:
            make_tar(os.path.join(directory, f"b{n}.tar"), 1 + n % 3, "w")
        else:
            make_tar(os.path.join(directory, f"c{n}.tgz"), 2, "w:gz")
        seen += 1

    n = 0
    # Uneven top-level directories: one holds most of the tree, nested.
    for sub in range(6):
        for k in range(30):
            archive(os.path.join(root, "big", f"part{sub}", f"deep{k % 2}"), n)
            n += 1
    for name, count in (("small", 12), ("tiny", 2), ("flaky", 5), ("mid", 40)):
        for k in range(count):
            archive(os.path.join(root, name, "x" if k % 2 else ""), n)
            n += 1
    for k in range(20):
        archive(root, n)
        n += 1
    # A name that is no UTF-8, and a file that is no archive.
    make_zip(os.fsdecode(os.path.join(os.fsencode(root), b"caf\xe9.zip")), 2)
    with open(os.path.join(root, "notes.txt"), "w") as f:
        f.write("plain text\n")
    seen += 2
    # Hidden files are examined; what arv's own search leaves out, and so
    # must the shards, is a hidden directory and a linked one (which would
    # list "small" twice).
    make_zip(os.path.join(root, ".hidden.zip"), 1)
    make_zip(os.path.join(root, "mid", ".cache.zip"), 1)
    seen += 2
    os.makedirs(os.path.join(root, ".trash"))
    make_zip(os.path.join(root, ".trash", "OLD.ZIP"), 1)
    os.symlink("small", os.path.join(root, "again"))
    # Directories with nothing arv examines (no file, a link to a directory,
    # a FIFO), which one arv run over the tree does not report.
    os.makedirs(os.path.join(root, "empty", "inner"))
    os.makedirs(os.path.join(root, "links"))
    os.symlink("../small", os.path.join(root, "links", "small"))
    os.mkfifo(os.path.join(root, "links", "pipe"))
    return seen


def one_run(path, recurse):
    args = [ARV, path.rstrip("/") + "/", "-mj", "-mz"] + (["-ur"] if recurse else [])
    out = subprocess.run(args, stdout=subprocess.PIPE, check=True).stdout
    return [json.loads(line) for line in out.splitlines() if b'"type":"summary"' not in line]


class ArvCluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        tmp = cls.tmp.name
        cls.tree = os.path.join(tmp, "tree")
        cls.visible = make_tree(cls.tree)
        # arv, slowed so that a shard is still running when its worker is
        # killed, and cut short (no summary line) the first time it lists
        # the flaky directory.
        cls.marker = os.path.join(tmp, "flaky-was-cut")
        cls.wrapper = os.path.join(tmp, "slow-arv")
        with open(cls.wrapper, "w") as f:
            f.write(f"""#!/bin/sh
case "$1" in
  */flaky/*) if mkdir '{cls.marker}' 2>/dev/null; then '{ARV}' "$@" | head -n 3; exit 0; fi ;;
esac
sleep 0.25
exec '{ARV}' "$@"
""")
        os.chmod(cls.wrapper, 0o755)
        paths = os.path.join(tmp, "paths.txt")
        with open(paths, "w") as f:
            f.write(cls.tree + "\n")
        cls.db = os.path.join(tmp, "out.db")
        cls.jsonl = os.path.join(tmp, "out.jsonl")

        cluster = distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                           host="127.0.0.1", dashboard_address=None, silence_logs=50)
        client = distributed.Client(cluster)
        try:
            tool = subprocess.Popen(
                ["/usr/bin/python3", TOOL, "--scheduler", cluster.scheduler_address, "--arv", cls.wrapper,
                 "--shards", "12", "--db", cls.db, "--jsonl", cls.jsonl, "--paths-from", paths, SAMPLES,
                 "--", "-mz"],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            cls.killed = None
            deadline = time.monotonic() + 50
            while tool.poll() is None and time.monotonic() < deadline:
                if cls.killed is None:
                    busy = [w for w, keys in client.processing().items()
                            if any(str(k).startswith("arv-shard") for k in keys)]
                    if busy:
                        pid = client.run(os.getpid, workers=[busy[0]])[busy[0]]
                        os.kill(pid, signal.SIGKILL)
                        cls.killed = pid
                time.sleep(0.02)
            if tool.poll() is None:
                tool.kill()
            out, err = tool.communicate()
            cls.status, cls.err = tool.returncode, err.decode(errors="replace")
        finally:
            client.close()
            cluster.close()
        cls.con = sqlite3.connect(cls.db) if os.path.exists(cls.db) else None
        cls.want = one_run(SAMPLES, False) + one_run(cls.tree, True)

    @classmethod
    def tearDownClass(cls):
        if cls.con is not None:
            cls.con.close()
        cls.tmp.cleanup()

    def test_the_run_met_a_dead_worker_and_a_cut_shard_and_still_ended_well(self):
        self.assertIsNotNone(self.killed, "no worker was seen running a shard")
        self.assertTrue(os.path.isdir(self.marker), "the flaky directory was never listed")
        self.assertEqual(self.status, 0, self.err)

    def test_every_file_is_in_the_database_exactly_once(self):
        rows = self.con.execute("SELECT path FROM files").fetchall()
        paths = [r[0] for r in rows]
        want = [o["path"] for o in self.want if o["type"] == "file"]
        self.assertEqual(len(want), len(os.listdir(SAMPLES)) + self.visible)
        self.assertEqual(sorted(paths), sorted(want))
        self.assertFalse(any("/.trash/" in p or "/again/" in p for p in paths))
        self.assertIn(os.path.join(self.tree, ".hidden.zip"), paths)

    def test_the_database_holds_what_one_run_lists(self):
        members = self.con.execute(
            "SELECT archive, path, size, packed, ratio, date, crc, attributes, attributeLetters, host, encrypted "
            "FROM members").fetchall()
        want = [(o["archive"], o["path"], o["size"], o["packed"], o["ratio"], o["date"], o["crc"], o["attributes"],
                 o["attributeLetters"], o["host"], int(o["encrypted"])) for o in self.want if o["type"] == "member"]
        self.assertEqual(sorted(members, key=repr), sorted(want, key=repr))
        files = self.con.execute(
            "SELECT path, format, formatId, resultCode, damaged, damageReason, notes FROM files").fetchall()
        want = [(o["path"], o["format"], o["formatId"], o["resultCode"], int(o["damaged"]),
                 (o["damage"] or {}).get("reason"), json.dumps(o["notes"])) for o in self.want if o["type"] == "file"]
        self.assertEqual(sorted(files, key=repr), sorted(want, key=repr))
        # One arv run over the tree reports no error for its empty directory;
        # neither may the shards.
        self.assertEqual(self.con.execute("SELECT type, path FROM messages").fetchall(), [])

    def test_the_json_lines_hold_each_file_once_and_one_summary(self):
        with open(self.jsonl, "rb") as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual(lines[-1]["type"], "summary")
        self.assertEqual(sum(1 for o in lines if o["type"] == "summary"), 1)
        got = sorted(json.dumps(o, sort_keys=True) for o in lines[:-1])
        self.assertEqual(got, sorted(json.dumps(o, sort_keys=True) for o in self.want))
        self.assertEqual(lines[-1]["examined"], sum(1 for o in self.want if o["type"] == "file"))


class Parts(unittest.TestCase):
    """The plan and the output alone, without a cluster."""

    def test_a_heavy_top_level_directory_is_split_and_the_shards_balanced(self):
        tool = load_tool()
        with tempfile.TemporaryDirectory() as tmp:
            root = os.path.join(tmp, "c")
            for sub in range(8):
                os.makedirs(os.path.join(root, "heavy", f"s{sub}"))
                for k in range(25):
                    open(os.path.join(root, "heavy", f"s{sub}", f"f{k}"), "w").close()
            for name in ("a", "b", "c"):
                os.makedirs(os.path.join(root, name))
                for k in range(10):
                    open(os.path.join(root, name, f"f{k}"), "w").close()
            for k in range(5):
                open(os.path.join(root, f"top{k}"), "w").close()
            for shards in (1, 4, 6):
                plan = tool.plan([os.fsencode(root)], shards)
                self.assertEqual(len(plan), shards)
                weights = [sum(self.files_below(arg, sw) + 1 for arg, sw in s) for s in plan]
                self.assertEqual(sum(weights) - sum(len(s) for s in plan), 8 * 25 + 3 * 10 + 5)
                self.assertLessEqual(max(weights), 1.25 * sum(weights) / shards + 2, (shards, weights))
                runs = [arg for s in plan for arg, _ in s]
                self.assertEqual(len(runs), len(set(runs)))
            # Paths given twice, or inside another one given, are listed once.
            again = tool.plan([os.fsencode(os.path.join(root, "a")), os.fsencode(root),
                               os.fsencode(root + "/"), os.fsencode(os.path.join(root, "heavy", "s1"))], 1)
            self.assertEqual(sum(self.files_below(a, s) for a, s in again[0]), 8 * 25 + 3 * 10 + 5)

    def test_a_file_listed_twice_is_kept_once_with_its_members(self):
        tool = load_tool()
        file = b'{"type":"file","path":"/c/A.ZIP","format":"Zip v2.0","formatId":3,"resultCode":50,' \
               b'"selfExtracting":false,"damaged":false,"damage":null,"notes":["passworded"]}'
        other = file.replace(b"A.ZIP", b"B.ZIP")
        member = b'{"type":"member","archive":"/c/A.ZIP","path":"X","size":1,"packed":1,"ratio":1.000,' \
                 b'"date":null,"crc":null,"attributes":32,"attributeLetters":"a-----","host":"DOS","encrypted":true}'
        summary = b'{"type":"summary","examined":2,"found":2,"matched":1,"resultCode":50}'
        run = b"\n".join([file, member, other, file, member, summary]) + b"\n"
        with tempfile.TemporaryDirectory() as tmp:
            db, jsonl = os.path.join(tmp, "o.db"), os.path.join(tmp, "o.jsonl")
            sink = tool.Sink(db, jsonl)
            sink.add_shard([(b"/c/", run, b"")])
            # Once more in a later shard: still once.
            sink.add_shard([(b"/d/", b"\n".join([file, member, summary]) + b"\n", b"")])
            sink.close()
            con = sqlite3.connect(db)
            self.assertEqual(con.execute("SELECT path, notes FROM files ORDER BY path").fetchall(),
                             [("/c/A.ZIP", '["passworded"]'), ("/c/B.ZIP", '["passworded"]')])
            self.assertEqual(con.execute("SELECT archive, path, encrypted, date FROM members").fetchall(),
                             [("/c/A.ZIP", "X", 1, None)])
            con.close()
            with open(jsonl, "rb") as f:
                lines = f.read().splitlines()
            self.assertEqual(lines[:-1], [file, member, other])
            self.assertEqual(json.loads(lines[-1]), {"type": "summary", "examined": 4, "found": 4, "matched": 2})

    def test_archives_inside_archives_are_keyed_by_their_chain(self):
        # arv -mr: the same member path in two disk files is two archives.
        tool = load_tool()
        records = []
        for disk in (b"/cd/ONE.ISO", b"/cd/TWO.ISO"):
            records.append(b'{"type":"file","container":["' + disk + b'"],"path":"GAMES/DOOM.ZIP","format":"Zip",'
                           b'"formatId":3,"resultCode":50,"selfExtracting":false,"damaged":false,"damage":null,'
                           b'"notes":[]}')
            records.append(b'{"type":"member","container":["' + disk + b'"],"archive":"GAMES/DOOM.ZIP",'
                           b'"path":"DOOM.WAD","size":4,"packed":4,"ratio":1.000,"date":null,"crc":null,'
                           b'"attributes":32,"attributeLetters":"a-----","host":null,"encrypted":false,'
                           b'"comment":"the game"}')
        records.append(b'{"type":"summary","examined":2,"found":2,"matched":2,"resultCode":50}')
        with tempfile.TemporaryDirectory() as tmp:
            db = os.path.join(tmp, "o.db")
            sink = tool.Sink(db, None)
            sink.add_shard([(b"/cd/", b"\n".join(records) + b"\n", b"")])
            sink.close()
            con = sqlite3.connect(db)
            self.assertEqual(con.execute("SELECT path FROM files ORDER BY path").fetchall(),
                             [("/cd/ONE.ISO/GAMES/DOOM.ZIP",), ("/cd/TWO.ISO/GAMES/DOOM.ZIP",)])
            self.assertEqual(con.execute("SELECT archive, path, comment FROM members ORDER BY archive").fetchall(),
                             [("/cd/ONE.ISO/GAMES/DOOM.ZIP", "DOOM.WAD", "the game"),
                              ("/cd/TWO.ISO/GAMES/DOOM.ZIP", "DOOM.WAD", "the game")])
            con.close()

    @staticmethod
    def files_below(argument, switches):
        path = os.fsdecode(argument)
        if b"-ur" in switches:
            return sum(len(files) for _, _, files in os.walk(path))
        return sum(1 for e in os.scandir(path) if not e.is_dir())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
