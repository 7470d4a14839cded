// Where our controls must behave as the classic form designer's do and not as the toolkit does by default.
#include "rtl/SysUtils.h"
#include "rtl/System.h"
#include "vcl/Application.h"
#include "vcl/Dialogs.h"

#include <QAbstractItemView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "TestForm.h"
#include "common/TestSupport.h"

namespace {

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TTestForm>(nullptr, std::string(VCL_FIXTURES) + "/TTestForm.json");
        form->Load();
        form->Show();
    }
    std::unique_ptr<TTestForm> form;
};

} // namespace

TEST_F(Controls, RadioButtonsOfOneParentFormOneGroupThatTheProgramCanClear)
{
    ASSERT_TRUE(form->RadioButton2->Checked());
    QTest::mouseClick(form->RadioButton1->Widget(), Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_TRUE(form->RadioButton1->Checked());
    EXPECT_FALSE(form->RadioButton2->Checked());

    form->RadioButton1->SetChecked(false);
    EXPECT_FALSE(form->RadioButton1->Checked());
    EXPECT_FALSE(form->RadioButton2->Checked());
    EXPECT_FALSE(Native(form->RadioButton1)->isChecked());

    // Still one group afterwards.
    form->RadioButton2->SetChecked(true);
    QTest::mouseClick(form->RadioButton1->Widget(), Qt::LeftButton, {}, QPoint(6, 10));
    EXPECT_FALSE(form->RadioButton2->Checked());
}

// Tab stops on a radio button only while it is checked; with none checked it passes the group by.
// Static texts, hidden and disabled controls are never stops.
TEST_F(Controls, ARadioButtonIsATabStopOnlyWhileItIsChecked)
{
    const struct {
        const char *what;
        std::function<void()> arrange;
        std::vector<std::string> stops; // from the edit field on, in the order of Tab
    } cases[] = {
        {"none checked", [&] { form->RadioButton2->SetChecked(false); }, {"Edit1", "ComboBox1", "Button1"}},
        {"the first checked by the program", [&] { form->RadioButton1->SetChecked(true); },
         {"Edit1", "ComboBox1", "RadioButton1", "Button1"}},
        {"the second checked, as loaded", [] {}, {"Edit1", "ComboBox1", "RadioButton2", "Button1"}},
        {"the first checked by a click",
         [&] { QTest::mouseClick(form->RadioButton1->Widget(), Qt::LeftButton, {}, QPoint(6, 10)); },
         {"Edit1", "ComboBox1", "RadioButton1", "Button1"}},
        {"the checked one disabled", [&] { form->RadioButton2->SetEnabled(false); }, {"Edit1", "ComboBox1", "Button1"}},
    };
    auto name = [&](QWidget *w) {
        for (TControl *c : form->Children())
            if (c->Widget() == w)
                return c->Name().ToUtf8();
        return std::string(w ? w->metaObject()->className() : "nothing");
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        QApplication::setActiveWindow(form->Widget());
        c.arrange();
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
            std::vector<std::string> expected = c.stops, got;
            if (key == Qt::Key_Backtab)
                std::reverse(expected.begin() + 1, expected.end());
            form->Edit1->Widget()->setFocus(Qt::TabFocusReason);
            got.push_back(name(QApplication::focusWidget()));
            for (size_t i = 1; i < 2 * c.stops.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                if (QApplication::focusWidget() == form->Edit1->Widget())
                    break;
                got.push_back(name(QApplication::focusWidget()));
            }
            EXPECT_EQ(got, expected) << (key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
        }
    }
}

TEST_F(Controls, ComboBoxCompletesTypedTextFromItsItems)
{
    QLineEdit *edit = EditOf(form->ComboBox1);
    edit->setFocus();
    edit->selectAll(); // as after tabbing into it: the whole initial text highlighted

    struct Step {
        const char *keys;
        int index;
        const char *text;
        const char *highlighted;
        int changes;
    };
    const Step steps[] = {
        {"1", 0, "1 (Один)", " (Один)", 1},
        {"2", 2, "12 (Двенадцать)", " (Двенадцать)", 2},
        {" ", 2, "12 (Двенадцать)", "(Двенадцать)", 2}, // the same item again: no change event
        {"(д", 2, "12 (Двенадцать)", "венадцать)", 2},  // letter case is ignored
        {"x", -1, "12 (Дx", "", 3},                    // matches no item: typed as usual
    };
    for (const Step &s : steps) {
        Type(form->ComboBox1, QString::fromUtf8(s.keys));
        EXPECT_EQ(form->ComboBox1->ItemIndex(), s.index) << s.keys;
        EXPECT_EQ(edit->text(), QString::fromUtf8(s.text)) << s.keys;
        EXPECT_EQ(form->ComboBox1->Text(), AnsiString(s.text)) << s.keys;
        EXPECT_EQ(edit->selectedText(), QString::fromUtf8(s.highlighted)) << s.keys;
        EXPECT_EQ(form->changes, s.changes) << s.keys;
    }
    // The handler already sees the new index.
    EXPECT_EQ(form->indexAtChange, (std::vector<int>{0, 2, -1}));
}

TEST_F(Controls, FocusFromTheKeyboardOrTheWindowHighlightsTheWholeText)
{
    QLineEdit *edit = EditOf(form->ComboBox1);
    form->Widget()->activateWindow();
    QApplication::setActiveWindow(form->Widget());
    form->Edit1->Widget()->setFocus(Qt::OtherFocusReason);
    edit->setCursorPosition(3);
    ASSERT_FALSE(edit->hasSelectedText());
    QWidget *combo = form->ComboBox1->Widget();
    combo->setFocus(Qt::ActiveWindowFocusReason);
    ASSERT_TRUE(combo->hasFocus());
    EXPECT_EQ(edit->selectedText(), edit->text());
    // Keys go to the focus widget, the combo box itself, not to its line edit.
    Type(combo, "1");
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
}

TEST_F(Controls, BackspaceDeletesTheHighlightOrOneCharacterAndLeavesNoItemSelected)
{
    QLineEdit *edit = EditOf(form->ComboBox1);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(form->ComboBox1->Widget(), "2");
    ASSERT_EQ(form->ComboBox1->ItemIndex(), 1);
    QTest::keyClick(form->ComboBox1->Widget(), Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString("2"));
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form->changes, 2);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(form->changes, 3);
    EXPECT_EQ(form->indexAtChange.back(), -1);
}

