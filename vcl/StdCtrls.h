// The standard controls: labels, static texts, edit fields, buttons, radio buttons, combo boxes.
#pragma once

#include "Controls.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QComboBox;
class QObject;
class QEvent;
class QString;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// What a label and a static text share: a caption shown by a QLabel that can size itself to it.
class TCustomLabel : public TControl {
public:
    bool AutoSize() const { return autoSize_; }
    // "&" marks a mnemonic letter unless this is off.
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);

protected:
    TCustomLabel(TComponent *Owner, TControl *Parent);
    QWidget *CreateWidget() override;
    void ReplayState() override;
    bool SizesToCaption() const override { return autoSize_; }
    void CaptionChanged() override;
    // Whether the control's window is hidden (then a label waits to be measured, see TLabel).
    bool WindowHidden() const;
    void FontChanged() override;
    // Fits the bounds to the caption when the control sizes itself; each kind measures its own way.
    virtual void AdjustSize() = 0;
    // What a widget just made measures, once the state is on it.
    virtual void SizeAfterReplay() { AdjustSize(); }
    QLabel *label_ = nullptr;
    bool autoSize_ = true;
    bool showAccelChar_ = true;
    bool replaying_ = false; // measured once, when the whole state is on the widget
};

// A caption drawn on its parent's background; sizes itself to its caption.
class TLabel : public TCustomLabel {
public:
    static const TClassInfo Published;
    TLabel(TComponent *Owner, TControl *Parent);
    bool IsWindowed() const override { return false; }
    void SetAutoSize(bool value);
    void Loaded() override;
    void SizeIfWaiting() override;

protected:
    QWidget *CreateWidget() override;
    void FontChanged() override;
    void AdjustSize() override;
    void SizeAfterReplay() override;
    bool waitingToSize_ = false;
    // What the last sizing measured: a clock tick that leaves the width alone needs no new layout.
    int measuredAdvance_ = -1;
};

// A caption in a window of its own: either sized to its text on one line, or of a fixed size
// that wraps at word boundaries and cuts off what does not fit.
class TStaticText : public TCustomLabel {
public:
    static const TClassInfo Published;
    TStaticText(TComponent *Owner, TControl *Parent);
    void SetAutoSize(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);
    void Loaded() override;

protected:
    QWidget *CreateWidget() override;
    void ReplayState() override;
    void AdjustSize() override;
    void ApplyAlignment();
    TAlignment alignment_ = TAlignment::taLeftJustify;
    bool autoSizeSet_ = false;
};

class TEdit : public TControl {
public:
    static const TClassInfo Published;
    TEdit(TComponent *Owner, TControl *Parent);
    // What the pupil typed; characters outside Windows-1251 arrive as "?".
    AnsiString Text() const;
    void SetText(const AnsiString &value);
    TNotifyEvent OnChange;
    void DoChange();

protected:
    QWidget *CreateWidget() override;
    void ReplayState() override;
    bool TakesTabFocus() const override { return true; }
    AnsiString TextsDrawn() const override { return Text(); }

private:
    void KeepOneLine(const QString &text);
    QLineEdit *edit_ = nullptr;
    bool settingText_ = false;
    std::u16string lastText_; // the text as it stands, also before the widget is made
};

class TButton : public TControl {
public:
    static const TClassInfo Published;
    TButton(TComponent *Owner, TControl *Parent);

protected:
    QWidget *CreateWidget() override;
    bool TakesTabFocus() const override { return true; }
    void CaptionChanged() override;
    void FontChanged() override;
    QPushButton *button_ = nullptr;
};

// Radio buttons with the same parent form one group; the program may uncheck all of them.
// As in a classic dialog, a radio button is a tab stop only while it is checked, and the arrow
// keys move through the group, checking the button they reach.
class TRadioButton : public TControl {
public:
    static const TClassInfo Published;
    TRadioButton(TComponent *Owner, TControl *Parent);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    void Loaded() override;

protected:
    QWidget *CreateWidget() override;
    void ReplayState() override;
    // Only the checked button of a group is a tab stop.
    bool TakesTabFocus() const override { return checked_; }
    void CaptionChanged() override;
    void ColorChanged() override;

private:
    friend class TRadioKeyFilter;
    std::vector<TRadioButton *> Group() const;
    void UpdateTabStops();
    bool MoveInGroup(int step);
    void ApplyChecked();
    QRadioButton *radio_ = nullptr;
    bool checked_ = false;
};

// Only the editable drop-down is built; a description asking for another style is refused.
enum class TComboBoxStyle { csDropDown };

// An editable drop-down list that completes typed text from its items.
class TComboBox : public TControl {
public:
    static const TClassInfo Published;
    TComboBox(TComponent *Owner, TControl *Parent);
    ~TComboBox() override;

    int ItemCount() const { return static_cast<int>(items_.size()); }
    const AnsiString &Item(int index) const { return items_.at(static_cast<size_t>(index)); }
    void SetItems(const std::vector<AnsiString> &items);
    // -1 when no item is selected.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int value);
    AnsiString Text() const { return text_; }
    void SetText(const AnsiString &value);
    bool AutoComplete() const { return autoComplete_; }
    void SetAutoComplete(bool value) { autoComplete_ = value; }
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle value);

    TNotifyEvent OnChange;
    void DoChange();

protected:
    QWidget *CreateWidget() override;
    void ReplayState() override;
    bool TakesTabFocus() const override { return true; }
    AnsiString TextsDrawn() const override;

private:
    friend class TComboBoxKeyFilter;
    void ApplyItems();
    bool HandleKey(QEvent *event);
    void TypeCharacter(const QString &typed);
    void Backspace();
    void ChooseFromList(int index);
    void ShowText(const QString &text, int selectionStart);

    QComboBox *combo_ = nullptr;
    QObject *keyFilter_ = nullptr;
    std::vector<AnsiString> items_;
    int itemIndex_ = -1;
    AnsiString text_;
    bool autoComplete_ = true;
    int itemHeight_ = 13;
    int dropDownCount_ = 8;
    TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
};
