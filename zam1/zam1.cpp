/*
 * Runs a multiple-choice test on one form. Choosing a task fills the question and options,
 * answering it updates the counters and flags, and finishing computes the mark and shows a
 * summary. The handlers share the globals below, and ResultRecord collects what is to be kept.
 * Saving goes through a replaceable function, so the form only sees whether it worked, where the
 * results went or why it failed.
 */
#include "zam1.h"

#include "TaskBank.h"
#include "facts/Facts.h"
#include "rtl/SysUtils.h"
#include "rtl/System.h"
#include "vcl/Dialogs.h"

#include <utility>

TForm1 *Form1 = nullptr;
// Indexed by task number, which is list position + 1, like the flag arrays in ResultRecord.
TTaskFlags Answered = {};
std::int32_t CorrectCount = 0;
std::int32_t SolvedCount = 0;
AnsiString ResultMessage;
TResultRecord ResultRecord = {};
// Runs from 0 to 59; the timer handler carries into Minutes.
std::uint8_t Seconds = 0;
std::uint32_t Minutes = 0;

namespace {

const AnsiString CRLF = AnsiString::FromBytes("\r\n");

// A static inside the function is built on first use, so a saver can be installed during static
// initialisation of another unit, whatever the order.
std::function<TSaveOutcome()> &ProgressSaver()
{
    static std::function<TSaveOutcome()> saver;
    return saver;
}

// The unit releases the summary text when the program ends.
const bool finalizationRegistered = (AddFinalizer([] { ResultMessage.Clear(); }), true);

} // namespace

// With no saver installed the caller gets a default-constructed outcome instead of an exception
// from calling an empty std::function.
TSaveOutcome SaveProgress()
{
    const auto &saver = ProgressSaver();
    return saver ? saver() : TSaveOutcome{};
}

void InstallProgressSaver(std::function<TSaveOutcome()> saver)
{
    ProgressSaver() = std::move(saver);
}

std::int32_t MarkForCorrectAnswers(std::int32_t correct)
{
    return facts::MarkForCorrectAnswers(correct);
}

// Ties names to members and handlers. The strings are not checked by the compiler, so renaming a
// member here does not rename what is looked up.
void TForm1::DeclareMembers(TMemberTable &t)
{
    t.Component("ComboBox1", ComboBox1);
    t.Component("StaticText1", StaticText1);
    t.Component("RadioButton1", RadioButton1);
    t.Component("RadioButton2", RadioButton2);
    t.Component("RadioButton3", RadioButton3);
    t.Component("RadioButton4", RadioButton4);
    t.Component("Button2", Button2);
    t.Component("Button3", Button3);
    t.Component("StaticText2", StaticText2);
    t.Component("StaticText3", StaticText3);
    t.Component("Label4", Label4);
    t.Component("Label5", Label5);
    t.Component("StaticText4", StaticText4);
    t.Component("Label3", Label3);
    t.Component("Timer1", Timer1);
    t.Component("Label6", Label6);
    t.Component("Label7", Label7);
    t.Component("CheckListBox2", CheckListBox2);
    t.Component("Label9", Label9);
    t.Component("Label10", Label10);
    t.Component("CheckListBox1", CheckListBox1);
    t.Component("Label11", Label11);
    t.Component("StaticText5", StaticText5);
    t.Component("Button1", Button1);
    t.Component("Bevel1", Bevel1);
    t.Component("Label12", Label12);
    t.Component("Bevel2", Bevel2);
    t.Component("Label1", Label1);
    t.Component("Image1", Image1);
    t.Component("Image2", Image2);
    t.Component("Bevel3", Bevel3);
    t.Handler("ComboBox1Change", this, &TForm1::ComboBox1Change);
    t.Handler("Button2Click", this, &TForm1::Button2Click);
    t.Handler("Button3Click", this, &TForm1::Button3Click);
    t.Handler("Timer1Timer", this, &TForm1::Timer1Timer);
    t.Handler("Button1Click", this, &TForm1::Button1Click);
}

