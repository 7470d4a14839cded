#include "StdCtrls.h"

#include "QtBridge.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>
#include <limits>

// ---- TCustomLabel ----

TCustomLabel::TCustomLabel(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent) {}

QWidget *TCustomLabel::CreateWidget()
{
    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label_;
}

void TCustomLabel::ReplayState()
{
    replaying_ = true;
    TControl::ReplayState();
    replaying_ = false;
    SizeAfterReplay();
}

bool TCustomLabel::WindowHidden() const
{
    const TControl *window = this;
    while (window->Parent())
        window = window->Parent();
    return window != this && !window->Visible();
}

void TCustomLabel::SetShowAccelChar(bool value)
{
    showAccelChar_ = value;
    if (label_)
        CaptionChanged();
}

void TCustomLabel::CaptionChanged()
{
    // Plain text keeps every blank as it stands; rich text is needed only to underline a mnemonic.
    const QString text = ToDisplayText(Caption());
    if (showAccelChar_ && text.contains(u'&')) {
        label_->setTextFormat(Qt::RichText);
        label_->setText(MnemonicToRichText(text));
    } else {
        label_->setTextFormat(Qt::PlainText);
        label_->setText(text);
    }
    AdjustSize();
}

void TCustomLabel::FontChanged()
{
    TControl::FontChanged();
    AdjustSize();
}

// ---- TLabel ----

TLabel::TLabel(TComponent *Owner, TControl *Parent) : TCustomLabel(Owner, Parent) {}

QWidget *TLabel::CreateWidget()
{
    TCustomLabel::CreateWidget();
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label_;
}

void TLabel::SizeAfterReplay()
{
    // Made where it cannot be seen yet, a label that waited to be measured goes on waiting.
    if (waitingToSize_ && (WindowHidden() || !parent_->ShowsChildAt(Left(), Top(), Width(), Height())))
        return;
    AdjustSize();
}

void TLabel::SetAutoSize(bool value)
{
    if (value || autoSize_)
        MakeWidgetToSize();
    autoSize_ = value;
    if (label_)
        AdjustSize();
}

void TLabel::FontChanged()
{
    measuredAdvance_ = -1;
    TCustomLabel::FontChanged();
}

void TLabel::AdjustSize()
{
    // Without its widget a label is measured when the widget is made; made in a hidden window,
    // it waits as it would have at loading.
    if (!autoSize_ || Loading() || !label_ || replaying_)
        return;
    waitingToSize_ = false;
    // A one-line plain caption as wide as the last one has the same size (the clock's digits are
    // of equal width), and measuring the advance is far cheaper than laying the label out.
    if (label_->textFormat() == Qt::PlainText && !label_->text().contains(u'\n')) {
        const int advance = label_->fontMetrics().horizontalAdvance(label_->text());
        if (advance == measuredAdvance_)
            return;
        measuredAdvance_ = advance;
    } else {
        measuredAdvance_ = -1;
    }
    const QSize hint = label_->sizeHint();
    SetBounds(Left(), Top(), hint.width(), hint.height());
}

void TLabel::Loaded()
{
    TControl::Loaded();
    // Measuring a caption loads its font the first time; in a window that loaded hidden it waits
    // until the window can show the label.
    if (autoSize_ && WindowHidden())
        waitingToSize_ = true;
    else
        AdjustSize();
}

void TLabel::SizeIfWaiting()
{
    if (waitingToSize_ && label_)
        AdjustSize();
}

const TClassInfo TLabel::Published = TPublish<TLabel>("TLabel", &TControl::Published)
    .Property("AutoSize", &TLabel::SetAutoSize);

// ---- TStaticText ----

TStaticText::TStaticText(TComponent *Owner, TControl *Parent) : TCustomLabel(Owner, Parent) {}

QWidget *TStaticText::CreateWidget()
{
    TCustomLabel::CreateWidget();
    label_->setFocusPolicy(Qt::NoFocus); // never a tab stop
    // A window of its own paints its background (its parent's colour): lying above the labels, it
    // hides what it covers instead of printing its text over theirs.
    label_->setAutoFillBackground(true);
    return label_;
}

void TStaticText::ReplayState()
{
    if (autoSizeSet_)
        label_->setWordWrap(!autoSize_);
    ApplyAlignment();
    TCustomLabel::ReplayState();
}

