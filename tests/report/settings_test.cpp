// What the window remembers is read back strictly: a hand-edited settings file with a wrong value
// or a system folder in it changes nothing and opens nothing on its own.
#include "mainwindow.h"
#include "settings.h"
#include "support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace report;
using namespace report::test;

namespace {

// The settings file as a teacher (or anyone) might leave it after editing it by hand.
void writeSettings(const QByteArray &general)
{
    const QString path = QSettings().fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    const QByteArray text = "[General]\n" + general + "\n";
    ASSERT_EQ(f.write(text), text.size());
    f.close();
}

} // namespace

TEST(StrictSettings, AYesOrNoIsReadOnlyWhenItIsOne)
{
    struct Case {
        const char *line;
        std::optional<bool> want;
    };
    const Case cases[] = {
        {"subfolders=true", true}, {"subfolders=false", false}, {"subfolders=banana", std::nullopt},
        {"subfolders=1", std::nullopt}, {"subfolders=", std::nullopt}, {"subfolders=True", std::nullopt},
        {"other=true", std::nullopt}, {"subfolders=@ByteArray(true)", std::nullopt},
    };
    for (const Case &c : cases) {
        writeSettings(c.line);
        const QSettings settings;
        EXPECT_EQ(settingsBool(settings, SubfoldersSetting), c.want) << c.line;
    }
    // What the program itself writes reads back.
    QSettings().clear();
    QSettings().setValue(SubfoldersSetting, true);
    EXPECT_EQ(settingsBool(QSettings(), SubfoldersSetting), true);
}

TEST(StrictSettings, TheWindowTakesNoWrongValueForYes)
{
    writeSettings("subfolders=banana");
    MainWindow window;
    QAction *subfolders = nullptr;
    for (QAction *a : window.findChildren<QAction *>())
        if (a->text() == u"С вложенными папками")
            subfolders = a;
    ASSERT_TRUE(subfolders);
    EXPECT_FALSE(subfolders->isChecked());
}

TEST(StrictSettings, OnlyAFolderAUserCouldHaveChosenIsOpenedOnItsOwn)
{
    TempFolder tmp;
    const QString good = tmp.filePath(QStringLiteral("9 класс"));
    ASSERT_TRUE(QDir().mkpath(good));
    const QString file = tmp.filePath(QStringLiteral("файл.txt"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    const QString toProc = tmp.filePath(QStringLiteral("ссылка на proc"));
    ASSERT_EQ(::symlink("/proc", QFile::encodeName(toProc).constData()), 0);
    const QString toGood = tmp.filePath(QStringLiteral("ссылка на класс"));
    ASSERT_EQ(::symlink(QFile::encodeName(good).constData(), QFile::encodeName(toGood).constData()), 0);

    struct Case {
        QString path;
        bool choosable;
    };
    const Case cases[] = {
        {good, true},
        {toGood, true},
        {QStringLiteral("/proc"), false},
        {QStringLiteral("/proc/self"), false},
        {QStringLiteral("/sys/kernel"), false},
        {QStringLiteral("/dev"), false},
        {QStringLiteral("/dev/shm"), false},
        {toProc, false},
        {file, false},
        {tmp.filePath(QStringLiteral("нет такой")), false},
        {QStringLiteral("9 класс"), false}, // relative: to what?
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isChoosableFolder(c.path), c.choosable) << c.path.toStdString();

    // Remembered folders: the system's are dropped, the teacher's kept in order.
    QSettings().clear();
    QSettings().setValue(FoldersSetting, QStringList{QStringLiteral("/proc"), good, QStringLiteral("/dev"), toGood});
    EXPECT_EQ(rememberedFolders().folders, (QStringList{good, toGood}));
    QSettings().setValue(FoldersSetting, QStringLiteral("/proc"));
    EXPECT_EQ(rememberedFolders().folders, QStringList());
    QSettings().setValue(ExportFolderSetting, QStringLiteral("/sys"));
    EXPECT_EQ(rememberedFolder(ExportFolderSetting), QString());
    QSettings().setValue(ExportFolderSetting, good);
    EXPECT_EQ(rememberedFolder(ExportFolderSetting), good);
}

// A class list remembered beside folders is taken back only as a path to something that is, or
// was, a file; the same folders in another order are the same lesson.
TEST(StrictSettings, RememberedClassListIsAFileOrNothing)
{
    QSettings().clear();
    TempFolder tmp;
    const QString a = tmp.filePath(QStringLiteral("a")), b = tmp.filePath(QStringLiteral("b"));
    const QString list = tmp.filePath(QStringLiteral("9А.csv"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    rememberClassList({a, b}, list);
    EXPECT_EQ(rememberedClassList({b, a}), list);
    EXPECT_EQ(rememberedClassList({a}), QString());
    const struct {
        const char *name;
        QVariant value;
        QString want;
    } table[] = {
        {"not a map", QStringLiteral("banana"), {}},
        {"a relative path", QVariantMap{{a, QStringLiteral("9А.csv")}}, {}},
        {"a device", QVariantMap{{a, QStringLiteral("/dev/zero")}}, {}},
        {"a folder", QVariantMap{{a, tmp.path()}}, {}},
        {"not a text", QVariantMap{{a, 5}}, {}},
        // Gone since: given, so that the window can say so.
        {"a file gone", QVariantMap{{a, tmp.filePath(QStringLiteral("нет.csv"))}}, tmp.filePath(QStringLiteral("нет.csv"))},
    };
    for (const auto &c : table) {
        QSettings().setValue(ClassListsSetting, c.value);
        EXPECT_EQ(rememberedClassList({a}), c.want) << c.name;
    }
    // Forgetting one lesson's list keeps the others'.
    QSettings().remove(ClassListsSetting);
    rememberClassList({a}, list);
    rememberClassList({b}, list);
    rememberClassList({a}, QString());
    EXPECT_EQ(rememberedClassList({a}), QString());
    EXPECT_EQ(rememberedClassList({b}), list);
}

// The attempt rule is kept by its command-line name; anything else is the last attempt, also in
// the window that reads it.
TEST(StrictSettings, RememberedAttemptRuleIsOneOfItsNames)
{
    const struct {
        const char *line;
        AttemptRule want;
    } table[] = {
        {"attempt=best", AttemptRule::Best}, {"attempt=first", AttemptRule::First}, {"attempt=last", AttemptRule::Last},
        {"attempt=Best", AttemptRule::Last}, {"attempt=banana", AttemptRule::Last}, {"attempt=1", AttemptRule::Last},
        {"attempt=", AttemptRule::Last},     {"attempt=@ByteArray(best)", AttemptRule::Last},
        {"attempt=best, first", AttemptRule::Last}, {"other=best", AttemptRule::Last},
    };
    for (const auto &c : table) {
        writeSettings(c.line);
        EXPECT_EQ(rememberedAttemptRule(), c.want) << c.line;
        EXPECT_EQ(MainWindow().attemptRule(), c.want) << c.line;
    }
    // What the program itself writes reads back.
    QSettings().clear();
    for (AttemptRule rule : AttemptRules) {
        rememberAttemptRule(rule);
        EXPECT_EQ(QSettings().value(AttemptSetting).toString(), attemptRuleName(rule));
        EXPECT_EQ(rememberedAttemptRule(), rule) << attemptRuleName(rule).toStdString();
    }
}
