/*
 * Turns termination signals into a normal call from the event loop. The handler writes to a pipe,
 * a socket notifier on its read end wakes the loop, and the callback runs there.
 */
#include "ApplicationParts.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler may only write a byte; the message loop reads it and does the rest.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void CloseOnStopSignals(std::function<void()> close)
{
    // A valid descriptor means an earlier call made the pipe, so the first callback stays.
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [close = std::move(close)] {
        char buffer[16];
        // Draining the non-blocking pipe merges queued signals into one close call and lets the
        // notifier go quiet.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        close();
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        sigaction(sig, &action, nullptr);
}