void TStaticText::SetAutoSize(bool value)
{
    if (value || autoSize_)
        MakeWidgetToSize();
    autoSize_ = value;
    autoSizeSet_ = true;
    if (!label_)
        return;
    label_->setWordWrap(!value);
    AdjustSize();
}

void TStaticText::SetAlignment(TAlignment value)
{
    alignment_ = value;
    if (label_)
        ApplyAlignment();
}

void TStaticText::ApplyAlignment()
{
    const TAlignment value = alignment_;
    Qt::Alignment h = value == TAlignment::taCenter ? Qt::AlignHCenter : value == TAlignment::taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    label_->setAlignment(h | Qt::AlignTop);
}

void TStaticText::AdjustSize()
{
    // Empty, it keeps the size it was given.
    if (!autoSize_ || Loading() || Caption().IsEmpty() || !label_ || replaying_)
        return;
    const QSize hint = label_->sizeHint();
    SetBounds(Left(), Top(), hint.width(), hint.height());
}

void TStaticText::Loaded()
{
    TControl::Loaded();
    AdjustSize();
}

const TClassInfo TStaticText::Published = TPublish<TStaticText>("TStaticText", &TControl::Published)
    .Property("AutoSize", &TStaticText::SetAutoSize)
    .Property("ShowAccelChar", &TStaticText::SetShowAccelChar)
    .Property("Alignment", &TStaticText::SetAlignment,
              {{"taLeftJustify", TAlignment::taLeftJustify},
               {"taRightJustify", TAlignment::taRightJustify},
               {"taCenter", TAlignment::taCenter}});

// ---- TEdit ----

TEdit::TEdit(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent) {}

QWidget *TEdit::CreateWidget()
{
    edit_ = new QLineEdit;
    edit_->setMaxLength(std::numeric_limits<int>::max()); // no length limit
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this](const QString &text) {
        if (text.contains(u'\n') || text.contains(u'\r')) {
            KeepOneLine(text);
            return;
        }
        lastText_ = text.toStdU16String();
        edit_->setAccessibleName(text);
        captionNames_ = false;
        if (!settingText_)
            DoChange();
    });
    return edit_;
}

void TEdit::ReplayState()
{
    const bool captionNames = captionNames_;
    TControl::ReplayState();
    if (!lastText_.empty()) {
        settingText_ = true;
        edit_->setText(QString::fromStdU16String(lastText_));
        settingText_ = false;
    }
    if (captionNames && !captionNames_)
        ApplyAccessibleName(Caption()); // the caption came after the text
    captionNames_ = captionNames;
}

namespace {

// A single-line field keeps a pasted text up to its first line break, as the classic edit control
// does: what replaces `old` with `text` is kept as far as its first break. `caret` is put after it.
QString OneLine(const QString &old, const QString &text, qsizetype &caret)
{
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < text.size() && old[prefix] == text[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < text.size() - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    QString inserted = text.mid(prefix, text.size() - prefix - suffix);
    const qsizetype lineBreak = inserted.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    if (lineBreak >= 0)
        inserted.truncate(lineBreak);
    caret = prefix + inserted.size();
    return old.left(prefix) + inserted + old.right(suffix);
}

} // namespace

void TEdit::KeepOneLine(const QString &text)
{
    qsizetype caret = 0;
    edit_->setText(OneLine(QString::fromStdU16String(lastText_), text, caret)); // comes back through textChanged without a line break
    edit_->setCursorPosition(static_cast<int>(caret));
}

AnsiString TComboBox::TextsDrawn() const
{
    AnsiString texts = text_;
    for (const AnsiString &item : items_)
        texts += " " + item;
    return texts;
}

AnsiString TEdit::Text() const
{
    return edit_ ? FromQString(edit_->text()) : AnsiString::FromUtf16(lastText_);
}

void TEdit::SetText(const AnsiString &value)
{
    if (!edit_) {
        // What the widget would keep of it.
        const QString text = ToQString(value);
        qsizetype caret = 0;
        const std::u16string kept =
            (text.contains(u'\n') || text.contains(u'\r') ? OneLine(QString::fromStdU16String(lastText_), text, caret) : text).toStdU16String();
        if (kept != lastText_)
            captionNames_ = false; // the widget's text change would name it
        lastText_ = kept;
        return;
    }
    settingText_ = true;
    edit_->setText(ToQString(value));
    settingText_ = false;
}

void TEdit::DoChange()
{
    Fire(OnChange);
}

const TClassInfo TEdit::Published = TPublish<TEdit>("TEdit", &TControl::Published)
    .Property("Text", &TEdit::SetText)
    .Event("OnChange", &TEdit::OnChange);

// ---- TButton ----

namespace {

// A button acts on the press of Enter, not on its auto-repeat: a held Enter that closed a box
// must not go on to press the button that has the focus after it.
class ButtonWidget : public QPushButton {
protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && IsKeyRepeat(e)) {
            e->accept();
            return;
        }
        QPushButton::keyPressEvent(e);
    }
};

} // namespace

