// The designer's font families that this system lacks are drawn in installed substitutes, and
// the default font waits for the first paint without changing what anything is drawn in.
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "vcl/QtBridge.h"
#include "TestForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Case {
    const char *designed;
    const char *drawn;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.designed << " -> " << c.drawn;
}

class DesignerFamily : public ::testing::TestWithParam<Case> {};

// The family fontconfig drew with, without the foundry it names when several offer the family.
std::string DrawnFamily(const QFont &font)
{
    QString family = QFontInfo(font).family();
    if (const qsizetype bracket = family.indexOf(QLatin1String(" [")); bracket > 0)
        family.truncate(bracket);
    return family.toLower().toStdString();
}

} // namespace

TEST_P(DesignerFamily, IsDrawnInTheInstalledSubstituteOrAsItself)
{
    TFont font;
    font.Name = GetParam().designed;
    font.Height = 13;
    const QFont resolved = ToQFont(font);
    EXPECT_EQ(resolved.family().toStdString(), GetParam().drawn);
    EXPECT_EQ(DrawnFamily(resolved), QString::fromUtf8(GetParam().drawn).toLower().toStdString()); // and fontconfig agrees
    EXPECT_EQ(QFontInfo(resolved).pixelSize(), 13);
}

INSTANTIATE_TEST_SUITE_P(Families, DesignerFamily,
                         ::testing::Values(Case{"MS Sans Serif", "PT Sans"}, Case{"Meiryo", "PT Sans"},
                                           Case{"Monotype Corsiva", "Z003"}, Case{"PaladinRus", "PT Serif"},
                                           // An installed family is used as it is, whatever its letter case.
                                           Case{"DejaVu Sans", "DejaVu Sans"}, Case{"pt serif", "pt serif"}));

namespace {

// Every distinct font the two window descriptions name, as the reader makes it.
void CollectFonts(const QJsonValue &value, std::set<std::tuple<std::string, int, int>> &seen, std::vector<TFont> &fonts)
{
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            CollectFonts(item, seen, fonts);
        return;
    }
    if (!value.isObject())
        return;
    const QJsonObject object = value.toObject();
    const QJsonValue font = object.value(QLatin1String("properties")).toObject().value(QLatin1String("Font"));
    if (font.isObject()) {
        TFont f;
        const QJsonObject o = font.toObject();
        f.Name = AnsiString::FromUtf8(o.value(QLatin1String("Name")).toString().toStdString());
        f.Height = o.value(QLatin1String("Height")).toInt();
        for (const QJsonValue &style : o.value(QLatin1String("Style")).toArray()) {
            const QString name = style.toString();
            f.Bold = f.Bold || name == QLatin1String("fsBold");
            f.Italic = f.Italic || name == QLatin1String("fsItalic");
            f.Underline = f.Underline || name == QLatin1String("fsUnderline");
            f.StrikeOut = f.StrikeOut || name == QLatin1String("fsStrikeOut");
        }
        const int style = f.Bold | f.Italic << 1 | f.Underline << 2 | f.StrikeOut << 3;
        if (seen.insert({f.Name.ToUtf8(), f.Height, style}).second)
            fonts.push_back(f);
    }
    CollectFonts(object.value(QLatin1String("components")), seen, fonts);
}

std::vector<TFont> DescribedFonts()
{
    std::set<std::tuple<std::string, int, int>> seen;
    std::vector<TFont> fonts;
    for (const char *name : {"TForm1.json", "TForm2.json"}) {
        QFile file(QDir(QStringLiteral(GEOTEST_FORMS)).filePath(QLatin1String(name)));
        if (file.open(QIODevice::ReadOnly))
            CollectFonts(QJsonDocument::fromJson(file.readAll()).object(), seen, fonts);
    }
    return fonts;
}

struct Face {
    std::string family, style;
    int pixels;
    bool bold, italic;
    // What a control's font leaves to the default font and still changes the pixels.
    int strategy = 0, hinting = 0, stretch = 0;
    bool kerning = true;
    double letterSpacing = 0;
    friend bool operator==(const Face &, const Face &) = default;
};

std::ostream &operator<<(std::ostream &os, const Face &f)
{
    return os << f.family << " " << f.style << " " << f.pixels << "px" << (f.bold ? " bold" : "") << (f.italic ? " italic" : "")
              << " strategy " << f.strategy << " hinting " << f.hinting << " stretch " << f.stretch
              << (f.kerning ? " kerned" : "") << " spacing " << f.letterSpacing;
}

