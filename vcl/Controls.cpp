#include "Controls.h"

#include "QtBridge.h"

#include <QLocale>
#include <QWidget>

TControl::TControl(TComponent *Owner, TControl *Parent, QWidget *widget)
    : TComponent(Owner), widget_(widget), parent_(Parent)
{
    if (parent_) {
        parent_->children_.push_back(this);
        widget_->setParent(parent_->widget_);
        font_ = parent_->Font();
    }
}

TControl::~TControl()
{
    DestroyComponents();
    if (parent_)
        std::erase(parent_->children_, this);
    for (TControl *child : children_)
        child->parent_ = nullptr;
    delete widget_;
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width < 0 ? 0 : width;
    height_ = height < 0 ? 0 : height;
    BoundsChanged();
}

void TControl::BoundsChanged()
{
    widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool value)
{
    visible_ = value;
    widget_->setVisible(value);
}

void TControl::SetEnabled(bool value)
{
    enabled_ = value;
    widget_->setEnabled(value);
}

void TControl::SetCaption(const AnsiString &value)
{
    caption_ = value;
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
    font_ = value;
    parentFont_ = false;
    FontChanged();
}

void TControl::ParentFontChanged()
{
    for (TControl *child : children_) {
        if (child->parentFont_) {
            child->font_ = font_;
            child->FontChanged();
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
    ColorChanged();
}

void TControl::ColorChanged()
{
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ToQColor(color_));
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
}

void TControl::SetBiDiMode(TBiDiMode value)
{
    bidiMode_ = value;
    // Right-to-left reading applies only where the system's language is written that way.
    const bool rtlSystem = QLocale::system().textDirection() == Qt::RightToLeft;
    widget_->setLayoutDirection(rtlSystem && value != TBiDiMode::bdLeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TControl::DoClick()
{
    Fire(OnClick);
}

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
