// The test window as the pupil uses it: its initial state, choosing a task, judging answers,
// the clock and the finish.
#include "common/AttemptFixture.h"
#include "common/Golden.h"
#include "common/Layout.h"
#include "rtl/SysUtils.h"
#include "zam1/TaskBank.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>
#include <QLineEdit>
#include <QWidget>

namespace {

// The right option of each task as the task bank's fixture writes it down ("task N, key K"), so
// that judging is checked against the bank as written, not against the table that judges.
const std::map<int, int> &FixtureKeys()
{
    static const std::map<int, int> keys = [] {
        std::map<int, int> read;
        std::ifstream in(TASKBANK_FIXTURE);
        for (std::string line; std::getline(in, line);) {
            int task = 0, key = 0;
            char end = 0;
            if (std::sscanf(line.c_str(), "task %d, key %d%c", &task, &key, &end) == 2)
                read[task] = key;
        }
        return read;
    }();
    return keys;
}

// The key of a task, or 0 (no option) when the fixture lacks it: then TaskKeysFixture fails.
int Key(int task)
{
    const auto it = FixtureKeys().find(task);
    return it == FixtureKeys().end() ? 0 : it->second;
}

class TestWindow : public AttemptFixture {
protected:
    // As the pupil does it: choosing from the open list.
    void Choose(int task)
    {
        ::Choose(Form1->ComboBox1, task - 1);
        ASSERT_EQ(Form1->ComboBox1->ItemIndex(), task - 1);
    }
    TRadioButton *Option(int k) const
    {
        TRadioButton *const options[4] = {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4};
        return options[k - 1];
    }
    void Answer(int task, int option)
    {
        Choose(task);
        if (option > 0)
            Option(option)->SetChecked(true);
        Form1->Button2->DoClick();
    }
    // The summary's seven lines, the last two telling where the results are (or why not).
    static AnsiString Summary(int solved, int right, const char *time, int mark, const char *sixth, const char *seventh)
    {
        const AnsiString crlf = AnsiString::FromBytes("\r\n");
        return "Тестирование завершено!" + crlf + "Вы приступили к решению " + IntToStr(solved) + " задач" + crlf +
               "Из них решено верно: " + IntToStr(right) + crlf + "Время, затраченное на прохождение теста: " + time +
               crlf + "Ваша оценка - " + IntToStr(mark) + crlf + sixth + crlf + seventh;
    }
};

} // namespace

TEST_F(TestWindow, StartsAsTheCaptionStripWithEveryControlInItsInitialState)
{
    EXPECT_EQ(Form1->Caption(), AnsiString("Зарегистрируйтесь. Задания появятся после нажатия на кнопку"));
    EXPECT_EQ(Form1->Left(), 264);
    EXPECT_EQ(Form1->Top(), 162);
    EXPECT_EQ(Form1->Width(), 720);
    EXPECT_EQ(Form1->Height(), 27);
    EXPECT_EQ(Application->MainForm(), Form1);
    EXPECT_FALSE(Form1->Visible()); // shown when the message loop starts
    EXPECT_TRUE(Form2->Visible());

    EXPECT_FALSE(Form1->ComboBox1->Enabled());
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form1->ComboBox1->Text(), AnsiString("Выберите Номер Задания"));
    ASSERT_EQ(Form1->ComboBox1->ItemCount(), 25);
    for (int p = 0; p < 25; ++p)
        EXPECT_EQ(Form1->ComboBox1->Item(p), TaskBank(p).Topic) << p;
    for (TRadioButton *r : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4}) {
        EXPECT_FALSE(r->Enabled());
        EXPECT_FALSE(r->Checked());
        EXPECT_TRUE(r->Caption().IsEmpty());
    }
    for (TCheckListBox *list : {Form1->CheckListBox1, Form1->CheckListBox2}) {
        EXPECT_FALSE(list->Enabled());
        ASSERT_EQ(list->ItemCount(), 25);
        for (int p = 0; p < 25; ++p) {
            EXPECT_EQ(list->Item(p), IntToStr(p + 1));
            EXPECT_FALSE(list->Checked(p));
        }
    }
    for (TControl *hidden : std::initializer_list<TControl *>{Form1->Button1, Form1->Button2, Form1->Button3, Form1->Image1, Form1->Image2})
        EXPECT_FALSE(hidden->Visible()) << hidden->Name().ToUtf8();
    EXPECT_EQ(Form1->StaticText2->Caption(), AnsiString("0"));
    EXPECT_EQ(Form1->StaticText3->Caption(), AnsiString("0"));
    EXPECT_EQ(Form1->Label3->Caption(), AnsiString("0:00"));
    EXPECT_EQ(Form1->StaticText4->Caption(), AnsiString("Имя, Фамилия, Класс"));
    EXPECT_TRUE(Form1->StaticText1->Caption().IsEmpty());
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Timer1->Interval(), 1000);
    EXPECT_EQ(Form1->Image1->PictureWidth(), 153);
    EXPECT_EQ(Form1->Image1->PictureHeight(), 76);
    EXPECT_EQ(Form1->Image2->PictureWidth(), 188);
    EXPECT_EQ(Form1->Image2->PictureHeight(), 75);

    // The five events reach their handlers.
    EXPECT_TRUE(Form1->ComboBox1->OnChange);
    EXPECT_TRUE(Form1->Button1->OnClick);
    EXPECT_TRUE(Form1->Button2->OnClick);
    EXPECT_TRUE(Form1->Button3->OnClick);
    EXPECT_TRUE(Form1->Timer1->OnTimer);
}

