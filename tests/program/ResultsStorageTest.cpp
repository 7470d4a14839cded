// The results file on the kinds of storage a school has: a share or a stick without hard links or
// files without a name, file systems that cannot set permission bits, keep no inode numbers or no
// locks, and the collection folder (sticky, writable by all) holding files a teacher prepared.
// The pupil's side runs as a process of its own (results_driver) with a preloaded stand-in for the
// storage (storage_shim), as another user than the owner of the prepared files, and is looked at
// from this process between its saves.
#include "rtl/AnsiString.h"
#include "tests/rtl/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testfiles;

namespace {

using Names = std::vector<std::string>;

constexpr int kReplyWaitMs = 20000;

// One run of the pupil's side, driven over its standard input and output.
class Writer {
public:
    Writer(const fs::path &folder, const std::string &storage, bool unprivileged)
    {
        // A writer that died must show as a failed send, not end the test.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (::chdir(folder.c_str()) != 0)
                ::_exit(kCouldNotFork);
            if (unprivileged && (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0 ||
                                 ::setresuid(kUnprivilegedId, kUnprivilegedId, kUnprivilegedId) != 0))
                ::_exit(kCouldNotDropPrivileges);
            ::setenv("LD_PRELOAD", GEOTEST_STORAGE_SHIM, 1);
            ::setenv("GEOTEST_STORAGE", storage.c_str(), 1);
            // A sanitized build has its runtime first; the stand-in after it is meant.
            const char *asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
            ::execl(GEOTEST_RESULTS_DRIVER, GEOTEST_RESULTS_DRIVER, static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~Writer()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (to_ >= 0)
            ::close(to_);
        if (from_ >= 0)
            ::close(from_);
    }
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    void Send(const std::string &line)
    {
        const std::string text = line + "\n";
        if (to_ < 0 || ::write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ADD_FAILURE() << "cannot send «" << line << "» to the writer";
    }

    // Sends a command and returns its one-line reply, or "" if none came in time.
    std::string Ask(const std::string &line)
    {
        Send(line);
        std::string reply;
        char c = 0;
        for (;;) {
            struct pollfd p = {from_, POLLIN, 0};
            if (::poll(&p, 1, kReplyWaitMs) != 1 || ::read(from_, &c, 1) != 1) {
                ADD_FAILURE() << "no reply to «" << line << "» (so far: «" << reply << "»)";
                return "";
            }
            if (c == '\n')
                return reply;
            reply += c;
        }
    }

    // The last write and the end.
    int Quit()
    {
        Send("quit");
        return Wait();
    }

    // The end, whatever brings it; the exit code, 128 + the signal, or -1 if it did not come in time.
    int Wait()
    {
        if (to_ >= 0)
            ::close(to_);
        to_ = -1;
        for (int waited = 0; waited < kReplyWaitMs; waited += 10) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            const struct timespec pause = {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
};

// What the report asks: does anyone hold a lock on the file? With `text` only on the bytes a
// file of results could hold: a server that enforces locks refuses reads of a locked range, so
// the writer's lock must leave the text free.
bool Locked(const fs::path &path, bool text = false)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock {};
    auto ask = [&](int command) {
        lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = text ? 1 << 20 : 0;
        return ::fcntl(fd, command, &lock);
    };
    int r = ask(F_OFD_GETLK);
    if (r != 0 && errno == EINVAL)
        r = ask(F_GETLK);
    ::close(fd);
    return r == 0 && lock.l_type != F_UNLCK;
}

// The third line of a results file, which counts the answers; "" if there is none.
std::string CountLine(const fs::path &path)
{
    const std::string bytes = ReadBytes(path);
    const size_t first = bytes.find("\r\n");
    const size_t second = first == std::string::npos ? first : bytes.find("\r\n", first + 2);
    const size_t third = second == std::string::npos ? second : bytes.find("\r\n", second + 2);
    if (third == std::string::npos)
        return "";
    return AnsiString::FromBytes(bytes.substr(second + 2, third - second - 2)).ToUtf8();
}

std::string Solved(int n) { return "Решено задач - " + std::to_string(n) + "; Из них верно - " + std::to_string(n); }

void SetModified(const fs::path &path, time_t when)
{
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

ino_t InodeOf(const fs::path &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The pupil's names as the file name spells them.
const std::string kBase = "Ия_Ли_-_5В";

// A lesson's folder the pupil's side owns, in a temporary folder of its own.
struct Lesson {
    Lesson() : folder(dir / "lesson")
    {
        fs::create_directory(folder);
        GiveToWriter(folder);
    }
    TempDir dir;
    const fs::path folder;
};

enum class Folder { Own, Sticky };
enum class Prepared { None, WritableByPupils, ReadOnlyForPupils };

} // namespace

TEST(ResultsStorage, EveryKindOfStorageKeepsTheAttemptInFilesOfItsOwn)
{
    if (!IsRoot())
        GTEST_FAIL() << "the pupil's side must run as another user than the teacher's files: run as root";
    struct Row {
        const char *label;
        const char *storage;
        Folder folder;
        Prepared prepared;
        bool locks;
    };
    const Row rows[] = {
        {"an ordinary folder", "", Folder::Own, Prepared::None, true},
        {"no hard links", "nolinks", Folder::Own, Prepared::None, true},
        {"no files without a name", "notmpfile", Folder::Own, Prepared::None, true},
        {"no permission bits", "nofchmod", Folder::Own, Prepared::None, true},
        {"a share or stick: none of the three", "nolinks,notmpfile,nofchmod", Folder::Own, Prepared::None, true},
        {"inode numbers of names, not files (sshfs)", "inodes", Folder::Own, Prepared::None, true},
        {"no locks", "nolocks", Folder::Own, Prepared::None, false},
        {"renames onto free names only (some SMB servers)", "nolinks,notmpfile,norenameover", Folder::Own,
         Prepared::None, true},
        {"no rename of an open file, an open target deleted first (smbnetfs)", "nolinks,notmpfile,busyrename",
         Folder::Own, Prepared::None, true},
        {"no rename of an open file, the collection folder, a prepared file pupils may write",
         "nolinks,notmpfile,busyrename", Folder::Sticky, Prepared::WritableByPupils, true},
        {"a close reaching the server late: deletes and renames of a file just closed refused for a moment",
         "nolinks,notmpfile,busyrename,lateclose", Folder::Own, Prepared::None, true},
        {"a close reaching the server late, the target a refused rename deleted still seen for a moment",
         "nolinks,notmpfile,busyrename,lateclose,staleentry", Folder::Own, Prepared::None, true},
        {"a close reaching the server late, the collection folder, a prepared file pupils may write",
         "nolinks,notmpfile,busyrename,lateclose", Folder::Sticky, Prepared::WritableByPupils, true},
        {"a close reaching the server late, with hard links and files without a name", "lateclose", Folder::Own,
         Prepared::None, true},
        {"smbnetfs: no truncating a file open for writing only, the collection folder, a prepared file pupils may write",
         "nolinks,notmpfile,busyrename,wronlytruncate", Folder::Sticky, Prepared::WritableByPupils, true},
        {"the collection folder", "", Folder::Sticky, Prepared::None, true},
        {"the collection folder, a prepared file pupils may write", "", Folder::Sticky, Prepared::WritableByPupils, true},
        {"the collection folder, a prepared file pupils may not write", "", Folder::Sticky, Prepared::ReadOnlyForPupils, true},
        {"the collection folder on a share, a prepared file pupils may write", "nolinks,notmpfile,nofchmod,inodes",
         Folder::Sticky, Prepared::WritableByPupils, true},
        {"the collection folder on a share, a prepared file pupils may not write", "nolinks,notmpfile,nofchmod",
         Folder::Sticky, Prepared::ReadOnlyForPupils, true},
    };
    TempDir dir;
    int index = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        const fs::path folder = dir / std::to_string(index++);
        fs::create_directory(folder);
        if (row.folder == Folder::Sticky) {
            ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
        } else {
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
            GiveToWriter(folder);
        }
        std::set<std::string> expected;
        const fs::path preparedFile = folder / (kBase + ".txt");
        if (row.prepared != Prepared::None) {
            WriteBytes(preparedFile, ""); // the teacher's, root's here
            ASSERT_EQ(::chmod(preparedFile.c_str(), row.prepared == Prepared::WritableByPupils ? 0666 : 0644), 0);
            expected.insert(kBase + ".txt");
        }
        const ino_t preparedInode = InodeOf(preparedFile);
        // The numbered names in the order the runs claim them.
        int next = row.prepared == Prepared::ReadOnlyForPupils ? 1 : 0;
        auto claim = [&] { const int k = next++; return kBase + (k == 0 ? "" : "." + std::to_string(k)) + ".txt"; };

        Writer a(folder, row.storage, true);
        a.Send("register Ия Ли 5В");
        const std::string first = claim();
        const fs::path mine = folder / first;
        std::vector<std::string> steps = {"registration", "an answer", "an answer after a touch"};
        for (size_t step = 0; step < steps.size(); ++step) {
            SCOPED_TRACE(steps[step]);
            if (step == 2)
                SetModified(mine, std::time(nullptr) - 3600); // a backup program or the server
            if (step > 0)
                a.Send("answer " + std::to_string(step));
            ASSERT_EQ(a.Ask("save"), "saved " + first);
            EXPECT_EQ(CountLine(mine), Solved(static_cast<int>(step)));
            EXPECT_EQ(Locked(mine), row.locks) << "the lock on the file under the name";
            EXPECT_FALSE(Locked(mine, true)) << "the lock covers the text a reader must read";
        }
        if (row.prepared == Prepared::WritableByPupils) {
            EXPECT_EQ(InodeOf(preparedFile), preparedInode) << "the prepared file was replaced, not written in place";
        }
        if (row.prepared == Prepared::ReadOnlyForPupils) {
            EXPECT_EQ(ReadBytes(preparedFile), "") << "a file pupils may not write was written";
        }
        expected.insert(first);

        {
            SCOPED_TRACE("a second run of one identity at the same time");
            Writer b(folder, row.storage, true);
            b.Send("register Ия Ли 5В");
            const std::string second = claim();
            EXPECT_EQ(b.Ask("save"), "saved " + second);
            a.Send("answer 3");
            EXPECT_EQ(a.Ask("save"), "saved " + first);
            EXPECT_EQ(CountLine(mine), Solved(3));
            EXPECT_EQ(CountLine(folder / second), Solved(0));
            EXPECT_EQ(b.Quit(), 0);
            expected.insert(second);
        }

        {
            SCOPED_TRACE("someone else changes the file, its size and time kept");
            struct stat before {};
            ASSERT_EQ(::lstat(mine.c_str(), &before), 0);
            std::string changed = ReadBytes(mine);
            changed[changed.size() - 3] = changed[changed.size() - 3] == '1' ? '2' : '1'; // the mark
            WriteBytes(mine, changed);
            SetModified(mine, before.st_mtim.tv_sec);
            const std::string moved = claim();
            a.Send("answer 4");
            EXPECT_EQ(a.Ask("save"), "saved " + moved);
            EXPECT_EQ(ReadBytes(mine), changed);
            EXPECT_EQ(CountLine(folder / moved), Solved(4));
            EXPECT_EQ(Locked(folder / moved), row.locks);
            a.Send("answer 5");
            EXPECT_EQ(a.Ask("save"), "saved " + moved) << "the run stays with its new file";
            EXPECT_EQ(a.Quit(), 0);
            EXPECT_EQ(CountLine(folder / moved), Solved(5));
            EXPECT_FALSE(Locked(folder / moved)) << "the lock outlived the run";
            expected.insert(moved);
        }
        EXPECT_EQ(ListNames(folder), Names(expected.begin(), expected.end())) << "names left in the folder";
    }
}

// Without hard links a free name is claimed by creating it empty and renaming the written file
// over it. A rival that took the empty file over meanwhile (where no locks kept it out) keeps it:
// the run claims the next name and leaves the rival's text alone.
TEST(ResultsStorage, ANameClaimedAndTakenOverMeanwhileStaysTheRivals)
{
    const Lesson lesson;
    const fs::path &folder = lesson.folder;
    for (const char *storage : {"nolinks,notmpfile,rivalafterclaim", "nolinks,notmpfile,nolocks,rivalafterclaim"}) {
        SCOPED_TRACE(storage);
        for (const auto &entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        Writer a(folder, storage, true);
        a.Send("register Ия Ли 5В");
        EXPECT_EQ(a.Ask("save"), "saved " + kBase + ".1.txt");
        EXPECT_EQ(a.Quit(), 0);
        EXPECT_EQ(ReadBytes(folder / (kBase + ".txt")), "rival\r\n");
        EXPECT_EQ(ListNames(folder), (Names{kBase + ".1.txt", kBase + ".txt"}));
    }
}

// A writer killed between naming its hidden file and the rename leaves that file behind; the
// next run that looks at the name removes it once nobody holds it and it has lain a while, and
// a hidden file of a live writer, or a fresh one, stays.
TEST(ResultsStorage, HiddenFileOfAKilledRunIsRemovedByTheNext)
{
    const Lesson lesson;
    const fs::path &folder = lesson.folder;
    {
        Writer killed(folder, "killedbeforerename", true);
        killed.Send("register Ия Ли 5В");
        ASSERT_EQ(killed.Ask("save"), "saved " + kBase + ".txt");
        killed.Send("answer 1");
        killed.Send("save");
        EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    }
    Names names = ListNames(folder);
    ASSERT_EQ(names.size(), 2u) << "the kill left no hidden file: nothing to clean";
    const fs::path leftover = folder / names[0];
    ASSERT_EQ(names[0].rfind("." + kBase + ".txt.", 0), 0u) << names[0];
    EXPECT_EQ(CountLine(leftover), Solved(1));

    struct Case {
        const char *label;
        bool old;
        bool held;
        bool removed;
    };
    const Case cases[] = {
        {"just written: perhaps a live writer elsewhere", false, false, false},
        {"held by a live writer", true, true, false},
        {"abandoned", true, false, true},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetModified(leftover, std::time(nullptr) - (c.old ? 3600 : 0));
        std::optional<int> holder;
        if (c.held) {
            holder = ::open(leftover.c_str(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            ASSERT_EQ(::fcntl(*holder, F_OFD_SETLK, &lock), 0);
        }
        // Which files the run opens: a live writer's hidden file open elsewhere would refuse that
        // writer its rename on a share, so a fresh one is not even opened.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
        Writer retake(folder, "", true);
        retake.Send("register Ия Ли 5В");
        const std::string claimed = kBase + "." + std::to_string(++run) + ".txt";
        EXPECT_EQ(retake.Ask("save"), "saved " + claimed);
        EXPECT_EQ(retake.Quit(), 0);
        if (holder)
            ::close(*holder);
        EXPECT_EQ(fs::exists(leftover), !c.removed);
        bool opened = false;
        alignas(struct inotify_event) char events[64 * 1024];
        for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(events + at);
                opened = opened || (e->len > 0 && names[0] == e->name);
                at += static_cast<ssize_t>(sizeof *e + e->len);
            }
        }
        ::close(watch);
        // An old one is opened to ask for its lock: that the watch saw it shows that it works.
        EXPECT_EQ(opened, c.old) << (c.old ? "no open seen" : "a fresh hidden file was opened");
    }
    EXPECT_EQ(ListNames(folder), (Names{kBase + ".1.txt", kBase + ".2.txt", kBase + ".3.txt", kBase + ".txt"}));
    EXPECT_EQ(CountLine(folder / (kBase + ".txt")), Solved(0)) << "the file under the name changed";
}

// A save whose rename fails leaves the run's file under the name as it was, and still locked: the
// writer closes every descriptor for the rename, and must take its lock again when the rename fails.
TEST(ResultsStorage, AFailedRenameKeepsTheFileAndItsLock)
{
    const Lesson lesson;
    const fs::path &folder = lesson.folder;
    const fs::path mine = folder / (kBase + ".txt");
    Writer a(folder, "nolinks,notmpfile,renamefails", true);
    a.Send("register Ия Ли 5В");
    ASSERT_EQ(a.Ask("save"), "saved " + kBase + ".txt") << "the claim needs no rename";
    a.Send("answer 1");
    EXPECT_EQ(a.Ask("save").rfind("failed ", 0), 0u);
    EXPECT_EQ(CountLine(mine), Solved(0));
    EXPECT_TRUE(Locked(mine)) << "the lock went with the failed rename";
    EXPECT_FALSE(Locked(mine, true));
    EXPECT_EQ(ListNames(folder), Names{kBase + ".txt"}) << "names left in the folder";
    EXPECT_EQ(a.Quit(), 1) << "the last save cannot rename either";
    EXPECT_EQ(CountLine(mine), Solved(0));
    EXPECT_FALSE(Locked(mine));
}

// The stand-in itself, called in this process through its own symbols: each storage kind must
// really change the call it names, or a row above would pass without playing that storage.
TEST(ResultsStorage, EachStandInKindChangesTheCallsItNames)
{
    void *shim = ::dlopen(GEOTEST_STORAGE_SHIM, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(shim, nullptr) << ::dlerror();
    TempDir dir;
    const std::string folder = dir.Path().string();
    const std::string file = (dir / "file").string();
    const std::string linked = (dir / "linked").string();
    WriteBytes(file, "x");
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat opened {};
    ASSERT_EQ(::fstat(fd, &opened), 0);

    // What a success made is taken away again, so that the next call meets the same folder.
    auto unlinked = [&](int r) {
        const int error = errno;
        ::unlink(linked.c_str());
        errno = error;
        return r;
    };
    auto closed = [](int r) {
        if (r >= 0)
            ::close(r);
        return r < 0 ? r : 0;
    };
    // A lock query leaves no lock behind for the next call to run into.
    auto query = [&](void *fcntl, int command) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return reinterpret_cast<int (*)(int, int, ...)>(fcntl)(fd, command, &lock);
    };
    using Open = int (*)(const char *, int, ...);
    using OpenAt = int (*)(int, const char *, int, ...);
    constexpr int kUnnamed = O_TMPFILE | O_WRONLY;
    struct Refusal {
        const char *kind;
        const char *call;
        std::function<int(void *)> run; // given the stand-in's function, the call's result
        int error;
    };
    const Refusal refusals[] = {
        {"nolinks", "link",
         [&](void *f) { return unlinked(reinterpret_cast<decltype(&::link)>(f)(file.c_str(), linked.c_str())); }, EPERM},
        {"nolinks", "linkat",
         [&](void *f) {
             return unlinked(reinterpret_cast<decltype(&::linkat)>(f)(AT_FDCWD, file.c_str(), AT_FDCWD, linked.c_str(), 0));
         },
         EPERM},
        {"notmpfile", "open", [&](void *f) { return closed(reinterpret_cast<Open>(f)(folder.c_str(), kUnnamed, 0600)); }, EOPNOTSUPP},
        {"notmpfile", "open64", [&](void *f) { return closed(reinterpret_cast<Open>(f)(folder.c_str(), kUnnamed, 0600)); }, EOPNOTSUPP},
        {"notmpfile", "openat",
         [&](void *f) { return closed(reinterpret_cast<OpenAt>(f)(AT_FDCWD, folder.c_str(), kUnnamed, 0600)); }, EOPNOTSUPP},
        {"notmpfile", "openat64",
         [&](void *f) { return closed(reinterpret_cast<OpenAt>(f)(AT_FDCWD, folder.c_str(), kUnnamed, 0600)); }, EOPNOTSUPP},
        {"nofchmod", "fchmod", [&](void *f) { return reinterpret_cast<decltype(&::fchmod)>(f)(fd, 0644); }, ENOSYS},
        {"nolocks", "fcntl", [&](void *f) { return query(f, F_OFD_GETLK); }, ENOLCK},
        {"nolocks", "fcntl64", [&](void *f) { return query(f, F_GETLK); }, ENOLCK},
        {"wronlytruncate", "ftruncate",
         [&](void *f) {
             const int writeOnly = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
             const int r = reinterpret_cast<decltype(&::ftruncate)>(f)(writeOnly, 1);
             const int error = errno;
             ::close(writeOnly);
             errno = error;
             return r;
         },
         EIO},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(std::string(r.call) + " with " + r.kind);
        void *call = ::dlsym(shim, r.call);
        ASSERT_NE(call, nullptr);
        ::setenv("GEOTEST_STORAGE", "", 1);
        EXPECT_EQ(r.run(call), 0) << "refused where nothing lacks: " << std::strerror(errno);
        ::setenv("GEOTEST_STORAGE", r.kind, 1);
        errno = 0;
        EXPECT_EQ(r.run(call), -1);
        EXPECT_EQ(errno, r.error) << std::strerror(errno);
    }
    for (const char *name : {"stat", "lstat", "stat64", "lstat64"}) {
        SCOPED_TRACE(name);
        const auto stat = reinterpret_cast<int (*)(const char *, struct stat *)>(::dlsym(shim, name));
        ASSERT_NE(stat, nullptr);
        for (const char *kind : {"", "inodes"}) {
            ::setenv("GEOTEST_STORAGE", kind, 1);
            struct stat named {};
            ASSERT_EQ(stat(file.c_str(), &named), 0) << kind;
            EXPECT_EQ(named.st_ino == opened.st_ino, *kind == '\0') << "the name's number with «" << kind << "»";
        }
    }
    ::unsetenv("GEOTEST_STORAGE");
    ::close(fd);
    ::dlclose(shim);
}

// A hidden file whose delete the share goes on refusing beyond the writer's patience is not
// forgotten: the save still counts (the text is under the name), and the hidden file is deleted
// at the next save once the share lets go of it.
TEST(ResultsStorage, AHiddenFileTheShareWouldNotLetGoIsRemovedAtTheNextSave)
{
    TempDir dir;
    const fs::path folder = dir / "lesson";
    fs::create_directory(folder);
    GiveToWriter(folder);
    const fs::path flag = dir / "server-holds";
    ::setenv("GEOTEST_BUSY_FLAG", flag.c_str(), 1);
    const fs::path mine = folder / (kBase + ".txt");
    Writer a(folder, "nolinks,notmpfile,busywhileflag", true);
    a.Send("register Ия Ли 5В");
    WriteBytes(flag, "");
    ASSERT_EQ(a.Ask("save"), "saved " + kBase + ".txt");
    EXPECT_EQ(CountLine(mine), Solved(0));
    EXPECT_EQ(ListNames(folder).size(), 2u) << "the share let go of the hidden file after all: nothing to look at";
    fs::remove(flag);
    a.Send("answer 1");
    ASSERT_EQ(a.Ask("save"), "saved " + kBase + ".txt");
    EXPECT_EQ(CountLine(mine), Solved(1));
    EXPECT_EQ(ListNames(folder), Names{kBase + ".txt"}) << "the hidden file stayed";
    EXPECT_EQ(a.Quit(), 0);
    EXPECT_EQ(ListNames(folder), Names{kBase + ".txt"});
    ::unsetenv("GEOTEST_BUSY_FLAG");
}
