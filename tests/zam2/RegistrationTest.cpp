// The registration window: which input starts the test, what it stores and shows, and that a
// refused press changes nothing anywhere.
#include "common/AttemptFixture.h"
#include "common/Golden.h"
#include "common/Layout.h"

#include <QLineEdit>
#include <QTest>

namespace {

// One row of the table below: a text for a single field, whether the press must go through with
// it, and what the record must then hold.
struct FieldCase {
    const char *what;
    std::u16string typed; // what the pupil typed into the field
    bool accepted;
    const char *stored;   // the first 20 characters, in Windows-1251
};

// GoogleTest finds this by argument-dependent lookup and names the row by its description when a
// case fails, instead of dumping the bytes of the struct.
void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.what;
}

// Length is counted in characters, not UTF-16 units: 😀 takes two units but is refused as one
// character, and in Zoë😀中 it leaves one question mark, not two. Blanks count like letters. In the
// long surname the 19 letters and the hyphen make up the 20 that are stored, so the cut falls just
// before Иван.
const FieldCase kFieldCases[] = {
    {"empty", u"", false, ""},
    {"one character", u"М", false, ""},
    {"two characters", u"Ян", true, "Ян"},
    {"two blanks", u"  ", true, "  "},
    {"25 characters", u"Константинопольский-Иван", true, "Константинопольский-"},
    {"an ampersand", u"Том&Джерри", true, "Том&Джерри"},
    {"characters outside Windows-1251", u"Zoë😀中", true, "Zo???"},
    {"a single emoji is one character", u"😀", false, ""},
    {"a tab kept by the field", u"a\tb", true, "a\tb"},
    {"a pasted line break: the field keeps the first line", u"Иван\r\nПетров", true, "Иван"},
    {"a pasted text that starts with a line break leaves nothing", u"\nПетров", false, ""},
};

class FieldTest : public AttemptFixture, public ::testing::WithParamInterface<std::tuple<int, FieldCase>> {};

} // namespace

// Runs one row against one of the three fields while the other two hold valid text, so that only
// the field under test can decide between refusal and registration.
TEST_P(FieldTest, EachFieldNeedsTwoCharacters)
{
    const auto &[field, c] = GetParam();
    TEdit *edits[3] = {Form2->Edit1, Form2->Edit2, Form2->Edit3};
    const char *valid[3] = {"Мария", "Кузнецова", "9Б"};
    for (int i = 0; i < 3; ++i)
        edits[i]->SetText(valid[i]);
    // The checks below expect the pasted text alone, so the paste has to replace the valid text
    // set just before.
    Paste(edits[field], QString::fromStdU16String(c.typed));
    Form2->Button4->DoClick();

    if (!c.accepted) {
        EXPECT_EQ(messages, std::vector<AnsiString>{"Введите нормальные данные!"});
        EXPECT_EQ(Registered, 0);
        return;
    }
    EXPECT_TRUE(messages.empty());
    // An assertion rather than an expectation: without a registration the record and the caption
    // say nothing about this row.
    ASSERT_EQ(Registered, 1);
    const ShortString<20> *stored[3] = {&ResultRecord.StudentName, &ResultRecord.StudentSurname, &ResultRecord.StudentClass};
    EXPECT_EQ(stored[field]->Str(), AnsiString::FromBytes(AnsiString(c.stored).Bytes()));
    // The identity display shows the whole texts, ampersand and all.
    AnsiString shown[3] = {valid[0], valid[1], valid[2]};
    // Mirrors the field's cut at the first line break: for Иван, CR, LF, Петров the search gives 4
    // and Иван is left. With no break it gives npos, and substr takes the whole text.
    shown[field] = AnsiString::FromUtf16(c.typed.substr(0, c.typed.find_first_of(u"\r\n")));
    const AnsiString identity = shown[0] + " " + shown[1] + ", " + shown[2];
    EXPECT_EQ(Form1->StaticText4->Caption(), identity);
    // The toolkit widget is asked as well as the control. The expected text is converted back from
    // AnsiString, so it carries whatever that conversion did to characters outside the code page.
    EXPECT_EQ(Native(Form1->StaticText4)->text(), QString::fromStdU16String(identity.ToUtf16()));
}

// Three fields times eleven rows give 33 tests.
INSTANTIATE_TEST_SUITE_P(Fields, FieldTest, ::testing::Combine(::testing::Values(0, 1, 2), ::testing::ValuesIn(kFieldCases)),
                         [](const auto &info) {
                             // Field 0 gives the prefix Edit1. GoogleTest wants unique names of
                             // letters, digits and underscores, so each row needs a description of
                             // its own and CaseName has to make it fit.
                             return "Edit" + std::to_string(std::get<0>(info.param) + 1) + "_" + CaseName(std::get<1>(info.param).what);
                         });

// The whole window as its description builds it, against the designed layout.
TEST_F(AttemptFixture, RegistrationWindowLaidOutAsDesigned)
{
    // ZAM2_FIXTURES has to be a string literal, as it is joined to the file name at compile time.
    ExpectLinesAsInFixture(LayoutOf(Form2), ZAM2_FIXTURES "/TForm2.layout.txt");
}

