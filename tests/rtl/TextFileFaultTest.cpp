// Writes that the system refuses: each fault is staged for real, also when the tests run as root,
// and the earlier file of the same name must survive with no temporary file left beside it.
#include "rtl/TextFile.h"
#include "tests/rtl/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

using namespace testfiles;

namespace {

const char kContent[] = "Мария Кузнецова ;Класс - 9Б";

// One whole write of a small file; returns 0, or the error code of the statement that failed.
int WriteStatus(const fs::path &path, void (*open)(TextFile &) = Rewrite)
{
    try {
        TextFile f;
        AssignFile(f, AnsiString::FromUtf8(path.string()));
        open(f);
        Write(f, kContent);
        WriteLn(f);
        CloseFile(f);
        return 0;
    } catch (const EInOutError &e) {
        return e.ErrorCode();
    }
}

std::string Written() { return AnsiString(kContent).Bytes() + "\r\n"; }

using Names = std::vector<std::string>;

class TextFileFault : public ::testing::Test {
protected:
    // A folder that the unprivileged writer owns and may write into.
    fs::path WritableFolder(const char *name)
    {
        const fs::path p = dir / name;
        fs::create_directory(p);
        ::chmod(p.c_str(), 0755);
        GiveToWriter(p);
        return p;
    }

    TempDir dir;
};

// Mounting needs root; without it the case cannot be staged, which must show as a failure.
#define REQUIRE_ROOT_FOR_MOUNT()                                                                          \
    do {                                                                                                  \
        if (!IsRoot())                                                                                    \
            GTEST_FAIL() << "staging this fault mounts a small tmpfs, which needs root; run as root";     \
    } while (false)

} // namespace

TEST_F(TextFileFault, FolderWithoutWritePermission)
{
    // The control proves that the writer reaches our folders at all, so that the refusal below
    // comes from the folder's own permission bits.
    const fs::path open = WritableFolder("open");
    ASSERT_EQ(RunWithoutPrivileges([&] { return WriteStatus(open / "Мария.txt"); }), 0);
    EXPECT_EQ(ReadBytes(open / "Мария.txt"), Written());

    const fs::path locked = dir / "locked";
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    EXPECT_EQ(RunWithoutPrivileges([&] { return WriteStatus(locked / "Мария.txt"); }), EACCES);
    EXPECT_EQ(ListNames(locked), Names{});
}

TEST_F(TextFileFault, WriteProtectedFileStaysAsItWas)
{
    const fs::path folder = WritableFolder("open");
    const fs::path file = folder / "Мария.txt";
    WriteBytes(file, "earlier\r\n");
    GiveToWriter(file);
    ::chmod(file.c_str(), 0444);

    EXPECT_EQ(RunWithoutPrivileges([&] { return WriteStatus(file); }), EACCES);
    EXPECT_EQ(ReadBytes(file), "earlier\r\n");
    EXPECT_EQ(ModeOf(file), 0444u);
    EXPECT_EQ(ListNames(folder), Names{"Мария.txt"});

    // The folder itself was writable: a file that may be written is replaced there.
    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(RunWithoutPrivileges([&] { return WriteStatus(file); }), 0);
    EXPECT_EQ(ReadBytes(file), Written());
}

// A disk that refuses the write, staged on a small tmpfs of its own: filled up, or remounted
// read-only. The error names the reason, every statement after it fails too, and the folder
// (with an earlier file, or without one) stays as it was.
struct RefusingDisk {
    const char *what;
    // Makes the mounted tmpfs refuse writes; false, with the reason in the mount's error, if it could not.
    bool (*refuse)(TmpfsMount &mount, const fs::path &disk);
    int error;
    const char *reason; // part of the message the pupil reads
    bool failsAtOpen;   // or only when the first bytes go out
};

void PrintTo(const RefusingDisk &c, std::ostream *os)
{
    *os << c.what;
}

const RefusingDisk RefusingDisks[] = {
    {"FullDisk", [](TmpfsMount &, const fs::path &disk) { return FillUp(disk / "filler") == ENOSPC; }, ENOSPC,
     "нет места на диске", false},
    {"ReadOnlyFileSystem",
     [](TmpfsMount &mount, const fs::path &disk) {
         return mount.RemountReadOnly() && ::access(disk.c_str(), W_OK) != 0 && errno == EROFS;
     },
     EROFS, "только для чтения", true},
};

class TextFileOnRefusingDisk : public TextFileFault, public ::testing::WithParamInterface<RefusingDisk> {};

