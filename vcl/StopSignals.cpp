#include "ApplicationParts.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler may only write a byte; the message loop reads it and does the rest.
int signalPipe[2] = {-1, -1};
bool stopRequested = false;

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool StopRequested()
{
    return stopRequested;
}

void CloseOnStopSignals(std::function<void()> close)
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [close = std::move(close)] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        // The session is ending: nobody will answer a box, so none may hold the program.
        stopRequested = true;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QDialog *>(window); box && box->isVisible())
                box->done(QDialog::Rejected);
        close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &action, nullptr);
}
