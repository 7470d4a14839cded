// A loaded window written out as lines a person can check against the designed layout: every
// component in creation order with where it lies, what it shows, how it starts and which events
// reach a handler.
#pragma once

#include "common/TestSupport.h"
#include "vcl/CheckLst.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <string>
#include <vector>

namespace layout {

inline std::string YesNo(bool value) { return value ? "yes" : "no"; }

// A colour that FindColorName doesn't know is written as its decimal value, so two different
// unnamed colours still give different lines.
inline std::string ColourName(TColor c)
{
    const TColorName *named = FindColorName(c);
    return named ? named->Name : std::to_string(c);
}

inline std::string FontText(const TFont &f)
{
    std::string s = "\"" + f.Name.ToUtf8() + "\" " + std::to_string(f.Height) + " px";
    // The first entry spells out std::pair so that the bare braces after it convert to the same
    // type. Styles that are off add nothing, and those that are on keep this order: a bold,
    // underlined font reads " bold underline".
    for (auto [on, name] : {std::pair{f.Bold, " bold"}, {f.Italic, " italic"}, {f.Underline, " underline"}, {f.StrikeOut, " strikeout"}})
        if (on)
            s += name;
    return s + " " + ColourName(f.Color) + " charset " + std::to_string(f.Charset);
}

// The quotes make blanks at either end of a text visible, and an empty text shows as «» instead of
// vanishing from the line.
inline std::string Quoted(const AnsiString &text) { return "«" + text.ToUtf8() + "»"; }

// What a control of each kind adds to the common part.
inline std::string KindText(const TComponent *c)
{
    if (auto *l = dynamic_cast<const TLabel *>(c))
        return "TLabel, autosize " + YesNo(l->AutoSize());
    if (auto *t = dynamic_cast<const TStaticText *>(c))
        return "TStaticText, autosize " + YesNo(t->AutoSize()) + ", accel " + YesNo(t->ShowAccelChar()) + ", alignment " +
               std::to_string(static_cast<int>(t->Alignment()));
    if (auto *e = dynamic_cast<const TEdit *>(c))
        return "TEdit, text " + Quoted(e->Text()) + (e->OnChange ? ", OnChange" : "");
    if (auto *r = dynamic_cast<const TRadioButton *>(c))
        return "TRadioButton, checked " + YesNo(r->Checked());
    if (auto *b = dynamic_cast<const TComboBox *>(c))
        return "TComboBox, text " + Quoted(b->Text()) + ", index " + std::to_string(b->ItemIndex()) + ", " + std::to_string(b->ItemCount()) +
               " items, autocomplete " + YesNo(b->AutoComplete()) + ", drop-down " + std::to_string(b->DropDownCount()) +
               ", item height " + std::to_string(b->ItemHeight()) + (b->OnChange ? ", OnChange" : "");
    if (auto *k = dynamic_cast<const TCheckListBox *>(c)) {
        std::string items;
        // A blank goes before each item but the first, and a plus follows a checked one: three
        // items A, B, C with B checked read "A B+ C".
        for (int i = 0; i < k->ItemCount(); ++i)
            items += (i ? " " : "") + k->Item(i).ToUtf8() + (k->Checked(i) ? "+" : "");
        return "TCheckListBox, items " + items + ", item height " + std::to_string(k->ItemHeight()) + ", border " + YesNo(k->Border());
    }
    if (auto *v = dynamic_cast<const TBevel *>(c))
        return std::string("TBevel, ") + (v->Shape() == TBevelShape::bsBox ? "box" : "frame") + ", " +
               (v->Style() == TBevelStyle::bsRaised ? "raised" : "lowered");
    if (auto *i = dynamic_cast<const TImage *>(c))
        return "TImage, picture " + std::to_string(i->PictureWidth()) + "x" + std::to_string(i->PictureHeight());
    if (auto *t = dynamic_cast<const TTimer *>(c))
        return "TTimer, enabled " + YesNo(t->Enabled()) + ", interval " + std::to_string(t->Interval()) + (t->OnTimer ? ", OnTimer" : "");
    if (dynamic_cast<const TButton *>(c))
        return "TButton";
    // A component of a kind not listed still gets its line, so it shows up in a comparison rather
    // than dropping out.
    return "unknown kind";
}

// With sizedToCaption the width and height are left out, because they then follow from the caption
// and its font rather than from the designed numbers.
inline std::string ControlText(const TControl *c, bool sizedToCaption)
{
    std::string s = "at " + std::to_string(c->Left()) + "," + std::to_string(c->Top()) + ", ";
    s += sizedToCaption ? "sized to its caption" : std::to_string(c->Width()) + "x" + std::to_string(c->Height());
    s += ", visible " + YesNo(c->Visible()) + ", enabled " + YesNo(c->Enabled());
    // Zero is a real place in the tab order and is written; only a negative one is left out.
    if (c->TabOrder() >= 0)
        s += ", tab " + std::to_string(c->TabOrder());
    if (!c->Caption().IsEmpty())
        s += ", caption " + Quoted(c->Caption());
    s += ", colour " + ColourName(c->Color());
    s += ", font " + (c->ParentFont() ? std::string("the window's") : FontText(c->Font()));
    // Written only where it departs from left to right, as a number, so ordinary controls keep
    // shorter lines.
    if (c->BiDiMode() != TBiDiMode::bdLeftToRight)
        s += ", reading order " + std::to_string(static_cast<int>(c->BiDiMode()));
    if (c->OnClick)
        s += ", OnClick";
    return s;
}

} // namespace layout

inline std::vector<std::string> LayoutOf(const TForm *form)
{
    using namespace layout;
    std::vector<std::string> lines;
    // The window's own line keeps its size and has no stacking number, since StackIndex needs a
    // parent widget.
    lines.push_back(form->Name().ToUtf8() + ": " + ControlText(form, false));
    for (const TComponent *c : form->Components()) {
        std::string line = c->Name().ToUtf8() + ": ";
        if (auto *control = dynamic_cast<const TControl *>(c)) {
            const auto *label = dynamic_cast<const TLabel *>(c);
            const auto *text = dynamic_cast<const TStaticText *>(c);
            // An autosizing static text with an empty caption has nothing to be sized to, so its
            // width and height are written; an autosizing label omits them even when empty.
            const bool sized = (label && label->AutoSize()) || (text && text->AutoSize() && !text->Caption().IsEmpty());
            // StackIndex reads the position from the live widget, so each control needs its widget
            // and a parent before this runs.
            line += KindText(c) + "; " + ControlText(control, sized) + ", stacked " + std::to_string(StackIndex(control));
        } else {
            // Components that are not controls, such as a timer, have no place, font or stacking
            // to show.
            line += KindText(c);
        }
        lines.push_back(line);
    }
    return lines;
}
