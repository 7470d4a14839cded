#include "views/watcher.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace report {

namespace {
// What a results file's life brings: written in place, renamed over, created, deleted; and the
// folder itself going away.
constexpr uint32_t Events = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
                            | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr int PollMs = 1000;

// File systems that live on this computer's own disks or memory: every change to them passes
// through this kernel, so inotify hears it. Anything else (NFS, SMB/CIFS, FUSE, 9p, a network
// file system not named here) is polled: a folder polled without need costs a listing a second,
// one not polled that needed it freezes the teacher's table.
constexpr long LocalTypes[] = {
    EXT4_SUPER_MAGIC, // ext2, ext3, ext4
    XFS_SUPER_MAGIC,
    BTRFS_SUPER_MAGIC,
    TMPFS_MAGIC,
    RAMFS_MAGIC,
    F2FS_SUPER_MAGIC,
    0x3153464a, // JFS
    REISERFS_SUPER_MAGIC,
    MSDOS_SUPER_MAGIC, // vfat on a flash drive
    0x2011BAB0,        // exFAT, the kernel's own
    0x7366746e,        // NTFS, the kernel's ntfs3
    ISOFS_SUPER_MAGIC,
    UDF_SUPER_MAGIC,
    OVERLAYFS_SUPER_MAGIC,
    SQUASHFS_MAGIC,
    0x482b, // HFS+
    0x2fc12fc1, // ZFS
};
} // namespace

bool seesEveryChange(long fsType)
{
    // The type is a 32-bit number in a word that may carry its sign.
    for (long t : LocalTypes)
        if (quint32(t) == quint32(fsType))
            return true;
    return false;
}

FolderWatcher::FolderWatcher(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &FolderWatcher::pollDue);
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

void FolderWatcher::addWatch(const QString &folder, Watch &w)
{
    const QByteArray path = QFile::encodeName(folder);
    if (!w.known) {
        struct statfs fs {};
        if (::statfs(path.constData(), &fs) == 0) {
            w.known = true;
            w.remote = !seesEveryChange(long(fs.f_type));
        }
    }
    // A folder that is not there now is polled until it comes back (a share that dropped).
    if (w.wd < 0 && w.known && !w.remote && m_fd >= 0)
        w.wd = ::inotify_add_watch(m_fd, path.constData(), Events);
}

void FolderWatcher::setFolders(const QStringList &folders)
{
    const QSet<QString> wanted(folders.begin(), folders.end());
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        if (it.value().wd >= 0)
            ::inotify_rm_watch(m_fd, it.value().wd);
        it = m_watches.erase(it);
    }
    for (const QString &folder : folders)
        addWatch(folder, m_watches[folder]);
    // Locks come and go without a change to any file: they are asked once a second in every folder.
    if (m_polling && !m_watches.isEmpty() && !m_poll.isActive())
        m_poll.start();
    else if (m_watches.isEmpty())
        m_poll.stop();
}

QStringList FolderWatcher::polledFolders() const
{
    QStringList out;
    for (auto it = m_watches.cbegin(); it != m_watches.cend(); ++it)
        if (it.value().wd < 0)
            out << it.key();
    return out;
}

bool FolderWatcher::remotePolled() const
{
    for (const Watch &w : m_watches)
        if (w.remote)
            return true;
    return false;
}

void FolderWatcher::setPolling(bool on)
{
    m_polling = on;
    if (!on)
        m_poll.stop();
    else if (!m_watches.isEmpty())
        m_poll.start();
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
            // A folder that went away loses its watch and is polled by its path until one is there
            // again; the next setFolders asks for a watch on it. One moved away keeps its watch,
            // which would follow it to where it went: that one is given up.
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
                if (e->mask & (IN_IGNORED | IN_MOVE_SELF | IN_DELETE_SELF))
                    for (auto it = m_watches.begin(); it != m_watches.end(); ++it)
                        if (it.value().wd == e->wd) {
                            if (!(e->mask & IN_IGNORED))
                                ::inotify_rm_watch(m_fd, e->wd);
                            it.value().wd = -1;
                        }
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
