// Forming the results file's name and writing its 31 lines, as the program does at the end,
// into a folder on the working disk and into one on a memory file system.
#include "program/Results.h"
#include "zam1/zam1.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
