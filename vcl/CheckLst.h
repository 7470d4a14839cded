// A list of items with check marks.
#pragma once

#include "Controls.h"

class QListWidget;

// The check marks are set by the program only: the pupil cannot tick or untick an item.
class TCheckListBox : public TControl {
public:
    static const TClassInfo Published;
    TCheckListBox(TComponent *Owner, TControl *Parent);
    int ItemCount() const { return static_cast<int>(items_.size()); }
    const AnsiString &Item(int index) const { return items_.at(static_cast<size_t>(index)); }
    void SetItems(const std::vector<AnsiString> &items);
    bool Checked(int index) const { return checked_.at(static_cast<size_t>(index)); }
    void SetChecked(int index, bool value);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value);
    bool Border() const { return border_; }
    void SetBorder(bool value);

protected:
    QWidget *CreateWidget() override;
    void ReplayState() override;
    bool TakesTabFocus() const override { return true; }
    AnsiString TextsDrawn() const override;

private:
    void Rebuild();
    void ApplyItemHeight();
    QListWidget *list_ = nullptr;
    std::vector<AnsiString> items_;
    std::vector<bool> checked_;
    int itemHeight_ = 13;
    bool border_ = true;
    bool borderSet_ = false;
};
