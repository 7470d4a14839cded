// What other processes and crashes do to a file being written: a writer killed before CloseFile
// leaves nothing behind, writers racing for one new name cannot both have it, and file systems
// that cannot make a file without a name or a hard link are written other ways, with the same
// results.
#include "rtl/TextFile.h"
#include "tests/rtl/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace testfiles;

namespace {

using Names = std::vector<std::string>;

AnsiString NameOf(const fs::path &path) { return AnsiString::FromUtf8(path.string()); }

int WriteStatus(const fs::path &path, void (*open)(TextFile &), const std::string &text)
{
    try {
        TextFile f;
        AssignFile(f, NameOf(path));
        open(f);
        Write(f, AnsiString::FromBytes(text));
        WriteLn(f);
        CloseFile(f);
        return 0;
    } catch (const EInOutError &e) {
        return e.ErrorCode();
    }
}

// In a child: does this process really get EOPNOTSUPP for a file without a name?
bool UnnamedFilesRefused(const fs::path &dir)
{
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd < 0 && errno == EOPNOTSUPP;
}

constexpr int kFilterFailed = 200;

// What the file system of a case can do.
struct Storage {
    bool unnamed; // files without a name
    bool links;   // hard links
    const char *name;
};

void PrintTo(const Storage &storage, std::ostream *out)
{
    *out << storage.name;
}

// In a child: are hard links really refused?
bool HardLinksRefused()
{
    return ::link("/proc/self/exe", "/proc/self/cwd/.link-probe") != 0 && errno == EPERM;
}

// In a child: takes from it what the case's file system lacks; false if that failed.
bool Restrict(const Storage &storage, const fs::path &dir)
{
    if (!storage.unnamed && (!RefuseUnnamedFiles() || !UnnamedFilesRefused(dir)))
        return false;
    if (!storage.links && (!RefuseHardLinks() || !HardLinksRefused()))
        return false;
    return true;
}

class TextFileCrash : public ::testing::TestWithParam<Storage> {
protected:
    int InChild(const std::function<int()> &body)
    {
        return RunInChild([&] { return Restrict(GetParam(), dir.Path()) ? body() : kFilterFailed; });
    }

    TempDir dir;
};

std::string Mode(const ::testing::TestParamInfo<Storage> &info)
{
    return info.param.name;
}

} // namespace

// A kill -9 between Rewrite and CloseFile, such as a power cut or the session's end while the
// disk is slow: the folder holds exactly what it held before.
TEST(TextFileKilled, WriterKilledBeforeCloseLeavesTheFolderAsItWas)
{
    TempDir dir;
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with an earlier file" : "without an earlier file");
        if (earlier)
            WriteBytes(dir / "Мария.txt", "earlier\r\n");
        const Names before = ListNames(dir.Path());
        const int code = RunInChild([&] {
            TextFile f;
            AssignFile(f, NameOf(dir / "Мария.txt"));
            Rewrite(f);
            Write(f, "Мария Кузнецова");
            WriteLn(f);
            ::raise(SIGKILL);
            return 0;
        });
        EXPECT_EQ(code, kChildDied);
        EXPECT_EQ(ListNames(dir.Path()), before);
        if (earlier) {
            EXPECT_EQ(ReadBytes(dir / "Мария.txt"), "earlier\r\n");
        }
    }
}

// Where the file system lacks unnamed files, the same statements give the same files.
TEST_P(TextFileCrash, EveryWayOfWritingGivesTheSameFiles)
{
    const fs::path file = dir / "Мария.txt";
    const int code = InChild([&] {
        if (WriteStatus(file, Rewrite, "first") != 0)
            return 1;
        if (WriteStatus(file, Rewrite, "second") != 0)
            return 2;
        if (WriteStatus(dir / "new.txt", RewriteNew, "new") != 0)
            return 3;
        if (WriteStatus(file, RewriteNew, "third") != EEXIST)
            return 4;
        return 0;
    });
    ASSERT_NE(code, kFilterFailed) << "the child could not be kept from making unnamed files";
    EXPECT_EQ(code, 0) << "step " << code << " went wrong";
    EXPECT_EQ(ReadBytes(file), "second\r\n");
    EXPECT_EQ(ReadBytes(dir / "new.txt"), "new\r\n");
    EXPECT_EQ(ListNames(dir.Path()), (Names{"new.txt", "Мария.txt"}));
}

// Many programs claiming one name at the same moment: one has it, the others are told it is taken,
// and the file holds the one writer's text.
TEST_P(TextFileCrash, OneOfManyWritersAtOnceGetsANewName)
{
    constexpr int kWriters = 8;
    for (const bool placeholder : {false, true}) {
        SCOPED_TRACE(placeholder ? "over an empty file" : "under a free name");
        const fs::path folder = dir / (placeholder ? "placeholder" : "free");
        fs::create_directory(folder);
        const fs::path file = folder / "Мария.txt";
        if (placeholder)
            WriteBytes(file, "");

        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> writers;
        for (int i = 0; i < kWriters; ++i) {
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(gate[1]);
                if (!Restrict(GetParam(), folder))
                    ::_exit(kFilterFailed);
                char byte;
                [[maybe_unused]] const ssize_t n = ::read(gate[0], &byte, 1); // returns when the gate closes
                ::_exit(WriteStatus(file, RewriteNew, "writer " + std::to_string(i)));
            }
            writers.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]); // all at once
        std::vector<int> winners;
        for (int i = 0; i < kWriters; ++i) {
            int status = 0;
            ASSERT_EQ(::waitpid(writers[static_cast<size_t>(i)], &status, 0), writers[static_cast<size_t>(i)]);
            ASSERT_TRUE(WIFEXITED(status));
            const int code = WEXITSTATUS(status);
            ASSERT_NE(code, kFilterFailed);
            if (code == 0)
                winners.push_back(i);
            else
                EXPECT_EQ(code, EEXIST) << "writer " << i;
        }
        ASSERT_EQ(winners.size(), 1u) << "writers that had the name: " << winners.size();
        EXPECT_EQ(ReadBytes(file), "writer " + std::to_string(winners[0]) + "\r\n");
        EXPECT_EQ(ListNames(folder), Names{"Мария.txt"});
    }
}

// The last two as on a share or a stick: the name is claimed by creating it, not by a link.
INSTANTIATE_TEST_SUITE_P(Both, TextFileCrash,
                         ::testing::Values(Storage{false, true, "NamedTemporaryFile"}, Storage{true, true, "UnnamedTemporaryFile"},
                                           Storage{false, false, "NamedTemporaryFileWithoutHardLinks"},
                                           Storage{true, false, "UnnamedTemporaryFileWithoutHardLinks"}),
                         Mode);