TEST_F(Controls, ComboBoxChangesOnChoiceFromTheListButNotWhenTheProgramSetsTheIndex)
{
    QComboBox *combo = Native(form->ComboBox1);
    Choose(form->ComboBox1, 3);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 3);
    EXPECT_EQ(combo->lineEdit()->text(), QString::fromUtf8("абв"));
    EXPECT_EQ(form->changes, 1);

    form->ComboBox1->SetItemIndex(1);
    EXPECT_EQ(form->ComboBox1->Text(), AnsiString("2 (Два)"));
    EXPECT_EQ(form->changes, 1);

    // Enter with the list closed confirms nothing and raises nothing.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(form->changes, 1);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 1);
}

TEST_F(Controls, LabelsAndSelfSizingStaticTextsSizeThemselvesToTheirCaption)
{
    const int before = form->Label1->Width();
    EXPECT_GT(before, 10); // the designed 10 × 10 gave way to the caption's size
    form->Label1->SetCaption("Подпись гораздо длиннее прежней");
    EXPECT_GT(form->Label1->Width(), before);
    EXPECT_EQ(form->Label1->Widget()->width(), form->Label1->Width());

    // Empty, the self-sizing text keeps its designed size; given a text, it fits it on one line.
    EXPECT_EQ(form->StaticText2->Width(), 4);
    EXPECT_EQ(form->StaticText2->Height(), 4);
    form->StaticText2->SetCaption("Имя Фамилия, 9Б");
    EXPECT_GT(form->StaticText2->Width(), 50);
    EXPECT_LT(form->StaticText2->Height(), 40);

    // A fixed-size text keeps its box and wraps inside it.
    EXPECT_EQ(form->StaticText1->Width(), 100);
    EXPECT_EQ(form->StaticText1->Height(), 40);
    EXPECT_TRUE(Native(form->StaticText1)->wordWrap());
}

// A static text is a window of its own: it lies above the labels and paints its background, so a
// long caption that reaches a label hides it instead of being printed over it.
TEST_F(Controls, AStaticTextLiesAboveTheLabelsAndHidesWhatItCovers)
{
    EXPECT_GT(StackIndex(form->StaticText1), StackIndex(form->Label1));
    EXPECT_GT(StackIndex(form->StaticText2), StackIndex(form->Label1));
    EXPECT_TRUE(form->StaticText1->Widget()->autoFillBackground());
    EXPECT_TRUE(form->StaticText2->Widget()->autoFillBackground());

    // An empty fixed-size text laid over the label: only the window's background shows there.
    const QRect label(form->Label1->Left(), form->Label1->Top(), form->Label1->Width(), form->Label1->Height());
    auto inked = [&] {
        const QImage shot = form->Widget()->grab(label).toImage();
        const QRgb background = form->Widget()->palette().color(QPalette::Window).rgb();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                n += shot.pixel(x, y) != background;
        return n;
    };
    ASSERT_GT(inked(), 20) << "the label shows no ink: the test would prove nothing";
    form->StaticText1->SetCaption("");
    form->StaticText1->SetBounds(label.left(), label.top(), label.width(), label.height());
    EXPECT_EQ(inked(), 0);
}

