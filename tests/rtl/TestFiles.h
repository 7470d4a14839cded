// Helpers for tests that write real files: a private folder, reading it back, and the means to
// make a write fail for real. The tests run as root in CI, and root ignores permission bits, so
// a permission fault is staged by dropping to an unprivileged user in a child process, and a full
// or read-only disk by mounting a small tmpfs.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

namespace fs = std::filesystem;

// The user and group "nobody".
inline constexpr uid_t kUnprivilegedId = 65534;

// Exit codes of the child in RunWithoutPrivileges that are not the body's own.
inline constexpr int kCouldNotDropPrivileges = 250;
inline constexpr int kBodyThrew = 251;
inline constexpr int kChildDied = 252;
inline constexpr int kCouldNotFork = 253;

inline bool IsRoot() { return ::geteuid() == 0; }

inline std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

// File names as the file system holds them (UTF-8 bytes), sorted; hidden ones included, since
// a leftover temporary file is hidden.
inline std::vector<std::string> ListNames(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline unsigned ModeOf(const fs::path &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0u;
}

// A fresh folder, removed with everything in it at the end. It can be entered by every user,
// so that an unprivileged writer reaches the folders made inside it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "geotest-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
        path_ = pattern;
        ::chmod(path_.c_str(), 0755);
    }
    ~TempDir()
    {
        // Folders made read-only by a test must become writable again before they can be emptied.
        std::error_code ec;
        ::chmod(path_.c_str(), 0755);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                ::chmod(it->path().c_str(), 0755);
        }
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const fs::path &Path() const { return path_; }
    fs::path operator/(const fs::path &name) const { return path_ / name; }

private:
    fs::path path_;
};

// Makes a folder or file belong to the unprivileged writer, when there is one (that is, as root).
inline void GiveToWriter(const fs::path &path)
{
    if (IsRoot() && ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("chown " + path.string() + ": " + std::strerror(errno));
}

// Runs `body` in a child process and returns its result, which must fit in an exit code. The
// child may change what it may do (drop privileges, forbid calls) without touching the test.
inline int RunInChild(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return kCouldNotFork;
    if (pid == 0) {
        int result = kBodyThrew;
        try {
            result = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return kChildDied;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildDied;
}

// Runs `body` without the power to ignore permission bits and returns its result. As root the
// body runs in a child process that has dropped to nobody, member of `groups` besides its own;
// otherwise it runs here, since an ordinary user is already bound by the bits.
inline int RunWithoutPrivileges(const std::function<int()> &body, const std::vector<gid_t> &groups = {})
{
    if (!IsRoot())
        return body();
    return RunInChild([&] {
        if (::setgroups(groups.size(), groups.data()) != 0 ||
            ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
            ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0)
            return kCouldNotDropPrivileges;
        return body();
    });
}

// Installs a seccomp filter on this process: `checks` look at the system call whose number is
// loaded and either return from the filter or fall through, which lets the call go ahead. Calls
// of another architecture always go ahead. For a child process only; returns false if the filter
// could not be installed.
inline bool FilterSystemCalls(std::initializer_list<struct sock_filter> checks)
{
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    std::vector<struct sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
    };
    filter.insert(filter.end(), checks);
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Makes this process's file systems behave as those that cannot create a file without a name:
// opening with O_TMPFILE fails with EOPNOTSUPP. For a child process only; returns false if the
// filter could not be installed.
inline bool RefuseUnnamedFiles()
{
    constexpr unsigned kTmpfileBit = 020000000; // the kernel's __O_TMPFILE, without O_DIRECTORY
    return FilterSystemCalls({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])), // the flags, low word
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpfileBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    });
}

// Makes this process's file systems behave as those without hard links (vfat, exFAT, SMB): link
// and linkat fail with EPERM. For a child process only; returns false if the filter could not be
// installed.
inline bool RefuseHardLinks()
{
#ifdef __NR_link
    constexpr unsigned kLink = __NR_link;
#else
    constexpr unsigned kLink = __NR_linkat;
#endif
    return FilterSystemCalls({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLink, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    });
}

// A small tmpfs mounted over a folder for the life of the object; needs root. Unmounted on every
// way out, so that a failing test leaves no mount behind.
class TmpfsMount {
public:
    TmpfsMount(const fs::path &dir, const char *options) : dir_(dir)
    {
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~TmpfsMount()
    {
        if (mounted_ && ::umount2(dir_.c_str(), 0) != 0)
            ::umount2(dir_.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool Mounted() const { return mounted_; }
    const std::string &Error() const { return error_; }

    bool RemountReadOnly() { return Remount(MS_RDONLY); }
    bool RemountWritable() { return Remount(0); }

private:
    bool Remount(unsigned long flags)
    {
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | flags, nullptr) == 0)
            return true;
        error_ = std::strerror(errno);
        return false;
    }

    fs::path dir_;
    bool mounted_ = false;
    std::string error_;
};

// Fills the file system that holds `dir` until no byte more fits. Returns the errno of the write
// that was refused (ENOSPC when the disk is really full).
inline int FillUp(const fs::path &fillerFile)
{
    const int fd = ::open(fillerFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    const std::string block(4096, 'x');
    int error = 0;
    for (size_t chunk : {block.size(), size_t{1}}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), chunk);
            if (n < 0) {
                error = errno;
                break;
            }
        }
    }
    ::close(fd);
    return error;
}

} // namespace testfiles
