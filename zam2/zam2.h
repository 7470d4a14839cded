// The registration window.
#pragma once

#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <cstdint>

class TForm2 : public TForm {
public:
    explicit TForm2(TComponent *Owner) : TForm(Owner) {}
    std::string ClassName() const override { return "TForm2"; }

    TImage *Image1;
    TLabel *Label1;
    TLabel *Label2;
    TLabel *Label8;
    TLabel *Label44;
    TBevel *Bevel2;
    TEdit *Edit1;
    TEdit *Edit2;
    TEdit *Edit3;
    TButton *Button4;
    TImage *Image2;
    TImage *Image3;

    void Button4Click(TObject *Sender);

protected:
    void DeclareMembers(TMemberTable &table) override;
};

extern TForm2 *Form2;
// The pupil has completed registration: only then is a results file written.
extern std::uint8_t Registered;
