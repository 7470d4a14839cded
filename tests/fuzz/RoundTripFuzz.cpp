// Fuzzes the road from the pupil program's writer to the teacher's report: whatever attempt the
// pupil program can end with, the report reads back as one row with the same values.
#include "RoundTrip.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    // tmpfs where there is one: the writer syncs every file.
    static QTemporaryDir dir(QFileInfo::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/geotest-roundtrip-XXXXXX")
                                                                          : QDir::tempPath() + "/geotest-roundtrip-XXXXXX");
    if (!dir.isValid() || ::chdir(dir.path().toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "round-trip fuzz: no working folder\n");
        std::abort();
    }
    const std::string wrong = roundtrip::RoundTrip(data, size);
    if (!wrong.empty()) {
        std::fprintf(stderr, "round-trip fuzz: %s\n", wrong.c_str());
        std::abort();
    }
    return 0;
}
