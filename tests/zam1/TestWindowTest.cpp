// The test window as the pupil uses it: its initial state, choosing a task, judging answers,
// the clock and the finish.
#include "common/AttemptFixture.h"
#include "common/Golden.h"
#include "common/Layout.h"
#include "rtl/SysUtils.h"
#include "zam1/TaskBank.h"

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

namespace {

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
}

TEST_F(TestWindow, ChoosingATaskShowsItsQuestionAndOptionsWithNoneChecked)
{
    Register();
    for (int task : {1, 4, 12, 25}) {
        Form1->RadioButton3->SetChecked(true);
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
    // While the box is open, everything is already up to date.
    onMessage = [&] {
        EXPECT_EQ(Form1->StaticText2->Caption(), AnsiString("1"));
        EXPECT_EQ(Form1->Image1->Visible(), c.right);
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
    EXPECT_EQ(events, (std::vector<std::string>{"save", verdict}));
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
        const int key = TaskBank(task - 1).Key;
        for (int option = 0; option <= 4; ++option)
            cases.push_back({task, option, option == key});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Tasks, Judging, ::testing::ValuesIn(JudgeCases()),
                         [](const auto &info) { return "Task" + std::to_string(info.param.task) + "_Option" + std::to_string(info.param.option); });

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
    Answer(7, TaskBank(6).Key);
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
        Answer(task, TaskBank(task - 1).Key);
    EXPECT_EQ(Form1->StaticText2->Caption(), AnsiString("25"));
    EXPECT_EQ(Form1->StaticText3->Caption(), AnsiString("25"));
    for (int p = 0; p < 25; ++p)
        EXPECT_TRUE(Form1->CheckListBox2->Checked(p));

    SetUp();
    Register();
    for (int task = 1; task <= 25; ++task)
        Answer(task, TaskBank(task - 1).Key % 4 + 1);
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
    onMessage = [&] { EXPECT_TRUE(Form1->Button3->Visible()); }; // the buttons swap after the box is closed
    Form1->Button3->DoClick();

    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_EQ(ResultRecord.ElapsedText.Str(), AnsiString("12:07"));
    EXPECT_EQ(ResultRecord.Mark, 1);
    const AnsiString crlf = AnsiString::FromBytes("\r\n");
    const AnsiString summary = "Тестирование завершено!" + crlf + "Вы приступили к решению 0 задач" + crlf +
                               "Из них решено верно: 0" + crlf + "Время, затраченное на прохождение теста: 12:07" + crlf +
                               "Ваша оценка - 1" + crlf + "Ваши результаты сохранены в" + crlf + "Мария_Кузнецова_-_9Б.txt";
    EXPECT_EQ(ResultMessage, summary);
    EXPECT_EQ(events, (std::vector<std::string>{"save", "message: " + summary.ToUtf8()}));
    EXPECT_EQ(Form1->StaticText5->Caption(), AnsiString("1"));
    EXPECT_FALSE(Form1->Button3->Visible());
    EXPECT_FALSE(Form1->Button2->Visible());
    EXPECT_TRUE(Form1->Button1->Visible());
    // Stopped: further ticks do not arrive, and the label keeps the time.
    EXPECT_EQ(Form1->Label3->Caption(), AnsiString("12:07"));
}

TEST_F(TestWindow, SummaryNamesTheFileFromTheStoredIdentity)
{
    Register("A&", "Очень-очень-длинная-фамилия", "9/Б");
    Answer(2, 2);
    Form1->Button3->DoClick();
    const std::string text = ResultMessage.ToUtf8();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), "A&_Очень-очень-длинная-_-_9_Б.txt");
    EXPECT_NE(text.find("Вы приступили к решению 1 задач\r\n"), std::string::npos);
    EXPECT_NE(text.find("Из них решено верно: 1\r\n"), std::string::npos);
}

TEST_F(TestWindow, LateAnswersCountButDoNotChangeTheMark)
{
    Register();
    for (int task = 1; task <= 5; ++task)
        Answer(task, TaskBank(task - 1).Key);
    Form1->Button3->DoClick();
    ASSERT_EQ(ResultRecord.Mark, 2);
    EXPECT_FALSE(Form1->Button2->Visible());
    EXPECT_TRUE(Form1->ComboBox1->Enabled());

    Choose(3); // answered before the finish
    EXPECT_FALSE(Form1->Button2->Visible());
    for (int task = 6; task <= 25; ++task) {
        Choose(task);
        EXPECT_TRUE(Form1->Button2->Visible()); // shown again for a task not yet answered
        Option(TaskBank(task - 1).Key)->SetChecked(true);
        Form1->Button2->DoClick();
    }
    EXPECT_EQ(SolvedCount, 25);
    EXPECT_EQ(CorrectCount, 25);
    EXPECT_EQ(ResultRecord.CorrectFlags[25], 1);
    EXPECT_EQ(ResultRecord.Mark, 2);
    EXPECT_EQ(Form1->StaticText5->Caption(), AnsiString("2"));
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

    // The option group is one tab stop: its first button while none is checked.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form1->RadioButton1->Widget());
    EXPECT_FALSE(Form1->RadioButton1->Checked());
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
