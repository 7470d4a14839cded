// A small form with one control of every kind, loaded from a fixture description.
#pragma once

#include "vcl/CheckLst.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTestForm : public TForm {
public:
    TTestForm(TComponent *Owner, std::string path) : TForm(Owner), path_(std::move(path)) {}
    std::string ClassName() const override { return "TTestForm"; }
    std::string DescriptionPath() const override { return path_; }

    TLabel *Label1;
    TBevel *Bevel1;
    TImage *Image1;
    TComboBox *ComboBox1;
    TStaticText *StaticText1;
    TStaticText *StaticText2;
    TRadioButton *RadioButton1;
    TRadioButton *RadioButton2;
    TEdit *Edit1;
    TButton *Button1;
    TButton *Button2;
    TCheckListBox *CheckListBox1;
    TTimer *Timer1;

    // Each handler counts, then does what a test asks of every handler (throw, say).
    int clicks = 0, ticks = 0, changes = 0, edits = 0, radioClicks = 0;
    std::vector<int> indexAtChange;
    std::function<void()> inEveryHandler;
    void ButtonClick(TObject *) { ++clicks; Then(); }
    void EditChange(TObject *) { ++edits; Then(); }
    void RadioClick(TObject *) { ++radioClicks; Then(); }
    void TimerTick(TObject *) { ++ticks; Then(); }
    void ComboChange(TObject *) { ++changes; indexAtChange.push_back(ComboBox1->ItemIndex()); Then(); }

protected:
    void DeclareMembers(TMemberTable &t) override
    {
        t.Component("Label1", Label1);
        t.Component("Bevel1", Bevel1);
        t.Component("Image1", Image1);
        t.Component("ComboBox1", ComboBox1);
        t.Component("StaticText1", StaticText1);
        t.Component("StaticText2", StaticText2);
        t.Component("RadioButton1", RadioButton1);
        t.Component("RadioButton2", RadioButton2);
        t.Component("Edit1", Edit1);
        t.Component("Button1", Button1);
        t.Component("Button2", Button2);
        t.Component("CheckListBox1", CheckListBox1);
        t.Component("Timer1", Timer1);
        t.Handler("ButtonClick", this, &TTestForm::ButtonClick);
        t.Handler("TimerTick", this, &TTestForm::TimerTick);
        t.Handler("ComboChange", this, &TTestForm::ComboChange);
        t.Handler("EditChange", this, &TTestForm::EditChange);
        t.Handler("RadioClick", this, &TTestForm::RadioClick);
    }

private:
    void Then()
    {
        if (inEveryHandler)
            inEveryHandler();
    }
    std::string path_;
};

#ifdef VCL_FIXTURES
// The fixture form, made as the application makes its forms: from the owner alone.
class TKeptForm : public TTestForm {
public:
    explicit TKeptForm(TComponent *Owner) : TTestForm(Owner, std::string(VCL_FIXTURES) + "/TTestForm.json") {}
};

// The fixture form loaded with nothing on its window's first row, so that a window one pixel high
// shows no control.
inline std::unique_ptr<TTestForm> LoadedWithFirstRowFree()
{
    auto form = std::make_unique<TTestForm>(nullptr, std::string(VCL_FIXTURES) + "/TTestForm.json");
    form->Load();
    form->Bevel1->SetTop(1);
    return form;
}
#endif
