// Stands in for the pupil program's side of the lock: holds a write lock on the whole of FILE the
// way the pupil program does, says "locked" on standard output, and keeps the lock until its
// standard input closes or it is killed.
//
//   report_lock_holder FILE [classic]    classic: a process lock (F_SETLK) instead of an OFD lock
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "classic") != 0)) {
        std::fprintf(stderr, "usage: report_lock_holder FILE [classic]\n");
        return 2;
    }
    const int fd = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::printf("failed: %s\n", std::strerror(errno));
        return 1;
    }
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    const int command = argc == 3 ? F_SETLK : F_OFD_SETLK;
    if (::fcntl(fd, command, &lock) != 0) {
        std::printf("failed: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;) {
        char c;
        const ssize_t n = ::read(0, &c, 1);
        if (n == 0 || (n < 0 && errno != EINTR))
            return 0;
    }
}
