#include "views/watcher.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// FUSE file systems over this computer's own files or disks: bindfs forwards locks to the files
// beneath, and the others are used from this computer alone, so its kernel's locks are all the
// locks there are.
constexpr const char *LocalFuse[] = {
    "bindfs", "mergerfs", "ntfs-3g", "ntfs", "exfat", "exfat-fuse", "fusefat", "fuse-overlayfs",
    "unionfs", "unionfs-fuse", "encfs", "gocryptfs", "squashfuse", "fuse2fs", "archivemount", "fuse-zip",
};

bool listed(const QByteArray &name, const auto &table)
{
    for (const char *n : table)
        if (name == n)
            return true;
    return false;
}

// Mount points escape a blank, a tab, a line feed and a backslash as \ and three octal digits.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char d : digits)
                ok = ok && d >= '0' && d <= '7';
            if (ok) {
                out += char(digits.toInt(nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool contains(const QByteArray &mountPoint, const QByteArray &path)
{
    if (mountPoint == "/")
        return path.startsWith('/');
    return path == mountPoint || (path.startsWith(mountPoint) && path[mountPoint.size()] == '/');
}

} // namespace

std::optional<MountEntry> mountHolding(const QByteArray &mountinfo, const QByteArray &path, quint64 device)
{
    std::optional<MountEntry> last, lastOfDevice;
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields...] - type source super-options
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 10)
            continue;
        qsizetype dash = 6;
        while (dash < f.size() && f[dash] != "-")
            ++dash;
        if (dash + 1 >= f.size())
            continue;
        MountEntry e;
        e.mountPoint = unescaped(f[4]);
        if (!contains(e.mountPoint, path))
            continue;
        e.type = f[dash + 1];
        e.source = dash + 2 < f.size() ? unescaped(f[dash + 2]) : QByteArray();
        e.options = dash + 3 < f.size() ? f[dash + 3] : QByteArray();
        const QList<QByteArray> mm = f[2].split(':');
        if (mm.size() == 2)
            e.device = quint64(::makedev(mm[0].toUInt(), mm[1].toUInt()));
        if (device != 0 && e.device == device)
            lastOfDevice = e;
        last = std::move(e);
    }
    return lastOfDevice ? lastOfDevice : last;
}

LockReach lockReach(const MountEntry &mount)
{
    const QByteArray &type = mount.type;
    // A FUSE file system on a block device is a disk of this computer.
    if (type == "fuseblk" || type.startsWith("fuseblk."))
        return LockReach::Everyone;
    if (type == "fuse" || type.startsWith("fuse.")) {
        const QByteArray subtype = type.mid(5);
        if (listed(subtype, LocalFuse) || showsAFolder(mount))
            return LockReach::Everyone;
        // Every other FUSE file system counts as a client of a file server: smbnetfs, sshfs,
        // curlftpfs, davfs2, rclone, s3fs, gcsfuse and their like, and those not known here. Its
        // "free" cannot be told from a lock it does not pass on, and a working pupil shown as
        // stopped is worse than a guess that says it is one.
        return LockReach::ThisComputer;
    }
    const QList<QByteArray> options = mount.options.split(',');
    if (type == "nfs" || type == "nfs4") {
        for (const QByteArray &o : options)
            if (o == "nolock" || o == "local_lock=all" || o == "local_lock=posix")
                return LockReach::ThisComputer;
    }
    if (type == "cifs" || type == "smb3") {
        for (const QByteArray &o : options)
            if (o == "nobrl")
                return LockReach::ThisComputer;
    }
    return LockReach::Everyone;
}

bool showsAFolder(const MountEntry &mount)
{
    // bindfs built on the newer FUSE library gives no subtype, only the folder it shows.
    return (mount.type == "fuse" || mount.type == "fuse.bindfs") && mount.source.startsWith('/');
}

LockReach lockReachIn(const QByteArray &mountinfo, const QByteArray &path, quint64 device)
{
    QByteArray at = path;
    // A bound on folders shown through folders: a mount that shows itself must not loop.
    for (int depth = 0; depth < 8; ++depth) {
        const std::optional<MountEntry> mount = mountHolding(mountinfo, at, depth == 0 ? device : 0);
        if (!mount)
            return LockReach::Everyone;
        const LockReach reach = lockReach(*mount);
        if (reach == LockReach::ThisComputer || !showsAFolder(*mount))
            return reach;
        // The same place in the folder beneath.
        const QByteArray rest = mount->mountPoint == "/" ? at.mid(1) : at.mid(mount->mountPoint.size() + 1);
        at = rest.isEmpty() ? mount->source : mount->source + '/' + rest;
    }
    return LockReach::Everyone;
}

QByteArray readMountinfo()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    // A procfs file tells no size: read to its end.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return f.readAll();
}

LockReach lockReachOf(const QString &path, const QByteArray &mountinfo)
{
    if (mountinfo.isEmpty())
        return LockReach::Everyone;
    const QByteArray name = QFile::encodeName(path);
    char *real = ::realpath(name.constData(), nullptr);
    if (!real)
        return LockReach::Everyone;
    const QByteArray resolved(real);
    ::free(real);
    struct stat st {};
    const quint64 device = ::stat(resolved.constData(), &st) == 0 ? quint64(st.st_dev) : 0;
    return lockReachIn(mountinfo, resolved, device);
}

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

void FolderWatcher::addFolders(const QStringList &folders)
{
    for (const QString &f : folders)
        addFolder(f);
}

void FolderWatcher::addFolder(const QString &folder)
{
    addWatch(folder, m_watches[folder]);
    if (m_polling && !m_poll.isActive())
        m_poll.start();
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

FolderWatcher::Changes FolderWatcher::takeChanges()
{
    return std::exchange(m_changes, Changes());
}

void FolderWatcher::readEvents()
{
    // The entries named are what the next scan reads again.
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
                const QString *folder = nullptr;
                for (auto it = m_watches.cbegin(); it != m_watches.cend() && !folder; ++it)
                    if (it.value().wd == e->wd)
                        folder = &it.key();
                if (e->mask & IN_Q_OVERFLOW || !folder || e->len == 0)
                    m_changes.everything = true; // events lost, or the folder itself
                else
                    m_changes.names[*folder].insert(QByteArray(e->name));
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
