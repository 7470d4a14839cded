#!/usr/bin/python3
"""A folder mirrored through FUSE whose files take every write and then refuse it when closed
(close fails with EIO), as a network folder reports a write the server did not accept only at the
close. Files opened only for reading close fine.

    refusing_fs.py -f -o root=BACKING MOUNTPOINT
"""
import errno
import os
import sys

import fuse
from fuse import Fuse

fuse.fuse_python_api = (0, 2)


class RefusingFs(Fuse):
    def __init__(self, *args, **kw):
        Fuse.__init__(self, *args, **kw)
        self.root = '/'

    def _real(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path):
        return os.lstat(self._real(path))

    def readdir(self, path, offset):
        for name in ['.', '..'] + os.listdir(self._real(path)):
            yield fuse.Direntry(name)

    def unlink(self, path):
        os.unlink(self._real(path))

    def rename(self, old, new):
        os.rename(self._real(old), self._real(new))

    def chmod(self, path, mode):
        os.chmod(self._real(path), mode)

    def chown(self, path, user, group):
        os.chown(self._real(path), user, group)

    def truncate(self, path, length):
        os.truncate(self._real(path), length)

    def utime(self, path, times):
        os.utime(self._real(path), times)

    def access(self, path, mode):
        if not os.access(self._real(path), mode):
            return -errno.EACCES

    def statfs(self):
        return os.statvfs(self.root)

    def main(self, *args, **kw):
        fs = self

        class File:
            def __init__(self, path, flags, *mode):
                self.fd = os.open(fs._real(path), flags, *mode)
                self.writing = (flags & os.O_ACCMODE) != os.O_RDONLY

            def read(self, length, offset):
                return os.pread(self.fd, length, offset)

            def write(self, buf, offset):
                return os.pwrite(self.fd, buf, offset)

            def fgetattr(self):
                return os.fstat(self.fd)

            def ftruncate(self, length):
                os.ftruncate(self.fd, length)

            def fsync(self, datasync):
                os.fsync(self.fd)

            def flush(self):
                if self.writing:
                    return -errno.EIO

            def release(self, flags):
                os.close(self.fd)

        self.file_class = File
        return Fuse.main(self, *args, **kw)


def main(kind=None, usage=__doc__):
    """Mounts `kind` (RefusingFs unless told), a mirror of the folder given as root."""
    server = (kind or RefusingFs)(usage=usage, dash_s_do='setsingle')
    server.multithreaded = False
    server.parser.add_option(mountopt='root', metavar='PATH', default='/', help='the folder to mirror')
    server.parse(values=server, errex=1)
    server.root = os.path.abspath(server.root)
    if not os.path.isdir(server.root):
        print(os.path.basename(sys.argv[0]) + ': no folder ' + server.root, file=sys.stderr)
        sys.exit(1)
    server.main()


if __name__ == '__main__':
    main()
