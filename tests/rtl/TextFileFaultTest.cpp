// Writes that the system refuses: each fault is staged for real, also when the tests run as root,
// and the earlier file of the same name must survive with no temporary file left beside it.
#include "rtl/TextFile.h"
#include "tests/rtl/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include <unistd.h>

using namespace testfiles;

namespace {

const char kContent[] = "Мария Кузнецова ;Класс - 9Б";

// One whole write of a small file; returns 0, or the error code of the statement that failed.
int WriteStatus(const fs::path &path)
{
    try {
        TextFile f;
        AssignFile(f, AnsiString::FromUtf8(path.string()));
        Rewrite(f);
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

TEST_F(TextFileFault, FullDisk)
{
    REQUIRE_ROOT_FOR_MOUNT();
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "with an earlier file" : "without an earlier file");
        const fs::path disk = dir / (earlier ? "disk1" : "disk2");
        fs::create_directory(disk);
        TmpfsMount mount(disk, "size=16k,mode=0755");
        ASSERT_TRUE(mount.Mounted()) << "mount -t tmpfs: " << mount.Error();
        if (earlier)
            WriteBytes(disk / "Мария.txt", "earlier\r\n");
        ASSERT_EQ(FillUp(disk / "filler"), ENOSPC) << "the tmpfs did not fill up";
        const Names before = ListNames(disk);

        {
            TextFile f;
            AssignFile(f, AnsiString::FromUtf8((disk / "Мария.txt").string()));
            try {
                Rewrite(f);
                Write(f, kContent);
                FAIL() << "a write to a full disk succeeded";
            } catch (const EInOutError &e) {
                EXPECT_EQ(e.ErrorCode(), ENOSPC);
                EXPECT_NE(e.Message().Bytes().find(AnsiString("нет места на диске").Bytes()), std::string::npos)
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

TEST_F(TextFileFault, ReadOnlyFileSystem)
{
    REQUIRE_ROOT_FOR_MOUNT();
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "with an earlier file" : "without an earlier file");
        const fs::path disk = dir / (earlier ? "disk1" : "disk2");
        fs::create_directory(disk);
        TmpfsMount mount(disk, "size=16k,mode=0755");
        ASSERT_TRUE(mount.Mounted()) << "mount -t tmpfs: " << mount.Error();
        if (earlier)
            WriteBytes(disk / "Мария.txt", "earlier\r\n");
        ASSERT_TRUE(mount.RemountReadOnly()) << "mount -o remount,ro: " << mount.Error();
        ASSERT_NE(::access(disk.c_str(), W_OK), 0);
        ASSERT_EQ(errno, EROFS);
        const Names before = ListNames(disk);

        TextFile f;
        AssignFile(f, AnsiString::FromUtf8((disk / "Мария.txt").string()));
        try {
            Rewrite(f);
            FAIL() << "opening for writing on a read-only file system succeeded";
        } catch (const EInOutError &e) {
            EXPECT_EQ(e.ErrorCode(), EROFS);
            EXPECT_NE(e.Message().Bytes().find(AnsiString("только для чтения").Bytes()), std::string::npos)
                << e.Message().ToUtf8();
        }
        EXPECT_EQ(ListNames(disk), before);
        if (earlier) {
            EXPECT_EQ(ReadBytes(disk / "Мария.txt"), "earlier\r\n");
        }
    }
}