void TForm1::ComboBox1Change(TObject *)
{
    // The index is -1 while no item is selected, in which case the task on show stays as it is.
    const int i = ComboBox1->ItemIndex();
    if (i < 0 || i >= TaskCount)
        return;
    const int n = i + 1;
    // Once the mark is given nothing more is answered: the tasks can still be read.
    Button2->SetVisible(Answered[n] != 1 && ResultRecord.Mark == 0);
    Image1->SetVisible(false);
    Image2->SetVisible(false);
    // All four are unchecked so that the choice made for the previous task does not count for this
    // one.
    RadioButton1->SetChecked(false);
    RadioButton2->SetChecked(false);
    RadioButton3->SetChecked(false);
    RadioButton4->SetChecked(false);
    const TTaskEntry &task = TaskBank(i);
    StaticText1->SetCaption(task.Question);
    RadioButton1->SetCaption(task.Options[0]);
    RadioButton2->SetCaption(task.Options[1]);
    RadioButton3->SetCaption(task.Options[2]);
    RadioButton4->SetCaption(task.Options[3]);
}

void TForm1::Button2Click(TObject *)
{
    const int p = ComboBox1->ItemIndex();
    if (p < 0 || p >= TaskCount)
        return;
    // Button2 is not hidden after an answer, only when the task is chosen again, so a second click
    // on the same task ends here and the counters stay put.
    if (Answered[p + 1] != 0) {
        ShowMessage("Вы уже решали эту задачу!");
        return;
    }
    SolvedCount += 1;
    CheckListBox1->SetChecked(p, true);
    ResultRecord.SolvedFlags[p + 1] = 1;
    StaticText2->SetCaption(IntToStr(SolvedCount));
    Answered[p + 1] = 1;

    TRadioButton *const options[4] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    const int key = TaskBank(p).Key;
    // Key counts from 1 and the array from 0: key 3 tests options[2], which is RadioButton3. If no
    // button is checked, the answer is counted as wrong.
    if (options[key - 1]->Checked()) {
        CorrectCount += 1;
        ResultRecord.CorrectFlags[p + 1] = 1;
        CheckListBox2->SetChecked(p, true);
        StaticText3->SetCaption(IntToStr(CorrectCount));
        Image1->SetVisible(true);
        // Saved after the flags are set and before the message, so the record already includes
        // this answer while the message is up.
        SaveProgress();
        ShowMessage("Задача решена верно");
    } else {
        Image2->SetVisible(true);
        SaveProgress();
        ShowMessage("Задача решена неверно");
    }
}

void TForm1::Timer1Timer(TObject *)
{
    // After 1:59 the next tick gives minute 2 and second 0, shown as 2:00 because a single digit
    // is padded with a zero.
    if (Seconds == 59) {
        Minutes += 1;
        Seconds = 0;
    } else {
        Seconds += 1;
    }
    AnsiString text = IntToStr(Seconds);
    if (text.Length() == 1)
        text = "0" + text;
    text = IntToStr(Minutes) + ":" + text;
    Label3->SetCaption(text);
}

void TForm1::Button3Click(TObject *)
{
    // Stopped first, so the time in the record and the time in the summary are read from the same
    // caption.
    Timer1->SetEnabled(false);
    ResultRecord.ElapsedText = Label3->Caption();
    // Set before saving so that the record carries the mark. A non-zero mark also makes
    // ComboBox1Change keep Button2 hidden.
    ResultRecord.Mark = MarkForCorrectAnswers(CorrectCount);
    // The summary tells where the results are only once they are there.
    const TSaveOutcome kept = SaveProgress();
    ResultMessage = "Тестирование завершено!" + CRLF +
                    "Вы приступили к решению " + IntToStr(SolvedCount) + " задач" + CRLF +
                    "Из них решено верно: " + IntToStr(CorrectCount) + CRLF +
                    "Время, затраченное на прохождение теста: " + Label3->Caption() + CRLF +
                    "Ваша оценка - " + IntToStr(ResultRecord.Mark) + CRLF +
                    (kept.Saved ? "Ваши результаты сохранены в" + CRLF + kept.FileName
                                : "Ваши результаты не удалось сохранить:" + CRLF + kept.Reason + ".");
    ShowMessage(ResultMessage);
    StaticText5->SetCaption(IntToStr(ResultRecord.Mark));
    // With Button3 and Button2 hidden, the test can be neither finished twice nor answered further
    // from the buttons; Button1 closes the form.
    Button3->SetVisible(false);
    Button2->SetVisible(false);
    Button1->SetVisible(true);
}

void TForm1::Button1Click(TObject *)
{
    Close();
}