TButton::TButton(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent) {}

QWidget *TButton::CreateWidget()
{
    button_ = new ButtonWidget;
    // Enter presses the focused button, as Space does. No button is the window's default: the
    // forms are no dialogs, so Enter in an edit field presses nothing.
    button_->setAutoDefault(true);
    button_->setDefault(false);
    button_->setFocusPolicy(Qt::StrongFocus);
    WatchKeyReleases();
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { DoClick(); });
    return button_;
}

void TButton::CaptionChanged()
{
    button_->setText(ToDisplayText(Caption()));
}

void TButton::FontChanged()
{
    // System push buttons draw their captions in the button-text colour whatever the font says.
    widget_->setFont(ToQFont(Font()));
}

const TClassInfo TButton::Published = TPublish<TButton>("TButton", &TControl::Published);

// ---- TRadioButton ----

class TRadioKeyFilter : public QObject {
public:
    explicit TRadioKeyFilter(TRadioButton *owner) : owner_(owner) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right: return owner_->MoveInGroup(1);
        case Qt::Key_Up:
        case Qt::Key_Left: return owner_->MoveInGroup(-1);
        default: return false;
        }
    }

private:
    TRadioButton *owner_;
};

// The whole rectangle of the control is the button, tinted area right of a short caption
// included: it takes the press and the release, and the focus rectangle goes round all of it.
class RadioWidget : public QRadioButton {
protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const bool focused = option.state & QStyle::State_HasFocus;
        option.state &= ~QStyle::State_HasFocus;
        painter.drawControl(QStyle::CE_RadioButton, option);
        if (focused) {
            QStyleOptionFocusRect frame;
            frame.initFrom(this);
            frame.backgroundColor = palette().color(QPalette::Button);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
        }
    }
};

TRadioButton::TRadioButton(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent) {}

QWidget *TRadioButton::CreateWidget()
{
    radio_ = new RadioWidget;
    radio_->setAutoExclusive(true); // one group per parent
    auto *filter = new TRadioKeyFilter(this);
    filter->setParent(radio_);
    radio_->installEventFilter(filter);
    QObject::connect(radio_, &QRadioButton::toggled, radio_, [this](bool on) {
        checked_ = on;
        UpdateTabStops();
    });
    QObject::connect(radio_, &QRadioButton::clicked, radio_, [this] { DoClick(); });
    return radio_;
}

void TRadioButton::ReplayState()
{
    TControl::ReplayState();
    if (checked_)
        ApplyChecked();
    UpdateTabStops();
}

std::vector<TRadioButton *> TRadioButton::Group() const
{
    std::vector<TRadioButton *> group;
    if (parent_)
        for (TControl *sibling : parent_->Children())
            if (auto *radio = dynamic_cast<TRadioButton *>(sibling))
                group.push_back(radio);
    return group;
}

