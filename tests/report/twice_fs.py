#!/usr/bin/python3
"""A folder mirrored through FUSE that lists every entry twice, as a listing may name a file
twice when the file is renamed or made again while the folder is read. Reading only.

    twice_fs.py -f -o root=BACKING MOUNTPOINT
"""
import errno
import os
import sys

import fuse
from fuse import Fuse

fuse.fuse_python_api = (0, 2)


class TwiceFs(Fuse):
    def __init__(self, *args, **kw):
        Fuse.__init__(self, *args, **kw)
        self.root = '/'

    def _real(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path):
        return os.lstat(self._real(path))

    def readdir(self, path, offset):
        names = os.listdir(self._real(path))
        for name in ['.', '..'] + names + names:
            yield fuse.Direntry(name)

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            return -errno.EACCES

    def statfs(self):
        return os.statvfs(self.root)

    def main(self, *args, **kw):
        fs = self

        class File:
            def __init__(self, path, flags, *mode):
                if (flags & os.O_ACCMODE) != os.O_RDONLY:
                    raise OSError(errno.EROFS, 'read only')
                self.fd = os.open(fs._real(path), flags, *mode)
                self.direct_io = True  # what the backing folder holds now, not a cached page

            def read(self, length, offset):
                return os.pread(self.fd, length, offset)

            def fgetattr(self):
                return os.fstat(self.fd)

            def release(self, flags):
                os.close(self.fd)

        self.file_class = File
        return Fuse.main(self, *args, **kw)


def main():
    server = TwiceFs(usage=__doc__, dash_s_do='setsingle')
    server.multithreaded = False
    server.parser.add_option(mountopt='root', metavar='PATH', default='/', help='the folder to mirror')
    server.parse(values=server, errex=1)
    server.root = os.path.abspath(server.root)
    if not os.path.isdir(server.root):
        print('twice_fs: no folder ' + server.root, file=sys.stderr)
        sys.exit(1)
    server.main()


if __name__ == '__main__':
    main()
