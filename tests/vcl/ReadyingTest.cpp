// Controls that are not made yet are readied ahead (their fonts found and loaded) from the pupil's
// first key or click on, while the window they belong to is open. Readying makes no widget and
// changes nothing a control holds, and the font it loads is the very one the widget draws with.
#include "TestForm.h"
#include "vcl/Application.h"
#include "vcl/QtBridge.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<TControl *> ControlsOf(TForm &form)
{
    std::vector<TControl *> controls;
    for (TComponent *component : form.Components())
        if (auto *control = dynamic_cast<TControl *>(component))
            controls.push_back(control);
    return controls;
}

// The fixture's window shown one pixel high: what Tab cannot reach stays unmade.
std::unique_ptr<TTestForm> ShownAsAStrip()
{
    std::unique_ptr<TTestForm> form = LoadedWithFirstRowFree();
    form->SetHeight(1);
    form->Show();
    return form;
}

void Press(QWidget *target, bool key)
{
    if (key) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(target, &press);
    } else {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 0), target->mapToGlobal(QPointF(1, 0)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    }
}

// Readying takes one turn of the loop per control: this many turns are plenty for the fixture.
constexpr int Turns = 200;

bool AllUnmadeReadied(TForm &form)
{
    for (TControl *c : ControlsOf(form))
        if (!c->HasWidget() && !c->Prepared())
            return false;
    return true;
}

void TurnUntil(TForm &form, bool waitForAll)
{
    for (int i = 0; i < Turns && !(waitForAll && AllUnmadeReadied(form)); ++i)
        QCoreApplication::processEvents();
}

enum class Input { None, Key, Click };

struct Case {
    const char *name;
    Input input;
    bool closedFirst; // the window is closed before the input comes
    bool readied;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

const Case kCases[] = {
    {"a key readies them", Input::Key, false, true},
    {"a click readies them", Input::Click, false, true},
    {"nothing is readied before any input", Input::None, false, false},
    {"a closed window is left alone", Input::Key, true, false},
};

class Readying : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(Readying, FromTheFirstInputOnUnmadeControlsAreReadiedAndNoneIsMade)
{
    const Case &c = GetParam();
    std::unique_ptr<TTestForm> form = ShownAsAStrip();
    std::vector<bool> made;
    for (TControl *control : ControlsOf(*form))
        made.push_back(control->HasWidget());
    ASSERT_NE(std::count(made.begin(), made.end(), false), 0) << "the fixture leaves nothing unmade";

    form->PrepareOnFirstInput();
    TurnUntil(*form, false); // the loop turning alone readies nothing
    if (c.closedFirst)
        form->Close();
    if (c.input != Input::None)
        Press(form->Widget(), c.input == Input::Key);
    TurnUntil(*form, c.readied);

    const std::vector<TControl *> controls = ControlsOf(*form);
    for (size_t i = 0; i < controls.size(); ++i) {
        EXPECT_EQ(controls[i]->HasWidget(), made[i]) << controls[i]->Name().ToUtf8() << ": readying made or lost a widget";
        if (!made[i]) {
            EXPECT_EQ(controls[i]->Prepared(), c.readied) << controls[i]->Name().ToUtf8();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Readying, ::testing::ValuesIn(kCases));

TEST(Readying, TheFontReadiedIsTheOneEachWidgetDrawsWith)
{
    // Each kind sets its widget's font its own way; a font readied under another request would be
    // loaded a second time at the press. A desktop's theme may give the application's font more
    // than a family and a size; what a control's own font leaves open comes from there.
    const QFont themeFont = QApplication::font();
    QFont desktopFont = themeFont;
    desktopFont.setStyleStrategy(QFont::PreferAntialias);
    desktopFont.setHintingPreference(QFont::PreferNoHinting);
    desktopFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    QApplication::setFont(desktopFont);
    std::unique_ptr<TTestForm> form = ShownAsAStrip();
    TFont bold = form->Font();
    bold.Bold = true;
    bold.Height = 14;
    form->StaticText1->SetFont(bold);
    form->MakeAllWidgets();
    for (TControl *control : ControlsOf(*form)) {
        EXPECT_EQ(control->Widget()->font(), WidgetFont(control->Font())) << control->Name().ToUtf8();
        EXPECT_EQ(control->Widget()->font().key(), WidgetFont(control->Font()).key()) << control->Name().ToUtf8();
    }
    form.reset();
    QApplication::setFont(themeFont);
}


TEST(Readying, TheApplicationReadiesFromTheFirstInputAfterEveryWindowIsPainted)
{
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    TApplication app;
    TKeptForm *main = nullptr;
    app.CreateForm(main);
    main->Bevel1->SetTop(1);
    main->SetHeight(1);
    // Input after the window is shown but before it is painted readies nothing, even once it is.
    main->Show();
    Press(main->Widget(), true);

    QObject steps;
    bool readiedBeforeInput = false, readied = false, bounded = false;
    int turns = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &steps, [&] {
        // The window is painted within the first turns, with no input after it; from then on a key
        // is pressed each turn, the first ones perhaps still before the paint.
        if (++turns <= 20)
            for (TControl *c : ControlsOf(*main))
                readiedBeforeInput = readiedBeforeInput || c->Prepared();
        else
            Press(main->Widget(), true);
        if (turns > 20 && AllUnmadeReadied(*main)) {
            readied = true;
            main->Close();
        }
    });
    poll.start(10);
    QTimer::singleShot(10000, &steps, [&] {
        bounded = true;
        QCoreApplication::quit();
    });
    app.Run();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);

    EXPECT_FALSE(readiedBeforeInput) << "controls were readied before any input after the first paint";
    EXPECT_TRUE(readied) << "the first input after the first paint readied nothing";
    EXPECT_FALSE(bounded);
}
