#!/usr/bin/env python3
"""Drops the data pages of every file under DIR from the page cache
(posix_fadvise DONTNEED), so that the next run reads them from the disk;
directories and inodes stay cached. Usage: evict.py DIR"""
import os, sys

for base, _, names in os.walk(sys.argv[1]):
    for n in names:
        fd = os.open(os.path.join(base, n), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