TEST_F(Controls, AmpersandMarksAMnemonicUnlessAStaticTextSwitchesItOff)
{
    const QString head = QStringLiteral("<p style=\"white-space:pre-wrap; margin:0\">"), tail = QStringLiteral("</p>");
    const struct {
        const char *caption;
        const char *rich; // what the toolkit is given between the paragraph's tags
    } cases[] = {
        {"Том & Джерри", "Том <u> </u>Джерри"},
        {"&Да", "<u>Д</u>а"},
        {"A&&B", "A&amp;B"},
        {"в конце &", "в конце "},
        {"&<b>", "<u>&lt;</u>b&gt;"},
    };
    QLabel *label = Native(form->StaticText2);
    for (const auto &c : cases) {
        form->StaticText2->SetShowAccelChar(true);
        form->StaticText2->SetCaption(c.caption);
        EXPECT_EQ(label->textFormat(), Qt::RichText) << c.caption;
        EXPECT_EQ(label->text(), head + QString::fromUtf8(c.rich) + tail) << c.caption;
        // Switched off, the caption is shown as it stands.
        form->StaticText2->SetShowAccelChar(false);
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << c.caption;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.caption)) << c.caption;
    }
    // A label always marks its mnemonic.
    form->Label1->SetCaption("&Да");
    EXPECT_EQ(Native(form->Label1)->text(), head + QString::fromUtf8("<u>Д</u>а") + tail);
}

TEST_F(Controls, RepeatedBlanksAreShownAsTheyStand)
{
    auto *label = Native(form->StaticText1);
    form->StaticText1->SetCaption("если  угол");
    EXPECT_EQ(label->text(), QString::fromUtf8("если  угол"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(Controls, PictureIsDrawnAtNaturalSizeTopLeftAndCutOffAtTheBox)
{
    form->Image1->Show();
    QWidget *w = form->Image1->Widget();
    EXPECT_EQ(w->size(), QSize(30, 50)); // the box, not the 40 × 30 picture
    const QImage shot = w->grab().toImage();
    const QImage &picture = form->Image1->Picture();
    EXPECT_EQ(shot.pixelColor(0, 0).rgb(), picture.pixelColor(0, 0).rgb());
    EXPECT_EQ(shot.pixelColor(29, 15).rgb(), picture.pixelColor(29, 15).rgb());
    // Below the picture the box shows the window's background.
    EXPECT_EQ(shot.pixelColor(5, 45).rgb(), w->palette().color(QPalette::Window).rgb());
}

TEST_F(Controls, OnlyTheProgramTicksACheckList)
{
    QListWidget *list = Native(form->CheckListBox1);
    EXPECT_FALSE(list->isEnabled());
    form->CheckListBox1->SetEnabled(true); // even where the pupil could reach it
    const QRect row = list->visualItemRect(list->item(1));
    auto stillUnticked = [&](const std::string &how) {
        EXPECT_FALSE(form->CheckListBox1->Checked(1)) << how;
        EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked) << how;
    };
    // A click anywhere along the row, its check box included, and Space on the item.
    for (int x = row.left() + 1; x < row.left() + 30; x += 2) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, row.center().y()));
        stillUnticked("a click at x = " + std::to_string(x));
    }
    list->setCurrentRow(1);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    stillUnticked("Space");

    form->CheckListBox1->SetChecked(1, true);
    EXPECT_TRUE(form->CheckListBox1->Checked(1));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(row.height(), 13);
}

// The clock of the test window stops at the finish: a disabled timer brings no tick.
TEST_F(Controls, TheTimerTicksOnlyWhileEnabled)
{
    form->Timer1->SetInterval(1);
    form->Timer1->SetEnabled(false);
    QTest::qWait(30);
    EXPECT_EQ(form->ticks, 0);
    form->Timer1->SetEnabled(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->ticks > 0; }, 5000));
    form->Timer1->SetEnabled(false);
    const int stopped = form->ticks;
    QTest::qWait(30);
    EXPECT_EQ(form->ticks, stopped);
}

TEST_F(Controls, EditTextArrivesInWindows1251AndEnterPressesNothing)
{
    Type(form->Edit1->Widget(), QString::fromUtf8("Мария😀中"));
    EXPECT_EQ(form->Edit1->Text(), AnsiString("Мария??"));
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_Return);
    QTest::keyClick(form->Edit1->Widget(), Qt::Key_Escape);
    EXPECT_EQ(form->clicks, 0);
    EXPECT_TRUE(form->Widget()->isVisible());
}

