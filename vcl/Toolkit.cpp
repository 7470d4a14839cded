#include "ApplicationParts.h"
#include "Platform.h"

#include "rtl/AnsiString.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

bool toolkitStarting = false;
bool toolkitMessagesWanted = false;
QtMessageHandler previousHandler = nullptr;

// The toolkit's warnings (a missing runtime folder, a font it substitutes) are for developers: a
// normal run prints nothing. GEOTEST_DEBUG=1 lets them through to standard error.
void QuietMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (toolkitStarting && type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n",
                     AnsiString("Не удалось открыть окно: нет графического дисплея. "
                                "Запустите программу в графическом сеансе.")
                         .ToUtf8()
                         .c_str());
        std::fflush(stderr);
        ::_exit(2);
    }
    if ((toolkitMessagesWanted || type == QtFatalMsg) && previousHandler)
        previousHandler(type, context, message);
}

} // namespace

std::string ExecutableName()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "geotest";
    return QFileInfo(QString::fromLocal8Bit(path, static_cast<qsizetype>(n))).fileName().toStdString();
}

void StartToolkit(std::string &programName)
{
    // The toolkit keeps argc and argv for its whole life.
    static int argc = 1;
    static char *argv[] = {programName.data(), nullptr};
    const char *debug = std::getenv("GEOTEST_DEBUG");
    toolkitMessagesWanted = debug && *debug && std::string_view(debug) != "0";
    previousHandler = qInstallMessageHandler(QuietMessageHandler);
    SelectDisplayPlatform();
    toolkitStarting = true;
    new QApplication(argc, argv);
    toolkitStarting = false;
}