// The whole window as its description builds it, against the designed layout.
TEST_F(TestWindow, LaidOutAsDesigned)
{
    ExpectLinesAsInFixture(LayoutOf(Form1), ZAM1_FIXTURES "/TForm1.layout.txt");
}

// The window loads hidden, so its labels measure their captions once it shows: those in its client
// area before it is first painted, the rest as soon as every window has been painted.
TEST_F(TestWindow, LabelsAreSizedToTheirCaptionsOnceTheWindowShows)
{
    auto sized = [](const TLabel *l) { return QSize(l->Width(), l->Height()) == Native(l)->sizeHint(); };
    const std::initializer_list<const TLabel *> labels = {Form1->Label1,  Form1->Label3, Form1->Label4, Form1->Label5,
                                                          Form1->Label6,  Form1->Label7, Form1->Label9, Form1->Label10,
                                                          Form1->Label11, Form1->Label12};
    Form1->Show();
    EXPECT_TRUE(sized(Form1->Label1)) << "in the caption strip's client area";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(labels.begin(), labels.end(), sized); }, 5000));
    for (const TLabel *l : labels) {
        EXPECT_TRUE(sized(l)) << l->Name().ToUtf8();
        EXPECT_EQ(l->Widget()->geometry(), QRect(l->Left(), l->Top(), l->Width(), l->Height())) << l->Name().ToUtf8();
    }
}

TEST_F(TestWindow, StackingWhereControlsOverlap)
{
    EXPECT_GT(StackIndex(Form1->Button1), StackIndex(Form1->Button3)); // the exit button lies above the finish button
    EXPECT_GT(StackIndex(Form1->RadioButton1), StackIndex(Form1->Label7));
    EXPECT_GT(StackIndex(Form1->Image1), StackIndex(Form1->Bevel2)); // pictures are drawn over the earlier bevel
    EXPECT_GT(StackIndex(Form1->CheckListBox1), StackIndex(Form1->Bevel1));
    // A long identity reaches the heading «Статистика»: the static text covers it, opaque.
    EXPECT_GT(StackIndex(Form1->StaticText4), StackIndex(Form1->Label12));
    EXPECT_TRUE(Form1->StaticText4->Widget()->autoFillBackground());
}

