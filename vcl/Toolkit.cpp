/*
 * Finds the program's file name and starts the Qt application with a message handler that behaves
 * differently during startup. While the flag is up, a fatal message prints one line and ends the
 * process with code 2. Afterwards messages pass to the handler that was installed before.
 */
#include "ApplicationParts.h"

#include "rtl/AnsiString.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace {

bool toolkitStarting = false;
QtMessageHandler previousHandler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (toolkitStarting) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n",
                         AnsiString("Не удалось открыть окно: нет графического дисплея. "
                                    "Запустите программу в графическом сеансе.")
                             .ToUtf8()
                             .c_str());
            std::fflush(stderr);
            ::_exit(2);
        }
        if (context.category && QByteArray(context.category).startsWith("qt.qpa"))
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

std::string ExecutableName()
{
    // readlink writes no terminating zero, so the length n travels with the buffer.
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
    // argv points into the caller's string, which must outlive the application and not be
    // reallocated.
    static char *argv[] = {programName.data(), nullptr};
    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    // Raised before construction because the platform plugin is loaded inside the constructor.
    toolkitStarting = true;
    new QApplication(argc, argv);
    toolkitStarting = false;
}