Face FaceOf(const QFont &font)
{
    const QFontInfo info(font);
    return {DrawnFamily(font), info.styleName().toStdString(), info.pixelSize(), info.bold(), info.italic(),
            font.styleStrategy(), font.hintingPreference(), font.stretch(), font.kerning(), font.letterSpacing()};
}

// The face a widget with the font is drawn in, under the application's default font of the moment.
Face DrawnFace(const QFont &font)
{
    QWidget window;
    QLabel label(QStringLiteral("Регистрация"), &window);
    label.setFont(font);
    return FaceOf(label.font());
}

class DescribedFont : public ::testing::TestWithParam<TFont> {};

} // namespace

// Found by the test framework next to TFont itself.
[[maybe_unused]] static void PrintTo(const TFont &f, std::ostream *os)
{
    *os << f.Name.ToUtf8() << " " << f.Height << (f.Bold ? " bold" : "") << (f.Italic ? " italic" : "")
        << (f.Underline ? " underlined" : "");
}

TEST(DescribedFonts, AreFoundInBothDescriptions)
{
    // The designer's default, a chancery and more than one size, or the table below tests little.
    EXPECT_GE(DescribedFonts().size(), 5u);
}

// Resolving the designer's family ourselves must end in the very face the toolkit would pick for
// the designer's name through the substitutes it is told of.
TEST_P(DescribedFont, IsTheFaceTheToolkitPicksForTheDesignersName)
{
    InstallFontSubstitutes();
    const TFont &f = GetParam();
    QFont designed(ToQString(f.Name));
    designed.setPixelSize(f.Height);
    designed.setBold(f.Bold);
    designed.setItalic(f.Italic);
    EXPECT_EQ(FaceOf(ToQFont(f)), FaceOf(designed));
}

// While the default font waits for the first paint, a control is drawn in what it is drawn in after.
TEST_P(DescribedFont, IsDrawnTheSameWhileTheDefaultFontWaits)
{
    const QFont font = ToQFont(GetParam());
    const Face after = DrawnFace(font);
    DeferDefaultFont();
    const Face waiting = DrawnFace(font);
    RestoreDefaultFont();
    EXPECT_EQ(waiting, after);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, DescribedFont, ::testing::ValuesIn(DescribedFonts()));

namespace {

// The theme's default font, and that it is looked up only after it is given back.
class DefaultFont : public ::testing::Test {
protected:
    void SetUp() override { theme_ = QApplication::font(); }
    void TearDown() override
    {
        RestoreDefaultFont();
        QApplication::setFont(theme_);
    }
    QFont theme_;
};

} // namespace

TEST_F(DefaultFont, IsTheDesignersDefaultUntilGivenBackOnce)
{
    const QFont standIn = ToQFont(TFont{});
    ASSERT_NE(theme_, standIn) << "the theme's default font is the designer's: nothing to wait for";
    DeferDefaultFont();
    EXPECT_EQ(QApplication::font(), standIn);
    DeferDefaultFont(); // a second call keeps the theme's font to give back
    RestoreDefaultFont();
    EXPECT_EQ(QApplication::font(), theme_);
    QApplication::setFont(standIn);
    RestoreDefaultFont(); // given back already: a later change stands
    EXPECT_EQ(QApplication::font(), standIn);
}

TEST_F(DefaultFont, IsGivenBackBeforeABoxIsShown)
{
    DeferDefaultFont();
    QFont inBox;
    bool boxSeen = false;
    QObject guard;
    // The box is modal: looked at from inside its loop, then closed. The bound ends a box that
    // never came up (its loop then ends with it).
    std::function<void(int)> look = [&](int tries) {
        if (QWidget *box = QApplication::activeModalWidget()) {
            boxSeen = true;
            inBox = QApplication::font();
            box->close();
        } else if (tries < 500) {
            QTimer::singleShot(10, &guard, [&look, tries] { look(tries + 1); });
        }
    };
    QTimer::singleShot(0, &guard, [&look] { look(0); });
    ShowModalBox(TBoxIcon::None, "geotest", "Текст", TFrameMargins{});
    ASSERT_TRUE(boxSeen);
    EXPECT_EQ(inBox, theme_);
}


TEST_F(DefaultFont, IsGivenBackOnceTheWindowsArePainted)
{
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    {
        TApplication app;
        TKeptForm *main = nullptr;
        app.CreateForm(main);
        DeferDefaultFont();
        main->Show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::font() == theme_; }, 10000))
            << "the windows were painted and the default font was not given back";
        main->Close();
    }
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
}