TEST_F(Controls, CaptionsAreAccessibleNames)
{
    EXPECT_EQ(form->RadioButton1->Widget()->accessibleName(), QString::fromUtf8("а"));
    form->RadioButton1->SetCaption("б) 9");
    EXPECT_EQ(form->RadioButton1->Widget()->accessibleName(), QString::fromUtf8("б) 9"));
    EXPECT_EQ(form->Button1->Widget()->accessibleName(), QString::fromUtf8("Нажать"));
}

// An error that escapes a handler is reported where the event came in, as an uncaught error is at
// the top level, and the program goes on: the next event reaches its handler again.
TEST_F(Controls, AnErrorInAHandlerGoesToTheErrorReporterAndTheProgramGoesOn)
{
    std::vector<AnsiString> reported;
    SetErrorReporter([&](const AnsiString &text) { reported.push_back(text); });
    const struct {
        const char *what;
        std::function<void()> fire;
    } sources[] = {
        {"a click on the button", [&] { QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton); }},
        {"a click on the radio button", [&] { QTest::mouseClick(form->RadioButton1->Widget(), Qt::LeftButton, {}, QPoint(6, 10)); }},
        {"a choice from the list", [&] { Choose(form->ComboBox1, 1); }},
        {"typing into the combo box", [&] { Type(form->ComboBox1, "1"); }},
        {"typing into the edit field", [&] { Type(form->Edit1, "x"); }},
        {"a clock tick", [&] { form->Timer1->DoTimer(); }},
    };
    const struct {
        std::function<void()> fault;
        const char *report;
    } faults[] = {
        {[] { throw Exception("Сбой в обработчике"); }, "Сбой в обработчике"},
        {[] { throw std::runtime_error("bad state"); }, "Внутренняя ошибка программы: bad state"},
    };
    ::testing::internal::CaptureStderr();
    for (const auto &fault : faults)
        for (const auto &source : sources) {
            reported.clear();
            form->inEveryHandler = fault.fault;
            EXPECT_NO_THROW(source.fire()) << source.what;
            EXPECT_EQ(reported, std::vector<AnsiString>{fault.report}) << source.what;
        }
    const std::string err = ::testing::internal::GetCapturedStderr();
    SetErrorReporter(nullptr);
    EXPECT_NE(err.find("Сбой в обработчике\n"), std::string::npos); // standard error has it too

    form->inEveryHandler = nullptr;
    const int before = form->clicks;
    QTest::mouseClick(form->Button1->Widget(), Qt::LeftButton);
    EXPECT_EQ(form->clicks, before + 1);
}

// The application puts ShowMessage and the report of an error into boxes of its own: captioned
// with its title, one OK button, the program's CR LF shown as line breaks, and centred on the
// screen by the box's outer size.
TEST(MessageBoxes, TheApplicationShowsMessagesAndErrorsInItsOwnBoxes)
{
    Application->Initialize();
    const AnsiString crlf = AnsiString::FromBytes("\r\n");
    const BoxSeen message = WhileTheBoxIsOpen([&] { ShowMessage("Первая строка" + crlf + "вторая"); });
    const BoxSeen error = WhileTheBoxIsOpen([] { ReportError(std::make_exception_ptr(Exception("Ошибка ввода-вывода"))); });
    SetMessageSink(nullptr);
    SetErrorReporter(nullptr);

    ASSERT_TRUE(message.shown);
    EXPECT_EQ(message.title, QString::fromStdString(Application->Title().ToUtf8()));
    EXPECT_EQ(message.title, QStringLiteral("vcl_tests")); // the executable's file name
    EXPECT_EQ(message.text, QString::fromUtf8("Первая строка\nвторая"));
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);
    EXPECT_EQ(message.buttons, 1);
    EXPECT_TRUE(message.okButton);
    EXPECT_LE((message.centre - QGuiApplication::primaryScreen()->geometry().center()).manhattanLength(), 2);

    ASSERT_TRUE(error.shown);
    EXPECT_EQ(error.title, message.title);
    EXPECT_EQ(error.text, QString::fromUtf8("Ошибка ввода-вывода"));
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.buttons, 1);
}

TEST(ShowMessage, GoesToTheInstalledSink)
{
    std::vector<AnsiString> shown;
    TMessageSink old = SetMessageSink([&](const AnsiString &text) { shown.push_back(text); });
    ShowMessage("Задача решена верно");
    SetMessageSink(old);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], AnsiString("Задача решена верно"));
}
