/*
 * Keeps each control's state apart from its Qt widget and brings the two together when the widget
 * is made. Setters store the value first, then push it if there is a widget; the bounds,
 * visibility and enabled setters otherwise check whether one is due. MakeWidget creates parents
 * before children and lets ReplayState push what was stored meanwhile. Fonts travel down the tree
 * to the children that have none of their own.
 */
#include "Controls.h"

#include "QtBridge.h"

#include <QLocale>
#include <QRect>
#include <QWidget>

TControl::TControl(TComponent *Owner, TControl *Parent) : TComponent(Owner), parent_(Parent)
{
    if (parent_) {
        parent_->children_.push_back(this);
        // A copy, not a link: later changes of the parent's font arrive through ParentFontChanged.
        font_ = parent_->Font();
    }
}

TControl::~TControl()
{
    // Owned controls go first, each deleting its own widget. Were widget_ deleted before them, Qt
    // would delete the child widgets with it and the controls would delete them again.
    DestroyComponents();
    if (parent_)
        std::erase(parent_->children_, this);
    // Children that belong to another owner live on, and must not reach back to this control from
    // their own destructors.
    for (TControl *child : children_)
        child->parent_ = nullptr;
    delete widget_;
}

QWidget *TControl::Widget() const
{
    // Asked for from outside, a widget comes with all of its window's: they stand towards each
    // other (stacking, tab order) as they would have had they all been made at once.
    if (!widget_) {
        TControl *window = const_cast<TControl *>(this);
        while (window->parent_)
            window = window->parent_;
        window->MakeAllWidgets();
    }
    return widget_;
}

void TControl::MakeWidget()
{
    if (widget_)
        return;
    if (parent_)
        parent_->MakeWidget();
    // Stored before ReplayState, whose steps all work on widget_.
    widget_ = CreateWidget();
    if (parent_)
        widget_->setParent(parent_->widget_);
    ReplayState();
    if (parent_)
        parent_->ChildWidgetsChanged();
}

void TControl::ReplayState()
{
    BoundsChanged();
    if (!enabled_)
        widget_->setEnabled(false);
    if (captionNames_)
        ApplyAccessibleName(caption_);
    // Font and colour both edit the widget's current palette, each changing its own roles, so
    // neither undoes the other.
    FontChanged();
    if (colorSet_)
        ColorChanged();
    if (bidiModeSet_)
        ApplyBiDiMode();
    CaptionChanged();
    // Shown with its parent, as it would have been had it been made with it.
    if (!visible_)
        widget_->setVisible(false);
    else if (parent_ && parent_->widget_->isVisible())
        widget_->setVisible(true);
}

bool TControl::ShowsChildAt(int left, int top, int width, int height) const
{
    // Merely touching the edge does not count: in an area 100 pixels wide a child at left 99 is
    // seen, one at left 100 is not.
    return QRect(QPoint(0, 0), widget_->size()).intersects(QRect(left, top, width, height));
}

void TControl::MakeWidgetIfNeeded()
{
    if (widget_ || !parent_ || Loading() || !parent_->ShowsChildren())
        return;
    // A control that Tab can reach gets its widget even outside the visible area, since the focus
    // could not move to it otherwise. The others wait until they overlap that area.
    if ((visible_ && enabled_ && TakesTabFocus()) || parent_->ShowsChildAt(left_, top_, width_, height_))
        MakeWidget();
}

void TControl::PrepareToShow()
{
    prepared_ = true;
    if (!widget_)
        PrepareFont(font_, ToDisplayText(TextsDrawn()));
}

void TControl::MakeAllWidgets()
{
    MakeWidget();
    for (TControl *child : children_)
        child->MakeAllWidgets();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (SizesToCaption())
        MakeWidgetToSize();
    left_ = left;
    top_ = top;
    // Negative sizes are stored as 0, so a width of -5 reads back as 0.
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    if (widget_)
        BoundsChanged();
    else
        MakeWidgetIfNeeded();
}