void TRadioButton::UpdateTabStops()
{
    if (Loading())
        return;
    // Only the checked button is a tab stop: with none checked, Tab passes the group by.
    for (TRadioButton *r : Group())
        if (r->radio_)
            r->radio_->setFocusPolicy(r->checked_ ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TRadioButton::MoveInGroup(int step)
{
    const std::vector<TRadioButton *> group = Group();
    const auto self = std::find(group.begin(), group.end(), this);
    if (self == group.end())
        return false;
    const int n = static_cast<int>(group.size());
    int at = static_cast<int>(self - group.begin());
    for (int tried = 1; tried < n; ++tried) {
        at = (at + step + n) % n;
        TRadioButton *next = group[static_cast<size_t>(at)];
        if (next->Enabled() && next->Visible()) {
            next->Widget();
            next->radio_->setFocus(Qt::TabFocusReason);
            next->radio_->click(); // reaching a button checks it
            return true;
        }
    }
    return true;
}

void TRadioButton::Loaded()
{
    TControl::Loaded();
    UpdateTabStops();
}

void TRadioButton::SetChecked(bool value)
{
    checked_ = value;
    // One checked button per group: the others' own state follows, widget or none.
    if (value)
        for (TRadioButton *r : Group())
            if (r != this && r->checked_) {
                r->checked_ = false;
                if (r->radio_)
                    r->ApplyChecked();
            }
    if (!radio_) {
        UpdateTabStops();
        MakeWidgetIfNeeded(); // a checked button is a tab stop
        return;
    }
    ApplyChecked();
    UpdateTabStops();
}

void TRadioButton::ApplyChecked()
{
    const bool value = checked_;
    if (radio_->isChecked() == value) {
        UpdateTabStops();
        return;
    }
    if (!value) {
        // An exclusive group refuses to uncheck its last checked button; the program may.
        radio_->setAutoExclusive(false);
        radio_->setChecked(false);
        radio_->setAutoExclusive(true);
    } else {
        radio_->setChecked(true);
    }
}

void TRadioButton::CaptionChanged()
{
    radio_->setText(ToDisplayText(Caption()));
}

void TRadioButton::ColorChanged()
{
    TControl::ColorChanged();
    QPalette palette = radio_->palette();
    palette.setColor(QPalette::Button, ToQColor(Color()));
    radio_->setPalette(palette);
}

const TClassInfo TRadioButton::Published = TPublish<TRadioButton>("TRadioButton", &TControl::Published)
    .Property("Checked", &TRadioButton::SetChecked);

// ---- TComboBox ----

class TComboBoxKeyFilter : public QObject {
public:
    explicit TComboBoxKeyFilter(TComboBox *owner) : owner_(owner) {}
    // Watches both the combo box, which has the focus and gets the keys, and its line edit.
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Focus from anything but a click highlights the whole text, so that typing starts afresh.
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason)
            owner_->combo_->lineEdit()->selectAll();
        return event->type() == QEvent::KeyPress && owner_->HandleKey(event);
    }

private:
    TComboBox *owner_;
};

TComboBox::TComboBox(TComponent *Owner, TControl *Parent) : TControl(Owner, Parent) {}

QWidget *TComboBox::CreateWidget()
{
    combo_ = new QComboBox;
    combo_->setEditable(true);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setCompleter(nullptr); // the toolkit's completion leaves the index alone; ours sets it
    combo_->setMaxVisibleItems(dropDownCount_);
    keyFilter_ = new TComboBoxKeyFilter(this);
    keyFilter_->setParent(combo_);
    combo_->installEventFilter(keyFilter_);
    combo_->lineEdit()->installEventFilter(keyFilter_);
    // Qt sends both signals only for the pupil's own choosing and editing, never for our setters.
    QObject::connect(combo_, &QComboBox::activated, combo_, [this](int index) { ChooseFromList(index); });
    // Edits that are not typing (Delete, cut, paste, undo) leave no item selected.
    QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, combo_, [this](const QString &text) {
        text_ = FromQString(text);
        itemIndex_ = -1;
        DoChange();
    });
    return combo_;
}

void TComboBox::ReplayState()
{
    TControl::ReplayState();
    combo_->setMaxVisibleItems(dropDownCount_);
    ApplyItems();
    const bool captionNames = captionNames_;
    ShowText(ToQString(text_), static_cast<int>(ToQString(text_).size()));
    if (captionNames) {
        ApplyAccessibleName(Caption()); // the caption came after the text
        captionNames_ = true;
    }
}

TComboBox::~TComboBox() = default;

void TComboBox::SetItems(const std::vector<AnsiString> &items)
{
    items_ = items;
    if (itemIndex_ >= ItemCount())
        itemIndex_ = -1;
    if (combo_)
        ApplyItems();
}

void TComboBox::ApplyItems()
{
    combo_->clear();
    for (int i = 0; i < ItemCount(); ++i) {
        combo_->addItem(ToQString(items_[static_cast<size_t>(i)]));
        combo_->setItemData(i, QSize(0, itemHeight_), Qt::SizeHintRole);
    }
    combo_->setCurrentIndex(itemIndex_);
    combo_->lineEdit()->setText(ToQString(text_));
}

void TComboBox::SetItemIndex(int value)
{
    if (value < -1 || value >= ItemCount())
        value = -1;
    itemIndex_ = value;
    text_ = value >= 0 ? items_[static_cast<size_t>(value)] : AnsiString();
    captionNames_ = false;
    if (combo_)
        ShowText(ToQString(text_), static_cast<int>(ToQString(text_).size()));
}

