// The test window and the state of the pupil's one attempt.
#pragma once

#include "facts/Facts.h"
#include "rtl/ShortString.h"
#include "vcl/CheckLst.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <cstdint>
#include <functional>

// One byte per task, 0 or 1; element n belongs to task number n (1 to the task count).
struct TTaskFlags {
    std::uint8_t Items[facts::TaskCount];
    std::uint8_t &operator[](int n) { return Items[n - 1]; }
    std::uint8_t operator[](int n) const { return Items[n - 1]; }
};

// What the results file reports besides the two counters.
struct TResultRecord {
    ShortString<facts::MaxFieldLength> ElapsedText;
    ShortString<facts::MaxFieldLength> StudentName;
    ShortString<facts::MaxFieldLength> StudentSurname;
    ShortString<facts::MaxFieldLength> StudentClass;
    TTaskFlags SolvedFlags;
    TTaskFlags CorrectFlags;
    std::int32_t Mark;
};

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent *Owner) : TForm(Owner) {}
    std::string ClassName() const override { return "TForm1"; }

    TComboBox *ComboBox1;
    TStaticText *StaticText1;
    TRadioButton *RadioButton1;
    TRadioButton *RadioButton2;
    TRadioButton *RadioButton3;
    TRadioButton *RadioButton4;
    TButton *Button2;
    TButton *Button3;
    TStaticText *StaticText2;
    TStaticText *StaticText3;
    TLabel *Label4;
    TLabel *Label5;
    TStaticText *StaticText4;
    TLabel *Label3;
    TTimer *Timer1;
    TLabel *Label6;
    TLabel *Label7;
    TCheckListBox *CheckListBox2;
    TLabel *Label9;
    TLabel *Label10;
    TCheckListBox *CheckListBox1;
    TLabel *Label11;
    TStaticText *StaticText5;
    TButton *Button1;
    TBevel *Bevel1;
    TLabel *Label12;
    TBevel *Bevel2;
    TLabel *Label1;
    TImage *Image1;
    TImage *Image2;
    TBevel *Bevel3;

    void ComboBox1Change(TObject *Sender);
    void Button2Click(TObject *Sender);
    void Button3Click(TObject *Sender);
    void Timer1Timer(TObject *Sender);
    void Button1Click(TObject *Sender);

protected:
    void DeclareMembers(TMemberTable &table) override;
};

extern TForm1 *Form1;
extern TTaskFlags Answered;
extern std::int32_t CorrectCount;
extern std::int32_t SolvedCount;
extern AnsiString ResultMessage;
extern TResultRecord ResultRecord;
extern std::uint8_t Seconds;
// Counts on past 255 minutes: a clock that wrapped would report a wrong time spent.
extern std::uint32_t Minutes;

// Where the attempt is kept, as the main block reports it after a save: whether the save reached
// the results file, the file's name, or the reason it failed, in words for the pupil.
struct TSaveOutcome {
    bool Saved = false;
    AnsiString FileName;
    AnsiString Reason;
};

// Brings the results file up to date after registration, an answer and the finish, and tells the
// pupil at once when that fails. The main block, which holds the results file, installs the saver:
// the windows' units must not depend on it. Without one installed, nothing is saved.
TSaveOutcome SaveProgress();
void InstallProgressSaver(std::function<TSaveOutcome()> saver);

// The mark from facts::LowestMark to facts::TopMark for a number of right answers.
std::int32_t MarkForCorrectAnswers(std::int32_t correct);