void TControl::BoundsChanged()
{
    widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool value)
{
    visible_ = value;
    if (widget_)
        widget_->setVisible(value);
    else
        MakeWidgetIfNeeded();
}

void TControl::SetEnabled(bool value)
{
    enabled_ = value;
    if (widget_)
        widget_->setEnabled(value);
    else
        MakeWidgetIfNeeded();
}

void TControl::SetCaption(const AnsiString &value)
{
    if (SizesToCaption())
        MakeWidgetToSize();
    caption_ = value;
    captionNames_ = true;
    if (!widget_)
        return;
    ApplyAccessibleName(value);
    CaptionChanged();
}

void TControl::ApplyAccessibleName(const AnsiString &text)
{
    widget_->setAccessibleName(ToDisplayText(text));
}

const TFont &TControl::Font() const
{
    return font_;
}

void TControl::SetFont(const TFont &value)
{
    if (SizesToCaption())
        MakeWidgetToSize();
    font_ = value;
    // From here on the parent's font no longer reaches this control.
    parentFont_ = false;
    if (widget_)
        FontChanged();
    else
        ParentFontChanged();
}

// Goes down until it meets a control with a font of its own: a label inside a panel that has its
// own font keeps the panel's font when the form's changes.
void TControl::ParentFontChanged()
{
    for (TControl *child : children_) {
        if (child->parentFont_) {
            child->font_ = font_;
            if (child->widget_)
                child->FontChanged();
            else
                child->ParentFontChanged();
        }
    }
}

void TControl::FontChanged()
{
    widget_->setFont(ToQFont(font_));
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::WindowText, ToQColor(font_.Color));
    palette.setColor(QPalette::Text, ToQColor(font_.Color));
    widget_->setPalette(palette);
    ParentFontChanged();
}

void TControl::SetColor(TColor value)
{
    color_ = value;
    // Until a colour is set, the widget keeps its own background, and the default in color_ is not
    // pushed to it.
    colorSet_ = true;
    if (widget_)
        ColorChanged();
}

void TControl::ColorChanged()
{
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ToQColor(color_));
    widget_->setPalette(palette);
    // Without this a child widget would not fill its background with the Window colour just set.
    widget_->setAutoFillBackground(true);
}

void TControl::SetBiDiMode(TBiDiMode value)
{
    bidiMode_ = value;
    bidiModeSet_ = true;
    if (widget_)
        ApplyBiDiMode();
}

void TControl::ApplyBiDiMode()
{
    // Right-to-left reading applies only where the system's language is written that way.
    const bool rtlSystem = QLocale::system().textDirection() == Qt::RightToLeft;
    // On a Russian system all four modes come out left to right.
    widget_->setLayoutDirection(rtlSystem && bidiMode_ != TBiDiMode::bdLeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TControl::DoClick()
{
    Fire(OnClick);
}

// The null pointer ends the chain of tables; TCheckListBox passes this table in that place to
// build on it. The name pairs turn the words of a description into enum values.
const TClassInfo TControl::Published = TPublish<TControl>("TControl", nullptr)
    .Property("Left", &TControl::SetLeft)
    .Property("Top", &TControl::SetTop)
    .Property("Width", &TControl::SetWidth)
    .Property("Height", &TControl::SetHeight)
    .Property("Visible", &TControl::SetVisible)
    .Property("Enabled", &TControl::SetEnabled)
    .Property("Caption", &TControl::SetCaption)
    .Property("Font", &TControl::SetFont)
    .Property("Color", &TControl::SetColor)
    .Property("TabOrder", &TControl::SetTabOrder)
    .Property("BiDiMode", &TControl::SetBiDiMode,
              {{"bdLeftToRight", TBiDiMode::bdLeftToRight},
               {"bdRightToLeft", TBiDiMode::bdRightToLeft},
               {"bdRightToLeftNoAlign", TBiDiMode::bdRightToLeftNoAlign},
               {"bdRightToLeftReadingOnly", TBiDiMode::bdRightToLeftReadingOnly}})
    .Event("OnClick", &TControl::OnClick);