void TComboBox::SetText(const AnsiString &value)
{
    text_ = value;
    captionNames_ = false;
    if (!combo_)
        return;
    combo_->lineEdit()->setText(ToQString(text_));
    combo_->setAccessibleName(ToQString(text_));
}

void TComboBox::SetItemHeight(int value)
{
    itemHeight_ = value;
    if (combo_)
        for (int i = 0; i < combo_->count(); ++i)
        combo_->setItemData(i, QSize(0, itemHeight_), Qt::SizeHintRole);
}

void TComboBox::SetDropDownCount(int value)
{
    dropDownCount_ = value;
    if (combo_)
        combo_->setMaxVisibleItems(value);
}

void TComboBox::SetStyle(TComboBoxStyle value)
{
    style_ = value;
}

void TComboBox::DoChange()
{
    Fire(OnChange);
}

void TComboBox::ShowText(const QString &text, int selectionStart)
{
    combo_->setCurrentIndex(itemIndex_);
    QLineEdit *edit = combo_->lineEdit();
    edit->setText(text);
    const int length = static_cast<int>(text.size());
    if (selectionStart < length)
        edit->setSelection(selectionStart, length - selectionStart);
    else
        edit->setCursorPosition(selectionStart);
    combo_->setAccessibleName(text);
    captionNames_ = false;
}

bool TComboBox::HandleKey(QEvent *event)
{
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Backspace && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        Backspace();
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        return !combo_->view()->isVisible(); // nothing to confirm while the list is closed
    const QString typed = key->text();
    if (typed.isEmpty() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    for (QChar c : typed)
        if (!c.isPrint())
            return false;
    TypeCharacter(typed);
    return true;
}

void TComboBox::TypeCharacter(const QString &typed)
{
    QLineEdit *edit = combo_->lineEdit();
    const QString current = edit->text();
    const int caret = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const QString search = current.left(caret) + typed;
    if (autoComplete_) {
        for (int i = 0; i < ItemCount(); ++i) {
            const QString item = ToQString(items_[static_cast<size_t>(i)]);
            if (item.startsWith(search, Qt::CaseInsensitive)) {
                const int before = itemIndex_;
                itemIndex_ = i;
                text_ = items_[static_cast<size_t>(i)];
                ShowText(item, static_cast<int>(search.size()));
                if (i != before)
                    DoChange();
                return;
            }
        }
    }
    // No item begins so: the character is typed as usual.
    QString text = current;
    int at = caret;
    if (edit->hasSelectedText())
        text.remove(edit->selectionStart(), edit->selectedText().size());
    else
        at = edit->cursorPosition();
    text.insert(at, typed);
    itemIndex_ = -1;
    text_ = FromQString(text);
    ShowText(text, at + static_cast<int>(typed.size()));
    DoChange();
}

void TComboBox::Backspace()
{
    QLineEdit *edit = combo_->lineEdit();
    QString text = edit->text();
    int caret = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        caret = edit->selectionStart();
        text.remove(caret, edit->selectedText().size());
    } else if (caret > 0) {
        text.remove(caret - 1, 1);
        --caret;
    }
    itemIndex_ = -1;
    text_ = FromQString(text);
    edit->setText(text);
    edit->setCursorPosition(caret);
    combo_->setAccessibleName(text);
    captionNames_ = false;
    DoChange();
}

void TComboBox::ChooseFromList(int index)
{
    if (index < 0 || index >= ItemCount())
        return;
    itemIndex_ = index;
    text_ = items_[static_cast<size_t>(index)];
    const QString text = ToQString(text_);
    ShowText(text, static_cast<int>(text.size()));
    DoChange();
}

const TClassInfo TComboBox::Published = TPublish<TComboBox>("TComboBox", &TControl::Published)
    .Property("Items", &TComboBox::SetItems)
    .Property("Text", &TComboBox::SetText)
    .Property("ItemIndex", &TComboBox::SetItemIndex)
    .Property("AutoComplete", &TComboBox::SetAutoComplete)
    .Property("ItemHeight", &TComboBox::SetItemHeight)
    .Property("DropDownCount", &TComboBox::SetDropDownCount)
    .Property("Style", &TComboBox::SetStyle, {{"csDropDown", TComboBoxStyle::csDropDown}})
    .Event("OnChange", &TComboBox::OnChange);
