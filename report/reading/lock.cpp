#include "reading/lock.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace report {

namespace {

int query(int fd, int command, struct flock *lock)
{
    *lock = {};
    lock->l_type = F_WRLCK;
    lock->l_whence = SEEK_SET;
    lock->l_start = 0;
    lock->l_len = 0; // the whole file
    int r;
    do
        r = ::fcntl(fd, command, lock);
    while (r < 0 && errno == EINTR);
    return r < 0 ? errno : 0;
}

} // namespace

FileLock testLock(int dirfd, const char *name)
{
    // Non-blocking: a pipe put in the file's place must not stop us.
    const int fd = ::openat(dirfd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return FileLock::Unknown;
    struct flock lock {};
    // An open-file-description query sees the pupil's lock of either kind; where the kernel does
    // not know that query, the classic one does the same for a process that holds no locks.
    int error = query(fd, F_OFD_GETLK, &lock);
    if (error == EINVAL)
        error = query(fd, F_GETLK, &lock);
    ::close(fd);
    // ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL: a file system without locks. Any other failure tells
    // nothing either way.
    if (error != 0)
        return FileLock::Unknown;
    return lock.l_type != F_UNLCK ? FileLock::Held : FileLock::Free;
}

} // namespace report
