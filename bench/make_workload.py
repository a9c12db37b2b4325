#!/usr/bin/env python3
"""Builds the benchmark workloads under DIR, the same bytes on every run:

  DIR/tree     12,000 files in about 270 directories, depth 1 to 4: 5,000 ZIP
               archives (3 to 10 members, a quarter stored), 500 each of GNU
               Zip, tar, ARJ and LHA archives (ARJ and LHA made by Debian's
               arj and lha where they are installed, else left out), and the
               rest plain files, text and random data, 0.2 to 16 KB
  DIR/big      BIG.ZIP and BIG.TAR with 2,000 members each, BIG2048.ZIP with
               2,048 (the catalog's limit), and many/ with 10,000 small files
               in one directory
  DIR/coldish  a copy of tree, for runs with its pages dropped from the cache

All names are upper-case 8.3 names. Usage: make_workload.py DIR
"""
import gzip, io, os, random, shutil, subprocess, sys, tarfile, zipfile

MTIME = 946728000  # 2000-01-01 12:00:00 UTC, an even second
WORDS = ("archive member header directory listing offset record block signature volume comment packed "
         "stored method entry table index central local extra field length count total ratio date time "
         "path name file data check value small large first last next").split()


def text(rng, n):
    out, size = [], 0
    while size < n:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 12))) + "\n"
        out.append(line)
        size += len(line)
    return "".join(out)[:n].encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (MTIME, MTIME))


def zip_bytes(rng, members, stored):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in members:
            info = zipfile.ZipInfo(name, (2000, 1, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_STORED if stored or rng.random() < 0.2 else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buf.getvalue()


def tar_bytes(members):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=tarfile.USTAR_FORMAT) as t:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(data), MTIME, 0o644
            t.addfile(info, io.BytesIO(data))
    return buf.getvalue()


def main():
    root = os.path.abspath(sys.argv[1])
    rng = random.Random(20261221)
    for w in ("tree", "big", "coldish"):
        shutil.rmtree(os.path.join(root, w), ignore_errors=True)
    pool = [("M%04d.TXT" % i, text(rng, rng.randint(80, 1500))) for i in range(1200)]
    pool += [("SUB/B%04d.DAT" % i, rng.randbytes(rng.randint(200, 3000))) for i in range(300)]
    # Directories: 6 at the top, 4 levels, most files at levels 3 and 4.
    dirs = []
    for a in range(6):
        for b in range(4):
            for c in range(4):
                for d in range(3):
                    dirs.append("A%d/B%d/C%d/D%d" % (a, b, c, d))
                dirs.append("A%d/B%d/C%d" % (a, b, c))
    tree = os.path.join(root, "tree")
    staging = os.path.join(root, ".stage")
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)
    counts = {}
    n = 0

    def place(ext):
        nonlocal n
        n += 1
        d = dirs[rng.randrange(len(dirs))] if rng.random() < 0.9 else "A%d" % rng.randrange(6)
        counts[ext] = counts.get(ext, 0) + 1
        return os.path.join(tree, d, "F%05d.%s" % (n, ext))

    for _ in range(5000):
        members = rng.sample(pool, rng.randint(3, 10))
        write(place("ZIP"), zip_bytes(rng, members, rng.random() < 0.25))
    for _ in range(500):
        name, data = rng.choice(pool[:1200])
        write(place("GZ"), gzip.compress(data, mtime=MTIME))
    for _ in range(500):
        write(place("TAR"), tar_bytes(rng.sample(pool, rng.randint(3, 10))))
    for tool, ext, cmd in (("arj", "ARJ", ["arj", "a", "-y", "-i"]), ("lha", "LZH", ["lha", "aq"])):
        if not shutil.which(tool):
            print("no %s here: its archives are left out" % tool)
            continue
        for i in range(500):
            work = os.path.join(staging, "%s%d" % (ext, i))
            os.makedirs(work)
            names = []
            for name, data in rng.sample(pool[:1200], rng.randint(3, 10)):
                write(os.path.join(work, name), data)
                names.append(name)
            target = place(ext)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            subprocess.run(cmd + [target] + names, cwd=work, check=True, stdout=subprocess.DEVNULL,
                           env=dict(os.environ, TZ="UTC"))
            os.utime(target, (MTIME, MTIME))
    while n < 12000:
        if rng.random() < 0.6:
            write(place("TXT"), text(rng, rng.randint(200, 16000)))
        else:
            write(place(rng.choice(("BIN", "DAT"))), rng.randbytes(rng.randint(200, 16000)))

    big = os.path.join(root, "big")
    members = [("DIR%d/FILE%04d.TXT" % (i % 10, i), text(rng, rng.randint(100, 2000))) for i in range(2048)]
    write(os.path.join(big, "BIG.ZIP"), zip_bytes(rng, members[:2000], False))
    write(os.path.join(big, "BIG.TAR"), tar_bytes(members[:2000]))
    write(os.path.join(big, "BIG2048.ZIP"), zip_bytes(rng, members, False))
    for i in range(10000):
        write(os.path.join(big, "many", "N%05d.TXT" % i), text(rng, rng.randint(50, 400)))

    shutil.copytree(tree, os.path.join(root, "coldish"))
    shutil.rmtree(staging, ignore_errors=True)
    for ext in sorted(counts):
        print("tree *.%-4s %6d" % (ext, counts[ext]))


if __name__ == "__main__":
    main()