// With all three fields empty one press gives one message, not three. Once Edit1 is valid the next
// press stops at Edit2 and adds one more; the list grows across presses, hence 1 and then 2.
TEST_F(AttemptFixture, OnlyTheFirstShortFieldIsReportedOnce)
{
    Form2->Button4->DoClick();
    EXPECT_EQ(messages.size(), 1u);
    Form2->Edit1->SetText("Мария");
    Form2->Button4->DoClick();
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(AttemptFixture, ARefusedPressChangesNothing)
{
    // A successful press zeroes the clock, so it starts from values other than zero to make a
    // wrong reset visible.
    Minutes = 3;
    Seconds = 7;
    // Only the second field is too short. The valid name before it shows whether anything is
    // stored before all the fields have been checked.
    Fill("Мария", "К", "9Б");
    Form2->Button4->DoClick();

    EXPECT_EQ(Registered, 0);
    EXPECT_EQ(ResultRecord.StudentName.Length(), 0);
    EXPECT_EQ(Minutes, 3u);
    EXPECT_EQ(Seconds, 7);
    // The whole log is compared, so a save or a second message would fail here too.
    EXPECT_TRUE(events == std::vector<std::string>{"message: Введите нормальные данные!"});
    EXPECT_EQ(Form1->Caption(), AnsiString("Зарегистрируйтесь. Задания появятся после нажатия на кнопку"));
    EXPECT_EQ(Form1->Height(), 27);
    EXPECT_EQ(Form1->Width(), 720);
    EXPECT_TRUE(Form2->Visible());
    EXPECT_EQ(Form2->Width(), 720);
    EXPECT_EQ(Form1->StaticText4->Caption(), AnsiString("Имя, Фамилия, Класс"));
    EXPECT_FALSE(Form1->Timer1->Enabled());
    EXPECT_FALSE(Form1->Button2->Visible());
    EXPECT_FALSE(Form1->Button3->Visible());
    EXPECT_FALSE(Form1->ComboBox1->Enabled());
    EXPECT_FALSE(Form1->RadioButton1->Enabled());
    // The fields keep what was typed.
    EXPECT_EQ(Form2->Edit2->Text(), AnsiString("К"));
}

TEST_F(AttemptFixture, ASuccessfulPressStartsTheTest)
{
    // A clock left at 12:34, in the variables and on the label alike, proves that the start resets
    // both.
    Minutes = 12;
    Seconds = 34;
    Form1->Label3->SetCaption("12:34");
    Fill("Мария", "Кузнецова", "9Б");
    Form2->Button4->DoClick();

    EXPECT_EQ(Registered, 1);
    EXPECT_EQ(Form1->Caption(), AnsiString("Тест"));
    EXPECT_EQ(Form1->Width(), 940);
    EXPECT_EQ(Form1->Height(), 520);
    EXPECT_EQ(Form1->Left(), 264);
    EXPECT_EQ(Form1->Top(), 162);
    EXPECT_FALSE(Form2->Visible());
    // Visible() returns only the control's own flag, so the toolkit widget is asked separately.
    EXPECT_FALSE(Form2->Widget()->isVisible());
    EXPECT_EQ(Form2->Width(), 0);
    EXPECT_EQ(Form2->Height(), 0);
    EXPECT_EQ(Form1->StaticText4->Caption(), AnsiString("Мария Кузнецова, 9Б"));
    EXPECT_EQ(ResultRecord.StudentName.Str(), AnsiString("Мария"));
    EXPECT_EQ(ResultRecord.StudentSurname.Str(), AnsiString("Кузнецова"));
    EXPECT_EQ(ResultRecord.StudentClass.Str(), AnsiString("9Б"));
    EXPECT_EQ(Minutes, 0u);
    EXPECT_EQ(Seconds, 0);
    EXPECT_EQ(Form1->Label3->Caption(), AnsiString("0:00"));
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_TRUE(Form1->Button2->Visible());
    EXPECT_TRUE(Form1->Button3->Visible());
    EXPECT_FALSE(Form1->Button1->Visible());
    EXPECT_TRUE(Form1->ComboBox1->Enabled());
    for (TRadioButton *r : {Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3, Form1->RadioButton4})
        EXPECT_TRUE(r->Enabled());
    // The radio buttons come alive at the start, but the check list stays disabled.
    EXPECT_FALSE(Form1->CheckListBox1->Enabled());
    // The results file is brought up to date at once.
    EXPECT_TRUE(events == std::vector<std::string>{"save"});
}

TEST_F(AttemptFixture, AHugePasteIsShownWholeAndStoredCut)
{
    const QString huge(10000, QChar(0x0416)); // Ж
    Paste(Form2->Edit2, huge);
    Form2->Edit1->SetText("Мария");
    Form2->Edit3->SetText("9Б");
    Form2->Button4->DoClick();
    ASSERT_EQ(Registered, 1);
    // Мария, a blank, the paste, a comma with its blank, and 9Б: 10010 characters in all. The
    // record beside it keeps only 20.
    EXPECT_EQ(Form1->StaticText4->Caption().Length(), 5 + 1 + 10000 + 2 + 2);
    EXPECT_EQ(ResultRecord.StudentSurname.Length(), 20);
}

TEST_F(AttemptFixture, EnterAndEscapeInAFieldPressNothing)
{
    Form2->Show();
    // All three fields are valid, so a key that did press the button would register the pupil and
    // be noticed.
    Fill("Мария", "Кузнецова", "9Б");
    for (TEdit *e : {Form2->Edit1, Form2->Edit2, Form2->Edit3}) {
        QTest::keyClick(e->Widget(), Qt::Key_Return);
        QTest::keyClick(e->Widget(), Qt::Key_Escape);
    }
    EXPECT_EQ(Registered, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(Form2->Visible());
}