TEST_F(TestWindow, ChoosingATaskShowsItsQuestionAndOptionsWithNoneChecked)
{
    Register();
    // Each option in turn is left checked from the task before.
    const struct {
        int task, checkedBefore;
    } cases[] = {{1, 3}, {4, 1}, {12, 4}, {25, 2}};
    for (const auto [task, checkedBefore] : cases) {
        SCOPED_TRACE("task " + std::to_string(task));
        Option(checkedBefore)->SetChecked(true);
        Form1->Image1->Show();
        Choose(task);
        const TTaskEntry &t = TaskBank(task - 1);
        EXPECT_EQ(Form1->StaticText1->Caption(), t.Question);
        for (int k = 1; k <= 4; ++k) {
            EXPECT_EQ(Option(k)->Caption(), t.Options[k - 1]);
            EXPECT_FALSE(Option(k)->Checked());
        }
        EXPECT_TRUE(Form1->Button2->Visible());
        EXPECT_FALSE(Form1->Image1->Visible());
        EXPECT_FALSE(Form1->Image2->Visible());
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(TestWindow, TypingIntoTheTaskListChoosesTasksAndBackspaceLeavesTheShownTaskAlone)
{
    Register();
    Form1->Show();
    QLineEdit *edit = EditOf(Form1->ComboBox1);
    edit->setFocus();
    edit->selectAll();
    QWidget *combo = Form1->ComboBox1->Widget();
    Type(combo, "1");
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(Form1->StaticText1->Caption(), TaskBank(0).Question);
    Type(combo, "2");
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), 11);
    EXPECT_EQ(Form1->StaticText1->Caption(), TaskBank(11).Question);
    EXPECT_EQ(edit->text(), QString::fromStdU16String(TaskBank(11).Topic.ToUtf16()));

    Form1->RadioButton2->SetChecked(true);
    QTest::keyClick(combo, Qt::Key_Backspace);
    EXPECT_EQ(Form1->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(Form1->StaticText1->Caption(), TaskBank(11).Question);
    EXPECT_TRUE(Form1->RadioButton2->Checked());
    // With no task chosen, the answer button does nothing.
    Form1->Button2->DoClick();
    EXPECT_EQ(SolvedCount, 0);
    EXPECT_TRUE(messages.empty());
}

struct JudgeCase {
    int task;
    int option; // 0: none checked
    bool right;
};

void PrintTo(const JudgeCase &c, std::ostream *os)
{
    *os << "task " << c.task << " option " << c.option;
}

class Judging : public TestWindow, public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(Judging, TheKeysOptionIsRightAndEveryOtherWrong)
{
    const JudgeCase c = GetParam();
    Register();
    const int p = c.task - 1;
    // While the box is open, everything is already up to date, the file on the disk included.
    onMessage = [&] {
        EXPECT_EQ(Form1->StaticText2->Caption(), AnsiString("1"));
        EXPECT_EQ(Form1->Image1->Visible(), c.right);
        const std::vector<std::string> saved = SavedLines();
        ASSERT_EQ(saved.size(), 31u);
        EXPECT_EQ(saved[2], std::string("Решено задач - 1; Из них верно - ") + (c.right ? "1" : "0"));
        const std::string number = std::to_string(c.task);
        EXPECT_EQ(saved[3 + c.task], std::string(5 - number.size(), ' ') + number + "    +    " + (c.right ? "+" : "-"));
    };
    Answer(c.task, c.option);

    EXPECT_EQ(SolvedCount, 1);
    EXPECT_EQ(CorrectCount, c.right ? 1 : 0);
    for (int n = 1; n <= 25; ++n) {
        EXPECT_EQ(Answered[n], n == c.task ? 1 : 0);
        EXPECT_EQ(ResultRecord.SolvedFlags[n], n == c.task ? 1 : 0);
        EXPECT_EQ(ResultRecord.CorrectFlags[n], n == c.task && c.right ? 1 : 0);
        EXPECT_EQ(Form1->CheckListBox1->Checked(n - 1), n == c.task);
        EXPECT_EQ(Form1->CheckListBox2->Checked(n - 1), n == c.task && c.right);
    }
    EXPECT_EQ(Form1->StaticText2->Caption(), AnsiString("1"));
    EXPECT_EQ(Form1->StaticText3->Caption(), AnsiString(c.right ? "1" : "0"));
    EXPECT_EQ(Form1->Image1->Visible(), c.right);
    EXPECT_EQ(Form1->Image2->Visible(), !c.right);
    const std::string verdict = c.right ? "message: Задача решена верно" : "message: Задача решена неверно";
    EXPECT_EQ(events, (std::vector<std::string>{verdict}));
    // The answer button and the options stay as they were.
    EXPECT_TRUE(Form1->Button2->Visible());
    EXPECT_TRUE(Form1->RadioButton1->Enabled());
    (void)p;
}

std::vector<JudgeCase> JudgeCases()
{
    std::vector<JudgeCase> cases;
    // The first and last task, task 4 with "6" twice, task 20 whose right option is 2.
    for (int task : {1, 4, 20, 25}) {
        const int key = Key(task);
        for (int option = 0; option <= 4; ++option)
            cases.push_back({task, option, option == key});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tasks, Judging, ::testing::ValuesIn(JudgeCases()),
                         [](const auto &info) { return "Task" + std::to_string(info.param.task) + "_Option" + std::to_string(info.param.option); });

TEST(TaskKeysFixture, HoldsOneOfTheFourOptionsForEveryTask)
{
    ASSERT_EQ(FixtureKeys().size(), 25u) << TASKBANK_FIXTURE;
    for (const auto &[task, key] : FixtureKeys()) {
        EXPECT_TRUE(task >= 1 && task <= 25) << task;
        EXPECT_TRUE(key >= 1 && key <= 4) << "task " << task;
    }
}

TEST_F(TestWindow, KeysOfTheFourTasksInTheTable)
{
    EXPECT_EQ(TaskBank(0).Key, 4);
    EXPECT_EQ(TaskBank(3).Key, 2);
    EXPECT_EQ(TaskBank(19).Key, 2);
    EXPECT_EQ(TaskBank(24).Key, 1);
}

TEST_F(TestWindow, ATaskIsAnsweredOnlyOnce)
{
    Register();
    Answer(7, Key(7));
    ASSERT_EQ(CorrectCount, 1);
    events.clear();
    // Another option, a second press: refused, and the first answer stands.
    Option(1)->SetChecked(true);
    Form1->Button2->DoClick();
    EXPECT_EQ(events, (std::vector<std::string>{"message: Вы уже решали эту задачу!"}));
    EXPECT_EQ(SolvedCount, 1);
    EXPECT_EQ(CorrectCount, 1);
    EXPECT_TRUE(Form1->Image1->Visible()); // the picture of the first press stays
    EXPECT_FALSE(Form1->Image2->Visible());

    // Choosing it again shows it with the answer button hidden.
    Choose(8);
    Choose(7);
    EXPECT_FALSE(Form1->Button2->Visible());
    EXPECT_FALSE(Form1->Image1->Visible());
    Choose(8);
    EXPECT_TRUE(Form1->Button2->Visible());
}

TEST_F(TestWindow, AllRightAndAllWrong)
{
    Register();
    for (int task = 1; task <= 25; ++task)
        Answer(task, Key(task));
    EXPECT_EQ(Form1->StaticText2->Caption(), AnsiString("25"));
    EXPECT_EQ(Form1->StaticText3->Caption(), AnsiString("25"));
    for (int p = 0; p < 25; ++p)
        EXPECT_TRUE(Form1->CheckListBox2->Checked(p));

    SetUp();
    Register();
    for (int task = 1; task <= 25; ++task)
        Answer(task, Key(task) % 4 + 1);
    EXPECT_EQ(Form1->StaticText2->Caption(), AnsiString("25"));
    EXPECT_EQ(Form1->StaticText3->Caption(), AnsiString("0"));
    for (int p = 0; p < 25; ++p) {
        EXPECT_TRUE(Form1->CheckListBox1->Checked(p));
        EXPECT_FALSE(Form1->CheckListBox2->Checked(p));
    }
}

TEST_F(TestWindow, ClockShowsMinutesAndTwoDigitSeconds)
{
    Register();
    const struct {
        int ticks;
        const char *shown;
    } cases[] = {{1, "0:01"}, {59, "0:59"}, {60, "1:00"}, {187, "3:07"}, {605, "10:05"}, {255 * 60 + 59, "255:59"}, {256 * 60, "256:00"}};
    int done = 0;
    for (const auto &c : cases) {
        for (; done < c.ticks; ++done)
            Form1->Timer1->DoTimer();
        EXPECT_EQ(Form1->Label3->Caption(), AnsiString(c.shown)) << c.ticks;
    }
    EXPECT_LT(Seconds, 60);
}

TEST_F(TestWindow, ClockLabelWidensAsItsTextGrows)
{
    Register();
    const int narrow = Form1->Label3->Width();
    for (int i = 0; i < 600; ++i)
        Form1->Timer1->DoTimer();
    EXPECT_GT(Form1->Label3->Width(), narrow);
}

TEST_F(TestWindow, FinishingWithNoAnswers)
{
    Register();
    for (int i = 0; i < 727; ++i)
        Form1->Timer1->DoTimer();
    onMessage = [&] {
        EXPECT_TRUE(Form1->Button3->Visible()); // the buttons swap after the box is closed
        // The summary names a file that already holds the time and the mark.
        const std::vector<std::string> saved = SavedLines();
        ASSERT_EQ(saved.size(), 31u);
        EXPECT_EQ(saved[1], "Времени потрачено - 12:07");
        EXPECT_EQ(saved[30], "Оценка - 1");
    };
    Form1->Button3->DoClick();

    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(ResultRecord.ElapsedText.Str(), AnsiString("12:07"));
    EXPECT_EQ(ResultRecord.Mark, 1);
    const AnsiString summary = Summary(0, 0, "12:07", 1, "Ваши результаты сохранены в", "Мария_Кузнецова_-_9Б.txt");
    EXPECT_EQ(ResultMessage, summary);
    EXPECT_EQ(events, (std::vector<std::string>{"message: " + summary.ToUtf8()}));
    EXPECT_EQ(Form1->StaticText5->Caption(), AnsiString("1"));
    EXPECT_FALSE(Form1->Button3->Visible());
    EXPECT_FALSE(Form1->Button2->Visible());
    EXPECT_TRUE(Form1->Button1->Visible());
    // Stopped: further ticks do not arrive, and the label keeps the time.
    EXPECT_EQ(Form1->Label3->Caption(), AnsiString("12:07"));
}

// The working folder vanishes during the test: the pupil is told at the first failed save, not
// at every answer, and the summary does not claim a file that is not there.
TEST_F(TestWindow, AfterAFailedSaveTheSummarySaysTheResultsAreNotSaved)
{
    Register();
    ASSERT_EQ(SavedLines().size(), 31u);
    testfiles::fs::remove_all(folder.Path());
    Answer(1, Key(1));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("error: ", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("Мария_Кузнецова_-_9Б.txt"), std::string::npos) << events[0];
    EXPECT_NE(events[0].find("папка не найдена"), std::string::npos) << events[0];
    EXPECT_EQ(events[1], "message: Задача решена верно");
    Answer(2, 1);
    EXPECT_EQ(errors.size(), 1u) << "the same reason was told again";

    events.clear();
    Form1->Button3->DoClick();
    const AnsiString summary = Summary(2, 1, "0:00", 1, "Ваши результаты не удалось сохранить:", "папка не найдена.");
    EXPECT_EQ(ResultMessage, summary);
    EXPECT_EQ(events, (std::vector<std::string>{"message: " + summary.ToUtf8()}));
    EXPECT_TRUE(Form1->Button1->Visible());
}

// A second run with the same identity in the same folder names the file it really wrote.
TEST_F(TestWindow, SummaryNamesTheNumberedFileBesideAnEarlierOne)
{
    testfiles::WriteBytes(folder / "Мария_Кузнецова_-_9Б.txt", "an earlier run's results");
    Register();
    Form1->Button3->DoClick();
    const std::string text = ResultMessage.ToUtf8();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "Мария_Кузнецова_-_9Б.1.txt");
    EXPECT_EQ(SavedLines().size(), 31u);
    EXPECT_EQ(testfiles::ReadBytes(folder / "Мария_Кузнецова_-_9Б.txt"), "an earlier run's results");
}

TEST_F(TestWindow, SummaryNamesTheFileFromTheStoredIdentity)
{
    Register("A&", "Очень-очень-длинная-фамилия", "9/Б");
    Answer(2, Key(2));
    Answer(3, Key(3) % 4 + 1); // wrong: the two counts differ
    Form1->Button3->DoClick();
    const std::string text = ResultMessage.ToUtf8();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "A&_Очень-очень-длинная-_-_9_Б.txt");
    EXPECT_NE(text.find("Вы приступили к решению 2 задач\r\n"), std::string::npos);
    EXPECT_NE(text.find("Из них решено верно: 1\r\n"), std::string::npos);
}

