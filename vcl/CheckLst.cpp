/*
 * Shows a list of ticked and unticked texts in a QListWidget. The item and tick vectors are the
 * truth and work without a widget; once CreateWidget has made the list, ReplayState fills it
 * through Rebuild, and later setters update both sides.
 */
#include "CheckLst.h"

#include "QtBridge.h"

#include <QListWidget>

TCheckListBox::TCheckListBox(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent) {}

QWidget *TCheckListBox::CreateWidget()
{
    list_ = new QListWidget;
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list_;
}

void TCheckListBox::ReplayState()
{
    TControl::ReplayState();
    // A border nobody has set leaves the frame as the toolkit made it.
    if (borderSet_)
        list_->setFrameShape(border_ ? QFrame::StyledPanel : QFrame::NoFrame);
    Rebuild();
}

void TCheckListBox::SetItems(const std::vector<AnsiString> &items)
{
    items_ = items;
    // New items start unticked, and both vectors keep the same length, which Rebuild relies on
    // when it indexes checked_ without a check.
    checked_.assign(items_.size(), false);
    if (list_)
        Rebuild();
}

void TCheckListBox::Rebuild()
{
    list_->clear();
    for (size_t i = 0; i < items_.size(); ++i) {
        auto *item = new QListWidgetItem(ToQString(items_[i]), list_);
        // Shown with a check box, but not user-checkable: only the program ticks.
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(checked_[i] ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(QSize(0, itemHeight_));
    }
}

void TCheckListBox::SetChecked(int index, bool value)
{
    // An index out of range throws here, before the widget is touched; -1 becomes a huge size_t
    // and throws too.
    checked_.at(static_cast<size_t>(index)) = value;
    if (!list_)
        return;
    if (QListWidgetItem *item = list_->item(index))
        item->setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

void TCheckListBox::SetItemHeight(int value)
{
    itemHeight_ = value;
    if (list_)
        ApplyItemHeight();
}

void TCheckListBox::ApplyItemHeight()
{
    // Changes the rows in place, so no item is made anew.
    for (int i = 0; i < list_->count(); ++i)
        list_->item(i)->setSizeHint(QSize(0, itemHeight_));
}

void TCheckListBox::SetBorder(bool value)
{
    border_ = value;
    borderSet_ = true;
    if (list_)
        list_->setFrameShape(value ? QFrame::StyledPanel : QFrame::NoFrame);
}

AnsiString TCheckListBox::TextsDrawn() const
{
    AnsiString texts;
    for (const AnsiString &item : items_)
        texts += item + " ";
    return texts;
}

const TClassInfo TCheckListBox::Published = TPublish<TCheckListBox>("TCheckListBox", &TControl::Published)
    .Property("Items", &TCheckListBox::SetItems)
    .Property("ItemHeight", &TCheckListBox::SetItemHeight)
    .Property("Border", &TCheckListBox::SetBorder);
