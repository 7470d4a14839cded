#include "views/watcher.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace report {

namespace {
// What a results file's life brings: written in place, renamed over, created, deleted; and the
// folder itself going away.
constexpr uint32_t Events = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                            | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr int PollMs = 1000;
} // namespace

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &FolderWatcher::changed);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    }
}

FolderWatcher::~FolderWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatcher::setFolders(const QStringList &folders)
{
    const QSet<QString> wanted(folders.begin(), folders.end());
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value() >= 0)
            ::inotify_rm_watch(m_fd, it.value());
        it = m_watches.erase(it);
    }
    bool missing = false;
    for (const QString &folder : folders) {
        auto it = m_watches.find(folder);
        if (it == m_watches.end())
            it = m_watches.insert(folder, m_fd < 0 ? -1 : ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), Events));
        else if (it.value() < 0 && m_fd >= 0)
            it.value() = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), Events);
        missing = missing || it.value() < 0;
    }
    if (missing && !m_poll.isActive())
        m_poll.start();
    else if (!missing)
        m_poll.stop();
}

void FolderWatcher::readEvents()
{
    // Only that something changed matters: the scan finds out what.
    alignas(inotify_event) char buffer[16 * 1024];
    bool any = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            any = true;
            // A folder that went away loses its watch; the next setFolders asks for it again.
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                if (e->mask & IN_IGNORED)
                    for (auto it = m_watches.begin(); it != m_watches.end(); ++it)
                        if (it.value() == e->wd)
                            it.value() = -1;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained
    }
    if (any)
        emit changed();
}

} // namespace report