// Once the mark is given the pupil can still read every task, but answer none: the file would
// otherwise hold more right answers than the mark was given for.
TEST_F(TestWindow, AfterTheFinishTasksCanBeReadButNotAnswered)
{
    Register();
    for (int task = 1; task <= 5; ++task)
        Answer(task, Key(task));
    Form1->Button3->DoClick();
    ASSERT_EQ(ResultRecord.Mark, 2);
    EXPECT_FALSE(Form1->Button2->Visible());
    EXPECT_TRUE(Form1->ComboBox1->Enabled());
    const std::vector<std::string> atFinish = SavedLines();

    for (int task : {3, 6, 25}) { // answered before the finish, and two that were not
        SCOPED_TRACE("task " + std::to_string(task));
        Form1->Image1->SetVisible(true);
        Option(2)->SetChecked(true);
        Choose(task);
        EXPECT_FALSE(Form1->Button2->Visible());
        // The rest of the choice is made as before the finish.
        EXPECT_EQ(Form1->StaticText1->Caption(), TaskBank(task - 1).Question);
        EXPECT_EQ(Form1->RadioButton4->Caption(), TaskBank(task - 1).Options[3]);
        EXPECT_FALSE(Option(2)->Checked());
        EXPECT_FALSE(Form1->Image1->Visible());
    }
    EXPECT_EQ(SolvedCount, 5);
    EXPECT_EQ(CorrectCount, 5);
    EXPECT_EQ(Form1->StaticText5->Caption(), AnsiString("2"));
    EXPECT_EQ(SavedLines(), atFinish);
}

