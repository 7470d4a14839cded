// Preloaded into a writer to make this machine's file system behave as a school's storage does:
// GEOTEST_STORAGE names, comma-separated, what the file system lacks or does differently.
//   nolinks    hard links refused with EPERM (vfat, exFAT, SMB)
//   notmpfile  files without a name refused with EOPNOTSUPP (FUSE, SMB)
//   nofchmod   permission bits cannot be set: ENOSYS (FUSE vfat)
//   inodes     a name's inode number is not the open file's (sshfs after a rename)
//   nolocks    no byte-range locks: ENOLCK
//   norenameover  a rename onto an existing name fails with EEXIST (some SMB servers)
//   busyrename  a rename fails with EBUSY while this process has the source or the target open,
//              and an existing target is deleted first when the source is open; a file open
//              here cannot be deleted either (smbnetfs, SMB servers)
//   lateclose  the server learns of a close only a moment after it returned (FUSE sends it on
//              its own time, smbnetfs under load): the next two deletes or renames of a file just
//              closed here fail with EBUSY, a rename from it deleting an existing target first
//   staleentry  with lateclose: the target a refused rename deleted is still seen by the next
//              lstat of its name (the kernel's cached entry), though it cannot be opened
//   busywhileflag  deletes of hidden files fail with EBUSY for as long as the file that
//              GEOTEST_BUSY_FLAG names exists: a server that holds on to a file for long
//   wronlytruncate  a file open for writing only cannot be truncated: EIO (smbnetfs)
//   rivalafterclaim  the first name created exclusively gets another writer's text at once, as
//              when a rival takes over what it saw as an empty prepared file
//   renamefails  renaming a hidden file fails with EIO, as over a share that drops for a moment
//   killedbeforerename  the writer dies (SIGKILL) as it renames a hidden file: a power cut mid-save
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {

static bool Lacks(const char *what)
{
    const char *kinds = getenv("GEOTEST_STORAGE");
    if (!kinds)
        return 0;
    const size_t n = strlen(what);
    for (const char *p = kinds; (p = strstr(p, what)) != NULL; p += n) {
        if ((p == kinds || p[-1] == ',') && (p[n] == '\0' || p[n] == ','))
            return 1;
    }
    return 0;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

// The one optional argument of a variadic call (open's mode, fcntl's argument), read only when
// the call passes one.
#define OPTIONAL_ARG(last, type, passed)                                                                   \
    ({                                                                                                     \
        va_list args;                                                                                      \
        va_start(args, last);                                                                              \
        type const value = (passed) ? va_arg(args, type) : (type)0;                                        \
        va_end(args);                                                                                      \
        value;                                                                                             \
    })

// Whether the storage lacks `what`; then errno says so as that storage would.
static bool Refused(const char *what, int error)
{
    if (!Lacks(what))
        return 0;
    errno = error;
    return 1;
}

int link(const char *from, const char *to)
{
    return Refused("nolinks", EPERM) ? -1 : NEXT(link)(from, to);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    return Refused("nolinks", EPERM) ? -1 : NEXT(linkat)(fromDir, from, toDir, to, flags);
}

// Whether a descriptor of this process is open on the file that `path` names.
static bool OpenHere(const char *path)
{
    struct stat named;
    if (NEXT(lstat)(path, &named) != 0)
        return 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return 0;
    const int own = dirfd(dir);
    bool found = 0;
    for (struct dirent *e; !found && (e = readdir(dir)) != NULL;) {
        const int fd = atoi(e->d_name);
        struct stat st;
        found = e->d_name[0] != '.' && fd != own && fstat(fd, &st) == 0 && st.st_dev == named.st_dev &&
                st.st_ino == named.st_ino;
    }
    closedir(dir);
    return found;
}

// The files closed here that the server still takes for open, and how many more refusals each earns.
struct LateClose {
    dev_t dev;
    ino_t ino;
    int refusals;
};
static LateClose lateClosed[64];

// The name a refused rename deleted, as the kernel still remembers it (staleentry).
static char ghostPath[4096];
static struct stat ghostStat;

static bool Ghost(const char *path, struct stat *st)
{
    if (!ghostPath[0] || strcmp(path, ghostPath) != 0)
        return 0;
    ghostPath[0] = '\0';
    *st = ghostStat;
    return 1;
}

int close(int fd)
{
    struct stat st;
    if (Lacks("lateclose") && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        LateClose *slot = &lateClosed[0];
        for (LateClose &l : lateClosed) {
            if ((l.dev == st.st_dev && l.ino == st.st_ino) || l.refusals < slot->refusals)
                slot = &l;
            if (l.dev == st.st_dev && l.ino == st.st_ino)
                break;
        }
        *slot = {st.st_dev, st.st_ino, 2};
    }
    return NEXT(close)(fd);
}

// Whether the server still takes `path` for open after a close here; each answer yes uses one up.
static bool StillOpenAtServer(const char *path)
{
    struct stat st;
    if (!Lacks("lateclose") || NEXT(lstat)(path, &st) != 0)
        return 0;
    for (LateClose &l : lateClosed) {
        if (l.refusals > 0 && l.dev == st.st_dev && l.ino == st.st_ino) {
            --l.refusals;
            return 1;
        }
    }
    return 0;
}

int rename(const char *from, const char *to)
{
    const char *slash = strrchr(from, '/');
    if ((slash ? slash[1] : from[0]) == '.' && Lacks("killedbeforerename"))
        raise(SIGKILL);
    if ((slash ? slash[1] : from[0]) == '.' && Lacks("renamefails")) {
        errno = EIO;
        return -1;
    }
    struct stat st;
    if (Lacks("norenameover") && NEXT(lstat)(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    const bool sourceLate = StillOpenAtServer(from);
    const bool targetLate = StillOpenAtServer(to);
    if (sourceLate || targetLate) {
        if (sourceLate && NEXT(lstat)(to, &st) == 0 && NEXT(unlink)(to) == 0 && Lacks("staleentry") &&
            strlen(to) < sizeof ghostPath) {
            strcpy(ghostPath, to);
            ghostStat = st;
        }
        errno = EBUSY;
        return -1;
    }
    if (Lacks("busyrename")) {
        const bool sourceOpen = OpenHere(from);
        if (sourceOpen && NEXT(lstat)(to, &st) == 0)
            NEXT(unlink)(to);
        if (sourceOpen || OpenHere(to)) {
            errno = EBUSY;
            return -1;
        }
    }
    return NEXT(rename)(from, to);
}

static bool HeldByServer(const char *path)
{
    const char *flag = getenv("GEOTEST_BUSY_FLAG");
    const char *slash = strrchr(path, '/');
    struct stat st;
    return Lacks("busywhileflag") && flag && (slash ? slash[1] : path[0]) == '.' && NEXT(lstat)(flag, &st) == 0;
}

int unlink(const char *path)
{
    if (HeldByServer(path)) {
        errno = EBUSY;
        return -1;
    }
    if (StillOpenAtServer(path) || (Lacks("busyrename") && OpenHere(path))) {
        errno = EBUSY;
        return -1;
    }
    return NEXT(unlink)(path);
}

static bool RefusedOpen(int flags)
{
    return (flags & O_TMPFILE) == O_TMPFILE && Refused("notmpfile", EOPNOTSUPP);
}

#define OPEN_MODE(flags) OPTIONAL_ARG(flags, int, ((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE)

static int Claimed(const char *path, int flags, int fd)
{
    static bool fired = false;
    const char *slash = strrchr(path, '/');
    if (fd < 0 || fired || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL) || (slash ? slash[1] : path[0]) == '.' ||
        !Lacks("rivalafterclaim"))
        return fd;
    fired = true;
    const int rival = NEXT(open)(path, O_WRONLY | O_APPEND | O_CLOEXEC, 0);
    if (rival >= 0) {
        const char text[] = "rival\r\n";
        if (write(rival, text, sizeof text - 1) < 0)
            abort();
        close(rival);
    }
    return fd;
}

int open(const char *path, int flags, ...)
{
    const int mode = OPEN_MODE(flags);
    return RefusedOpen(flags) ? -1 : Claimed(path, flags, NEXT(open)(path, flags, mode));
}

int open64(const char *path, int flags, ...)
{
    const int mode = OPEN_MODE(flags);
    return RefusedOpen(flags) ? -1 : Claimed(path, flags, NEXT(open64)(path, flags, mode));
}

int openat(int dir, const char *path, int flags, ...)
{
    const int mode = OPEN_MODE(flags);
    return RefusedOpen(flags) ? -1 : Claimed(path, flags, NEXT(openat)(dir, path, flags, mode));
}

int openat64(int dir, const char *path, int flags, ...)
{
    const int mode = OPEN_MODE(flags);
    return RefusedOpen(flags) ? -1 : Claimed(path, flags, NEXT(openat64)(dir, path, flags, mode));
}

int ftruncate(int fd, off_t length)
{
    if (Lacks("wronlytruncate") && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
        errno = EIO;
        return -1;
    }
    return NEXT(ftruncate)(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    if (Lacks("wronlytruncate") && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
        errno = EIO;
        return -1;
    }
    return NEXT(ftruncate64)(fd, length);
}

int fchmod(int fd, mode_t mode)
{
    return Refused("nofchmod", ENOSYS) ? -1 : NEXT(fchmod)(fd, mode);
}

// A number of the name's own, as sshfs gives one per path it looked up.
static int RenumberedByName(const char *path, struct stat *st, int statResult)
{
    if (statResult != 0 || !Lacks("inodes"))
        return statResult;
    uint64_t h = 1469598103934665603ull;
    for (const unsigned char *p = (const unsigned char *)path; *p; ++p)
        h = (h ^ *p) * 1099511628211ull;
    st->st_ino = (ino_t)(h | 1);
    return statResult;
}

int lstat(const char *path, struct stat *st)
{
    if (Ghost(path, st))
        return 0;
    return RenumberedByName(path, st, NEXT(lstat)(path, st));
}

int lstat64(const char *path, struct stat64 *st)
{
    if (Ghost(path, (struct stat *)st))
        return 0;
    return RenumberedByName(path, (struct stat *)st, NEXT(lstat64)(path, st));
}

int stat(const char *path, struct stat *st)
{
    return RenumberedByName(path, st, NEXT(stat)(path, st));
}

int stat64(const char *path, struct stat64 *st)
{
    return RenumberedByName(path, (struct stat *)st, NEXT(stat64)(path, st));
}

static bool IsLock(int cmd)
{
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW ||
           cmd == F_OFD_GETLK;
}

int fcntl(int fd, int cmd, ...)
{
    void *const arg = OPTIONAL_ARG(cmd, void *, true);
    return IsLock(cmd) && Refused("nolocks", ENOLCK) ? -1 : NEXT(fcntl)(fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...)
{
    void *const arg = OPTIONAL_ARG(cmd, void *, true);
    return IsLock(cmd) && Refused("nolocks", ENOLCK) ? -1 : NEXT(fcntl64)(fd, cmd, arg);
}

} // extern "C"
