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
  DIR/nested   the first 2,000 ZIPs of tree in zips/, and ZIPS.ISO, an
               ISO 9660 image of them (genisoimage), for -mr
  DIR/large    ZIPs of 250,000, 500,000 and 1,000,000 empty stored members,
               tars of 100,000 and 200,000 empty members, and an ISO 9660
               image of 100,000 files where genisoimage is installed (built
               once: a second run keeps them)

All names are upper-case 8.3 names. Usage: make_workload.py DIR, or
make_workload.py --large DIR for DIR/large alone.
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
    for w in ("tree", "big", "coldish", "nested"):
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
    nested = os.path.join(root, "nested")
    zips = sorted(os.path.join(d, f) for d, _, fs in os.walk(tree) for f in fs if f.endswith(".ZIP"))[:2000]
    for i, z in enumerate(zips):
        write(os.path.join(nested, "zips", "Z%04d.ZIP" % i), open(z, "rb").read())
    if shutil.which("genisoimage"):
        subprocess.run(["genisoimage", "-quiet", "-o", os.path.join(nested, "ZIPS.ISO"), os.path.join(nested, "zips")],
                       check=True)
    make_large(os.path.join(root, "large"))
    shutil.rmtree(staging, ignore_errors=True)
    for ext in sorted(counts):
        print("tree *.%-4s %6d" % (ext, counts[ext]))


def large_zip(path, n):
    """n empty stored members in 1,000 directories, with the Zip64 end
    records past 65,535, written header by header."""
    import struct
    t = (20 << 25) | (1 << 21) | (1 << 16) | (12 << 11)
    with open(path, "wb") as out:
        central = bytearray()
        offset = 0
        for i in range(n):
            name = b"DIR%03d/FILE%07d.TXT" % (i % 1000, i)
            local = struct.pack("<4sHHHIIIIHH", b"PK\x03\x04", 10, 0, 0, t, 0, 0, 0, len(name), 0) + name
            out.write(local)
            central += struct.pack("<4sBBHHHIIIIHHHHHII", b"PK\x01\x02", 20, 3, 10, 0, 0, t, 0, 0, 0, len(name),
                                   0, 0, 0, 0, 0o100644 << 16, offset) + name
            offset += len(local)
        out.write(central)
        if n >= 0xFFFF:
            out.write(struct.pack("<4sQHHIIQQQQ", b"PK\x06\x06", 44, 45, 45, 0, 0, n, n, len(central), offset))
            out.write(struct.pack("<4sIQI", b"PK\x06\x07", 0, offset + len(central), 1))
            out.write(struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 0xFFFF, 0xFFFF, len(central), offset, 0))
        else:
            out.write(struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, n, n, len(central), offset, 0))


def large_tar(path, n):
    with tarfile.open(path, "w", format=tarfile.USTAR_FORMAT) as t:
        for i in range(n):
            info = tarfile.TarInfo("DIR%03d/FILE%07d.TXT" % (i % 1000, i))
            info.mtime = MTIME
            t.addfile(info)


def make_large(large):
    os.makedirs(large, exist_ok=True)
    for n in (250000, 500000, 1000000):
        p = os.path.join(large, "Z%dK.ZIP" % (n // 1000))
        if not os.path.exists(p):
            large_zip(p, n)
    for n in (100000, 200000):
        p = os.path.join(large, "T%dK.TAR" % (n // 1000))
        if not os.path.exists(p):
            large_tar(p, n)
    iso = os.path.join(large, "F100K.ISO")
    if not os.path.exists(iso) and shutil.which("genisoimage"):
        files = os.path.join(large, "iso-files")
        for i in range(100000):
            d = os.path.join(files, "D%03d" % (i % 100))
            os.makedirs(d, exist_ok=True)
            open(os.path.join(d, "F%06d.TXT" % i), "wb").close()
        subprocess.run(["genisoimage", "-quiet", "-R", "-o", iso, files], check=True)
        shutil.rmtree(files)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--large":
        make_large(os.path.join(sys.argv[2], "large"))
    else:
        main()
