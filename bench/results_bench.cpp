// Forming the results file's name and writing its 31 lines, as the program does at the end,
// into a folder on the working disk and into one on a memory file system; and the same bytes
// written at once, to show what the per-statement writes cost.
#include "program/Results.h"
#include "zam1/zam1.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

void FillAttempt()
{
    ResultRecord.StudentName = AnsiString("Иван");
    ResultRecord.StudentSurname = AnsiString("Петров");
    ResultRecord.StudentClass = AnsiString("9Б");
    ResultRecord.ElapsedText = AnsiString("12:34");
    for (int n = 1; n <= 25; ++n) {
        ResultRecord.SolvedFlags[n] = n % 3 != 0;
        ResultRecord.CorrectFlags[n] = n % 2 == 0;
    }
    SolvedCount = 17;
    CorrectCount = 12;
    ResultRecord.Mark = MarkForCorrectAnswers(CorrectCount);
}

std::string FileSystemOf(const std::string &dir)
{
    struct statfs fs {};
    if (::statfs(dir.c_str(), &fs) != 0)
        return "?";
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext4";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x794c7630: return "overlayfs";
    default: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "fs 0x%lx", static_cast<unsigned long>(fs.f_type));
        return buf;
    }
    }
}

void EnterFolder(benchmark::State &state, const std::string &dir)
{
    if (::chdir(dir.c_str()) != 0)
        state.SkipWithError(("cannot enter " + dir).c_str());
    state.SetLabel(dir + " (" + FileSystemOf(dir) + ")");
}

void NameOnly(benchmark::State &state)
{
    FillAttempt();
    for (auto _ : state) {
        AnsiString name = ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname, ResultRecord.StudentClass);
        benchmark::DoNotOptimize(name);
    }
}

// The whole step at the program's end: the name, then the file, synced with its folder.
void NameAndWrite(benchmark::State &state, const std::string &dir)
{
    FillAttempt();
    EnterFolder(state, dir);
    for (auto _ : state) {
        AnsiString name = ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname, ResultRecord.StudentClass);
        TextFile file;
        WriteResultsFile(file, name);
    }
}

// The same bytes in the same safe way (temporary file, fsync, rename, fsync of the folder), but
// handed to the system in one write instead of one per Write statement: what a buffered
// TextFile would cost.
void SameBytesInOneWrite(benchmark::State &state, const std::string &dir, bool sync)
{
    FillAttempt();
    EnterFolder(state, dir);
    const AnsiString name = ResultsFileNameFor(ResultRecord.StudentName, ResultRecord.StudentSurname, ResultRecord.StudentClass);
    {
        TextFile file;
        WriteResultsFile(file, name);
    }
    // On disk the name is in UTF-8, as the program's file layer encodes it.
    const std::string path = name.ToUtf8();
    std::string bytes;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        std::fclose(f);
    }
    if (bytes.empty()) {
        state.SkipWithError("the written results file could not be read back");
        return;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    for (auto _ : state) {
        std::string temp = "." + path + ".XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("mkostemp failed");
            break;
        }
        bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ok = (!sync || ::fsync(fd) == 0) && ok;
        ok = ::close(fd) == 0 && ok;
        ok = ::rename(temp.c_str(), path.c_str()) == 0 && ok;
        if (sync) {
            const int dirFd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::fsync(dirFd);
            ::close(dirFd);
        }
        if (!ok) {
            state.SkipWithError("writing failed");
            break;
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Our own arguments come first: --dir LABEL=PATH, once per folder to write into.
    std::vector<std::pair<std::string, std::string>> dirs;
    std::vector<char *> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--dir") && i + 1 < argc) {
            const std::string spec = argv[++i];
            const auto eq = spec.find('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "--dir wants LABEL=PATH\n");
                return 2;
            }
            dirs.emplace_back(spec.substr(0, eq), spec.substr(eq + 1));
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (dirs.empty()) {
        char tmpl[] = "/tmp/geotest-results-XXXXXX";
        if (!::mkdtemp(tmpl))
            return 2;
        dirs.emplace_back("tmp", tmpl);
    }

    benchmark::RegisterBenchmark("ResultsFileNameFor", NameOnly);
    for (const auto &[label, dir] : dirs)
        benchmark::RegisterBenchmark(("NameAndWriteResultsFile/" + label).c_str(), NameAndWrite, dir)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    for (const auto &[label, dir] : dirs)
        benchmark::RegisterBenchmark(("SameBytesInOneWrite/" + label).c_str(), SameBytesInOneWrite, dir, true)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    // Only to show how much of the time is the two fsyncs; the program keeps them.
    for (const auto &[label, dir] : dirs)
        benchmark::RegisterBenchmark(("SameBytesInOneWrite_WithoutFsync_ForComparisonOnly/" + label).c_str(),
                                     SameBytesInOneWrite, dir, false)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);

    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
