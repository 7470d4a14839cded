// The report's application around tests that run on tests/common's main: the report's names,
// language and settings, the settings in a folder of this process's own. ctest runs these
// programs side by side, and a settings file they shared would let one test read what
// another one wrote at the same moment; none of them may touch the teacher's real settings.
#include "app.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class ReportEnvironment : public ::testing::Environment {
public:
    // Before main: the toolkit reads these locations when it first needs them, which may be
    // while the application is being made.
    ReportEnvironment()
        : m_home(std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("geotest-report-test-XXXXXX"))))
    {
        if (!m_home->isValid()) {
            std::fprintf(stderr, "no folder for the tests' settings: %s\n", qPrintable(m_home->errorString()));
            std::exit(1);
        }
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            qputenv(name, QFile::encodeName(m_home->filePath(QString::fromLatin1(name))));
    }

    void SetUp() override
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        ASSERT_TRUE(app) << "these tests need a QApplication";
        report::setupApplication(*app);
        const QString settings = QSettings().fileName();
        ASSERT_TRUE(settings.startsWith(m_home->path() + u'/')) << settings.toStdString();
    }

    void TearDown() override { m_home.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// Registered before main, as GoogleTest allows for a main that is not ours.
[[maybe_unused]] ::testing::Environment *const environment = ::testing::AddGlobalTestEnvironment(new ReportEnvironment);

} // namespace
