/*
 * Registers the pupil and opens the test. The button handler checks the three fields and, only if
 * all are long enough, sets Registered, fills the shared ResultRecord, restarts the clock, enables
 * the test window's controls and saves. Form1 must exist before the click, since the handler
 * writes to it directly.
 */
#include "zam2.h"

#include "facts/Facts.h"
#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"
#include "zam1/zam1.h"

TForm2 *Form2 = nullptr;
std::uint8_t Registered = 0;

void TForm2::DeclareMembers(TMemberTable &t)
{
    t.Component("Image1", Image1);
    t.Component("Label1", Label1);
    t.Component("Label2", Label2);
    t.Component("Label8", Label8);
    t.Component("Label44", Label44);
    t.Component("Bevel2", Bevel2);
    t.Component("Edit1", Edit1);
    t.Component("Edit2", Edit2);
    t.Component("Edit3", Edit3);
    t.Component("Button4", Button4);
    t.Component("Image2", Image2);
    t.Component("Image3", Image3);
    t.Handler("Button4Click", this, &TForm2::Button4Click);
}

void TForm2::Button4Click(TObject *)
{
    // A pasted tab or other control character would break the line of the results file.
    const AnsiString name = StripControlCharacters(Edit1->Text());
    const AnsiString surname = StripControlCharacters(Edit2->Text());
    const AnsiString className = StripControlCharacters(Edit3->Text());
    // Only the first short field is reported; the ones after it are not looked at.
    for (const AnsiString *field : {&name, &surname, &className}) {
        // Measured after stripping, so control characters do not count towards the minimum; a
        // field of exactly MinFieldLength passes.
        if (field->Length() < facts::MinFieldLength) {
            ShowMessage("Введите нормальные данные!");
            // No shared state has changed yet, so the pupil can correct the field and click again.
            return;
        }
    }
    Registered = 1;
    Form1->SetCaption("Тест");
    Form1->SetHeight(520);
    Form1->SetWidth(940);
    Form2->SetHeight(0);
    Form2->SetWidth(0);
    Form2->Hide();
    Form1->StaticText4->SetCaption(name + " " + surname + ", " + className);
    ResultRecord.StudentName = name;
    ResultRecord.StudentSurname = surname;
    ResultRecord.StudentClass = className;
    // Cleared before the timer is enabled, so the time spent counts from registration.
    Minutes = 0;
    Seconds = 0;
    Form1->Label3->SetCaption("0:00");
    Form1->Timer1->SetEnabled(true);
    Form1->Button2->Show();
    Form1->Button3->Show();
    Form1->ComboBox1->SetEnabled(true);
    Form1->RadioButton1->SetEnabled(true);
    Form1->RadioButton2->SetEnabled(true);
    Form1->RadioButton3->SetEnabled(true);
    Form1->RadioButton4->SetEnabled(true);
    // Must follow the assignments to Registered and ResultRecord, or the save would miss this
    // pupil's details.
    SaveProgress();
}
