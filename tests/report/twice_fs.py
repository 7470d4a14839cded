#!/usr/bin/python3
"""A folder mirrored through FUSE that lists every entry twice, as a listing may name a file
twice when the file is renamed or made again while the folder is read. The mirror is
refusing_fs.py's: read through it; write into the folder beneath.

    twice_fs.py -f -o root=BACKING MOUNTPOINT
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing left in the source tree

import fuse  # noqa: E402
import refusing_fs  # noqa: E402


class TwiceFs(refusing_fs.RefusingFs):
    def readdir(self, path, offset):
        names = os.listdir(self._real(path))
        for name in ['.', '..'] + names + names:
            yield fuse.Direntry(name)


if __name__ == '__main__':
    refusing_fs.main(TwiceFs, __doc__)
