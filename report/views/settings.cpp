#include "views/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QVariant>

#include <cstdlib>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace report {

namespace {

// File systems that are views of the running system, not places where files are kept.
constexpr unsigned long PseudoTypes[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,  DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,    TRACEFS_MAGIC, SECURITYFS_MAGIC,  BPF_FS_MAGIC,       0x6e736673 /* nsfs */,
    0x42494e4d /* binfmt_misc */,
};

bool pseudoFileSystem(const char *path)
{
    struct statfs fs {};
    if (::statfs(path, &fs) != 0)
        return true; // what cannot be asked is not opened on its own
    for (unsigned long t : PseudoTypes)
        if (quint32(t) == quint32(fs.f_type))
            return true;
    return false;
}

} // namespace

std::optional<bool> settingsBool(const QSettings &settings, const QString &key)
{
    const QVariant v = settings.value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = v.toString();
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    return std::nullopt;
}

bool isChoosableFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    char *resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return false;
    const QByteArray real(resolved);
    std::free(resolved);
    for (const char *system : {"/proc", "/sys", "/dev"}) {
        const QByteArray s(system);
        if (real == s || real.startsWith(s + '/'))
            return false;
    }
    struct stat st {};
    return ::stat(real.constData(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(real.constData(), R_OK | X_OK) == 0
           && !pseudoFileSystem(real.constData());
}

QString rememberedFolder(const QString &key)
{
    const QVariant v = QSettings().value(key);
    if (v.typeId() != QMetaType::QString)
        return {};
    const QString folder = v.toString();
    return isChoosableFolder(folder) ? folder : QString();
}

RememberedFolders rememberedFolders()
{
    const QSettings settings;
    RememberedFolders r;
    const QVariant v = settings.value(FoldersSetting);
    // One folder is stored as a plain string, several as a list.
    QStringList folders;
    if (v.typeId() == QMetaType::QString)
        folders << v.toString();
    else if (v.typeId() == QMetaType::QStringList)
        folders = v.toStringList();
    for (const QString &f : std::as_const(folders))
        if (isChoosableFolder(f) && !r.folders.contains(f))
            r.folders << f;
    r.subfolders = settingsBool(settings, SubfoldersSetting);
    return r;
}

namespace {
// The same folders in another order are the same lesson.
QString classListKey(QStringList folders)
{
    folders.sort();
    return folders.join(u'\n');
}
} // namespace

QString rememberedClassList(const QStringList &folders)
{
    const QVariant v = QSettings().value(ClassListsSetting);
    if (v.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant path = v.toMap().value(classListKey(folders));
    if (path.typeId() != QMetaType::QString)
        return {};
    const QString list = path.toString();
    struct stat st {};
    // Only a file a teacher could have chosen: a path kept in a hand-edited setting must not make
    // the program read a device or a pipe. One that is gone is given, so that its absence is told.
    if (!QDir::isAbsolutePath(list))
        return {};
    if (::stat(QFile::encodeName(list).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return {};
    return list;
}

void rememberClassList(const QStringList &folders, const QString &path)
{
    QSettings settings;
    const QVariant v = settings.value(ClassListsSetting);
    QVariantMap lists = v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
    if (path.isEmpty())
        lists.remove(classListKey(folders));
    else
        lists.insert(classListKey(folders), path);
    settings.setValue(ClassListsSetting, lists);
}

AttemptRule rememberedAttemptRule()
{
    const QVariant v = QSettings().value(AttemptSetting);
    if (v.typeId() != QMetaType::QString)
        return AttemptRule::Last;
    return attemptRuleFromName(v.toString()).value_or(AttemptRule::Last);
}

void rememberAttemptRule(AttemptRule rule)
{
    QSettings().setValue(AttemptSetting, attemptRuleName(rule));
}

} // namespace report