TEST_F(TestWindow, TheExitButtonClosesTheTestWindow)
{
    Register();
    Form1->Show();
    Form1->Button3->DoClick();
    Form1->Button1->DoClick();
    EXPECT_FALSE(Form1->Widget()->isVisible());
    EXPECT_FALSE(Form1->Visible());
}

TEST_F(TestWindow, TheWholeTestCanBeDoneWithTheKeyboardAlone)
{
    Register();
    Form1->Show();
    QApplication::setActiveWindow(Form1->Widget());
    QWidget *combo = Form1->ComboBox1->Widget();
    combo->setFocus(Qt::ActiveWindowFocusReason);
    Type(combo, "4");
    ASSERT_EQ(Form1->ComboBox1->ItemIndex(), 3);

    // A radio button is a tab stop only while it is checked: with none checked, Tab passes the
    // options by for the answer button, and an option is reached by a click first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button2->Widget());
    QTest::mouseClick(Form1->RadioButton1->Widget(), Qt::LeftButton, {}, QPoint(6, 10));
    ASSERT_TRUE(Form1->RadioButton1->Checked());
    EXPECT_EQ(QApplication::focusWidget(), Form1->RadioButton1->Widget());
    // The arrow keys move through the group and check the button they reach.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), Form1->RadioButton2->Widget());
    EXPECT_TRUE(Form1->RadioButton2->Checked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // wraps round to the last
    EXPECT_TRUE(Form1->RadioButton4->Checked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(Form1->RadioButton2->Checked());

    // Tab leaves the group for the answer button, and Space presses it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button2->Widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(messages, std::vector<AnsiString>{"Задача решена верно"});

    // Back into the group lands on the checked button; then on to the finish button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->RadioButton2->Widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->Button3->Widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(Form1->Button1->Visible());
}

// Each answer option is a tinted box; a click anywhere in it, also far right of a short caption,
// is a click on the option, and the focus rectangle goes round the whole box.
TEST_F(TestWindow, EveryOptionBoxTakesAClickAnywhereInIt)
{
    Register();
    Form1->Show();
    QApplication::setActiveWindow(Form1->Widget());
    Choose(1);
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("option " + std::to_string(k));
        QWidget *box = Option(k)->Widget();
        const QPoint nearRightEdge(box->width() - 3, box->height() / 2);
        ASSERT_GT(nearRightEdge.x(), box->fontMetrics().horizontalAdvance(Native(Option(k))->text()) + 30)
            << "the caption reaches the edge: the click would not show anything";
        QTest::mousePress(box, Qt::LeftButton, {}, nearRightEdge);
        EXPECT_TRUE(Native(Option(k))->isDown());
        QTest::mouseRelease(box, Qt::LeftButton, {}, nearRightEdge);
        for (int other = 1; other <= 4; ++other)
            EXPECT_EQ(Option(other)->Checked(), other == k) << "option " << other;
        EXPECT_TRUE(box->hasFocus());

        // The focus rectangle, shown once the keyboard is used (Tab from the task list lands on
        // the checked option): the box's right edge looks different with the focus than without.
        Form1->ComboBox1->Widget()->setFocus(Qt::MouseFocusReason);
        const QImage plain = box->grab().toImage();
        QTest::keyClick(Form1->ComboBox1->Widget(), Qt::Key_Tab);
        ASSERT_TRUE(box->hasFocus());
        const QImage focused = box->grab().toImage();
        int differing = 0;
        for (int y = 0; y < plain.height(); ++y)
            differing += focused.pixel(plain.width() - 2, y) != plain.pixel(plain.width() - 2, y);
        EXPECT_GT(differing, plain.height() / 2);
    }
    // A press that leaves the box before its release clicks nothing, as on any button.
    QWidget *first = Option(1)->Widget();
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(first->width() - 3, 5));
    QMouseEvent away(QEvent::MouseMove, QPointF(first->width() + 40, 5), first->mapToGlobal(QPointF(first->width() + 40, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &away);
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(first->width() + 40, 5));
    EXPECT_TRUE(Option(4)->Checked());
}

// Enter and Space press the push button that has the focus; Escape presses nothing.
TEST_F(TestWindow, EnterAndSpacePressTheFocusedButtonEscapeNothing)
{
    for (const ButtonKey &c : kButtonKeys) {
        SCOPED_TRACE(c.what);
        SetUp();
        Register();
        Form1->Show();
        QApplication::setActiveWindow(Form1->Widget());
        Choose(4);
        auto press = [&](TButton *button) {
            button->Widget()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(button->Widget()->hasFocus());
            QTest::keyClick(button->Widget(), c.key);
        };
        press(Form1->Button2);
        EXPECT_EQ(SolvedCount, c.presses ? 1 : 0) << "the answer button";
        press(Form1->Button3);
        EXPECT_EQ(Form1->Button1->Visible(), c.presses) << "the finish button";
        if (c.presses) {
            press(Form1->Button1);
            EXPECT_FALSE(Form1->Widget()->isVisible()) << "the exit button";
        }
    }
}

// The summary is shown in the application's own box, which grows to its longest line as the
// classic box does: the file name, its last line, never breaks, up to 20 + 20 + 20 characters;
// a box of letters as wide as Ж breaks only where the screen ends.
TEST_F(TestWindow, TheSummaryBoxKeepsTheFileNameOnOneLine)
{
    const struct {
        const char *name, *surname, *className;
        bool whole;
    } identities[] = {
        {"Мария", "Кузнецова", "9Б", true},
        {"Александра-Анастасия", "Лопухина-Константинова", "11А физико-математич", true}, // the surname cut to 20
        {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", "ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ", "ШШШШШШШШШШШШШШШШШШШШ", false},
    };
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const auto &who : identities) {
        SCOPED_TRACE(who.name);
        SetUp();
        Register(who.name, who.surname, who.className);
        Application->Initialize(); // the application's boxes instead of the recording sink
        const BoxSeen seen = WhileTheBoxIsOpen([&] { Form1->Button3->DoClick(); });
        ASSERT_TRUE(seen.shown);
        EXPECT_TRUE(seen.text.endsWith(QString::fromStdString(ResultsFileName.ToUtf8())));
        if (who.whole) {
            EXPECT_LE(seen.widestLine, seen.textRoom) << "a line of the summary is broken";
        }
        EXPECT_LE(seen.size.width(), screenWidth);
        EXPECT_TRUE(seen.textInside) << "the text is cut off at the box's edge";
    }
}