TEST_P(TextFileOnRefusingDisk, FailsWithItsReasonAndChangesNothing)
{
    REQUIRE_ROOT_FOR_MOUNT();
    const RefusingDisk &c = GetParam();
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "with an earlier file" : "without an earlier file");
        const fs::path disk = dir / (earlier ? "disk1" : "disk2");
        fs::create_directory(disk);
        TmpfsMount mount(disk, "size=16k,mode=0755");
        ASSERT_TRUE(mount.Mounted()) << "mount -t tmpfs: " << mount.Error();
        if (earlier)
            WriteBytes(disk / "Мария.txt", "earlier\r\n");
        ASSERT_TRUE(c.refuse(mount, disk)) << "the tmpfs could not be made to refuse writes: " << mount.Error();
        const Names before = ListNames(disk);

        {
            TextFile f;
            AssignFile(f, AnsiString::FromUtf8((disk / "Мария.txt").string()));
            try {
                Rewrite(f);
                if (c.failsAtOpen)
                    FAIL() << "opening for writing succeeded";
                Write(f, kContent);
                FAIL() << "a write succeeded";
            } catch (const EInOutError &e) {
                EXPECT_EQ(e.ErrorCode(), c.error);
                EXPECT_NE(e.Message().Bytes().find(AnsiString(c.reason).Bytes()), std::string::npos)
                    << e.Message().ToUtf8();
            }
            // The check stays in force: nothing after the failure succeeds.
            EXPECT_THROW(WriteLn(f), EInOutError);
            EXPECT_THROW(CloseFile(f), EInOutError);
        }
        EXPECT_EQ(ListNames(disk), before);
        if (earlier) {
            EXPECT_EQ(ReadBytes(disk / "Мария.txt"), "earlier\r\n");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, TextFileOnRefusingDisk, ::testing::ValuesIn(RefusingDisks),
                         [](const auto &info) { return std::string(info.param.what); });

// A teacher's share: pupils may not make files in the folder, but may write the files prepared
// for them. Such a file is written in place; nothing else in the folder changes.
TEST_F(TextFileFault, FolderClosedToNewFilesWritesAPreparedFileInPlace)
{
    struct Case {
        const char *label;
        void (*open)(TextFile &);
        const char *earlier;
        unsigned mode;
        int code;
        bool written; // else the file keeps its earlier bytes
    };
    const Case cases[] = {
        {"prepared empty file", Rewrite, "", 0644, 0, true},
        {"the run's own earlier file", Rewrite, "earlier\r\n", 0644, 0, true},
        {"prepared empty file, as a new file", RewriteNew, "", 0600, 0, true},
        {"someone's file, as a new file", RewriteNew, "earlier\r\n", 0644, EEXIST, false},
        {"write-protected file", Rewrite, "earlier\r\n", 0444, EACCES, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path share = dir / ("share" + std::to_string(index++));
        fs::create_directory(share);
        ::chmod(share.c_str(), 0755); // the writer may enter and read, not make files
        const fs::path file = share / "Мария.txt";
        WriteBytes(file, c.earlier);
        GiveToWriter(file);
        ::chmod(file.c_str(), c.mode);
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);

        EXPECT_EQ(RunWithoutPrivileges([&] { return WriteStatus(file, c.open); }), c.code);
        EXPECT_EQ(ReadBytes(file), c.written ? Written() : std::string(c.earlier));
        EXPECT_EQ(ListNames(share), Names{"Мария.txt"});
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not written in place";
        EXPECT_EQ(after.st_mode & 07777, c.mode);
    }
}

// Written in place, the file changes only at CloseFile: a write given up before it leaves the
// earlier text.
TEST_F(TextFileFault, AbandonedWriteInPlaceLeavesTheFileAsItWas)
{
    const fs::path file = dir / "Мария.txt";
    WriteBytes(file, "earlier\r\n");
    GiveToWriter(file);
    const int code = RunWithoutPrivileges([&] {
        TextFile f;
        AssignFile(f, AnsiString::FromUtf8(file.string()));
        Rewrite(f);
        Write(f, kContent);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadBytes(file), "earlier\r\n");
}

// The replacement keeps the group of the prepared file where the writer belongs to that group,
// and the mode in either case.
TEST_F(TextFileFault, ReplacedFileKeepsTheGroupTheWriterBelongsTo)
{
    const gid_t pupils = 100;
    struct Case {
        const char *label;
        std::vector<gid_t> writerGroups;
        unsigned mode;
        gid_t group;
    };
    const Case cases[] = {
        {"writer in the file's group", {pupils}, 0664, pupils},
        {"writer outside it", {}, 0666, kUnprivilegedId},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = WritableFolder(("folder" + std::to_string(index++)).c_str());
        const fs::path file = folder / "Мария.txt";
        WriteBytes(file, "");
        if (IsRoot()) {
            ASSERT_EQ(::chown(file.c_str(), 0, pupils), 0);
        }
        ::chmod(file.c_str(), c.mode);
        EXPECT_EQ(RunWithoutPrivileges([&] { return WriteStatus(file); }, c.writerGroups), 0);
        EXPECT_EQ(ReadBytes(file), Written());
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(st.st_gid, c.group);
    }
}

// A limit on file sizes (ulimit -f) fails the write with EFBIG, told like a full disk, instead of
// ending the program with a signal; the earlier file stays.
TEST_F(TextFileFault, FileSizeLimitFailsTheWriteAndEndsNothing)
{
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with an earlier file" : "without an earlier file");
        const fs::path folder = dir / (earlier ? "earlier" : "new");
        fs::create_directory(folder);
        if (earlier)
            WriteBytes(folder / "Мария.txt", "earlier\r\n");
        const Names before = ListNames(folder);
        const int code = RunInChild([&] {
            const struct rlimit none = {0, 0};
            if (::setrlimit(RLIMIT_FSIZE, &none) != 0)
                return 200;
            return WriteStatus(folder / "Мария.txt");
        });
        EXPECT_EQ(code, EFBIG) << (code == kChildDied ? "killed by a signal" : "");
        EXPECT_EQ(ListNames(folder), before);
        if (earlier) {
            EXPECT_EQ(ReadBytes(folder / "Мария.txt"), "earlier\r\n");
        }
    }
}
