#include "Forms.h"

#include "FormReader.h"
#include "Platform.h"
#include "QtBridge.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

// ---- the form's window ----

namespace {
// The frame the windows were designed in: the classic resizable frame, a border of four pixels
// round a caption bar of nineteen.
const QMargins DesignedFrame(4, 23, 4, 4);
} // namespace

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm *owner) : owner_(owner) {}

protected:
    bool event(QEvent *e) override
    {
        const bool result = QWidget::event(e);
        if (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize)
            owner_->FrameChanged();
        if (e->type() == QEvent::Move)
            owner_->WindowMoved();
        if (e->type() == QEvent::WindowStateChange)
            owner_->StateChanged();
        if (e->type() == QEvent::Resize) {
            owner_->Resized();
            owner_->MakeWidgetsInView();
            owner_->SizeWhatShows();
        }
        else if (e->type() == QEvent::Paint) {
            owner_->FirstPainted();
            owner_->PaintedUnframed();
        }
        return result;
    }

    void closeEvent(QCloseEvent *e) override
    {
        // No form handles its closing, so nothing can refuse it.
        e->accept();
        owner_->OnClosed();
    }

private:
    TForm *owner_;
};

// ---- TForm ----

namespace {

std::vector<TForm *> &LiveForms()
{
    static std::vector<TForm *> forms;
    return forms;
}

} // namespace

TForm::TForm(TComponent *Owner) : TControl(Owner, nullptr)
{
    MakeWidget(); // a window is made at once; its controls when they can be seen
    LiveForms().push_back(this);
}

TForm::~TForm()
{
    std::erase(LiveForms(), this);
}

QWidget *TForm::CreateWidget()
{
    return new FormWidget(this);
}

void TForm::ReplayState()
{
    TControl::FontChanged();
    TForm::ColorChanged();
}

namespace {

// Assistive technology reads every control, seen or not: once it is there, all are made.
class MakeAllWhenAccessible : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            for (TForm *form : std::vector<TForm *>(LiveForms()))
                if (!form->Loading())
                    form->MakeAllWidgets();
    }
};

// The window manager has stated a window's frame: the form shown in that window looks again.
void FrameExtentsStated(unsigned long window)
{
    for (TForm *form : std::vector<TForm *>(LiveForms()))
        if (form->HasWidget() && form->Widget()->internalWinId() == window)
            form->FrameChanged();
}

} // namespace

bool TForm::ShowsChildAt(int left, int top, int width, int height) const
{
    QRect client(QPoint(0, 0), widget_->size());
    // Until the window manager has framed the window and it has been painted, its client area is
    // taken to be what the designed frame leaves; a window shown unframed is looked at again at
    // its first paint.
    if (awaitingFrame_ && !painted_ && QGuiApplication::platformName() != QLatin1String("offscreen"))
        client = QRect(0, 0, Width() - DesignedFrame.left() - DesignedFrame.right(),
                       Height() - DesignedFrame.top() - DesignedFrame.bottom());
    return client.intersects(QRect(left, top, width, height));
}

void TForm::MakeWidgetsInView()
{
    if (!Visible() || Loading())
        return;
    makingWidgets_ = true;
    for (TControl *c : children_)
        c->MakeWidgetIfNeeded();
    makingWidgets_ = false;
    if (arrangeWanted_)
        ArrangeWidgets();
}

namespace {

TControl *NextToPrepare(const TControl &control)
{
    for (TControl *child : control.Children()) {
        if (!child->HasWidget() && !child->Prepared())
            return child;
        if (TControl *inner = NextToPrepare(*child))
            return inner;
    }
    return nullptr;
}

// Sees every event of the application until the first key or click, then goes.
class FirstInputWatch : public QObject {
public:
    FirstInputWatch(QObject *parent, std::function<void()> then) : QObject(parent), then_(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (then_ && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress)) {
            QCoreApplication::instance()->removeEventFilter(this);
            // The key or click is handled (and its echo drawn) first.
            QTimer::singleShot(0, parent(), std::exchange(then_, nullptr));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> then_;
};

} // namespace

void TForm::PrepareOnFirstInput()
{
    if (watchingInput_ || !QCoreApplication::instance())
        return;
    watchingInput_ = true;
    new FirstInputWatch(widget_, [this] { PrepareInIdleStep(); }); // goes with the window
}

void TForm::PrepareInIdleStep()
{
    if (PrepareNext())
        QTimer::singleShot(0, widget_, [this] { PrepareInIdleStep(); });
}

bool TForm::PrepareNext()
{
    if (!Visible())
        return false;
    TControl *next = NextToPrepare(*this);
    if (!next)
        return false;
    next->PrepareToShow();
    return true;
}

void TForm::ChildWidgetsChanged()
{
    if (makingWidgets_ || Loading())
        arrangeWanted_ = true;
    else
        ArrangeWidgets();
}

void TForm::ArrangeWidgets()
{
    arrangeWanted_ = false;
    std::vector<TControl *> graphic, windowed;
    for (TControl *c : children_)
        if (c->HasWidget())
            (c->IsWindowed() ? windowed : graphic).push_back(c);
    // Graphic controls are drawn on the background, beneath every windowed control; a later one
    // lies above. Widgets made late come on top, so the order is made again when it is not so.
    std::vector<QObject *> wanted, stacked;
    for (TControl *c : graphic)
        wanted.push_back(c->Widget());
    for (TControl *c : windowed)
        wanted.push_back(c->Widget());
    for (QObject *o : widget_->children())
        if (std::find(wanted.begin(), wanted.end(), o) != wanted.end())
            stacked.push_back(o);
    if (stacked != wanted)
        for (QObject *o : wanted)
            static_cast<QWidget *>(o)->raise();

    // The tab order is the one the window loaded with, also for widgets made later.
    QWidget *previous = nullptr;
    for (TControl *c : tabSequence_)
        if (c->HasWidget()) {
            if (previous)
                QWidget::setTabOrder(previous, c->Widget());
            previous = c->Widget();
        }
}

TFormKeeper *TForm::Keeper() const
{
    return dynamic_cast<TFormKeeper *>(Owner());
}

std::vector<TForm *> TForm::Kept() const
{
    std::vector<TForm *> forms;
    if (Keeper())
        for (TComponent *c : Owner()->Components())
            if (auto *form = dynamic_cast<TForm *>(c))
                forms.push_back(form);
    return forms;
}

void TForm::Load()
{
    TMemberTable table;
    DeclareMembers(table);
    BeginLoading();
    LoadFormDescription(*this, Published, ClassName(), table, DescriptionPath());
    Loaded();
}

void TForm::Loaded()
{
    TControl::Loaded();
    for (TComponent *c : Components())
        c->Loaded();

    static MakeAllWhenAccessible *accessibleWatch = nullptr;
    if (!accessibleWatch)
        QAccessible::installActivationObserver(accessibleWatch = new MakeAllWhenAccessible);
    WatchFrameExtents(&FrameExtentsStated);
    tabSequence_.clear();
    for (TControl *c : children_)
        if (c->IsWindowed())
            tabSequence_.push_back(c);
    std::stable_sort(tabSequence_.begin(), tabSequence_.end(), [](TControl *a, TControl *b) {
        const unsigned ta = static_cast<unsigned>(a->TabOrder()), tb = static_cast<unsigned>(b->TabOrder());
        return ta < tb; // controls without a place go last
    });
    if (QAccessible::isActive())
        MakeAllWidgets();
    ArrangeWidgets();
    ApplyGeometry();
    widget_->setVisible(Visible());
}

void TForm::BoundsChanged()
{
    if (!Loading() && !followingWindow_)
        ApplyGeometry();
}

void TForm::ApplyGeometry()
{
    const bool wasAwaiting = awaitingFrame_;
    QMargins margins;
    if (QWindow *window = widget_->windowHandle())
        margins = window->frameMargins();
    frameLeft_ = margins.left();
    frameTop_ = margins.top();
    frameRight_ = margins.right();
    frameBottom_ = margins.bottom();
    awaitingFrame_ = margins.isNull();
    // A frame the window manager does not state is the toolkit's guess, which takes in whatever
    // the window manager draws round it (Weston's shadow): the controls would be cut. There the
    // client area is what the design gives it inside the frame it was drawn with.
    const QMargins frame = !awaitingFrame_ && !WindowManagerStatesFrames() ? DesignedFrame : margins;
    const int clientWidth = std::max(1, Width() - frame.left() - frame.right());
    const int clientHeight = std::max(1, Height() - frame.top() - frame.bottom());
    const QSize client(clientWidth, clientHeight);
    if (widget_->size() != client) {
        if (widget_->isVisible() && QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            if (!holdingSize_) {
                sizesHad_.assign(1, {widget_->width(), widget_->height()});
                overruled_ = 0;
            }
            holdingSize_ = true;
            askedArrived_ = false;
            sizesHad_.emplace_back(clientWidth, clientHeight);
        }
        widget_->resize(client);
    }
    // A window's position is that of its frame. The designed places assume a large screen: on a
    // smaller one (a netbook's) a window is moved onto the work area, or its lower buttons would
    // lie out of the pupil's reach below the screen's edge.
    // The offscreen platform's one screen (800x600, seen by no one) has no work area to keep to.
    const QRect designed(Left(), Top(), Width(), Height());
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    QScreen *screen = offscreen ? nullptr : QGuiApplication::screenAt(designed.topLeft());
    if (!screen && !offscreen)
        screen = widget_->screen();
    const QPoint at = screen ? FitOnArea(designed, screen->availableGeometry()) : designed.topLeft();
    movedToFit_ = at != designed.topLeft();
    if (widget_->pos() != at)
        widget_->move(at);
    MakeWidgetsInView();
    SizeWhatShows();
    // Moved up onto a small screen, the registration window comes to lie under the caption strip,
    // shown after it and framed above it, which can cover its first field: it is put above again.
    if (TFormKeeper *keeper = Keeper(); wasAwaiting && !awaitingFrame_ && keeper && keeper->MainForm() == this)
        for (TForm *form : Kept())
            if (form != this && form->movedToFit_ && !form->shownAboveMain_ && form->widget_->isVisible())
                form->ShowAbove();
}

void TForm::Resized()
{
    if (!holdingSize_)
        return;
    const std::pair<int, int> now(widget_->width(), widget_->height()), asked = sizesHad_.back();
    if (now == asked) {
        askedArrived_ = true;
        return;
    }
    const bool had = std::find(sizesHad_.begin(), sizesHad_.end(), now) != sizesHad_.end();
    if (had && !askedArrived_)
        return; // an earlier size of the program's own still taking effect
    // GNOME's and KDE's compositors answer the test window's growth out of the caption strip with
    // the strip's size: every task and button would stay hidden. The window is the program's to
    // size (not to place), so the size asked stands, a few times over at most; a size the window
    // never had is the pupil's and is kept.
    const bool resting = !(widget_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
    if (had && resting && overruled_ < 3) {
        ++overruled_;
        widget_->resize(asked.first, asked.second);
        return;
    }
    holdingSize_ = false;
}

void TForm::StateChanged()
{
    // A kiosk compositor maximises every window, and the main window, shown last, covers the
    // windows shown before it: the registration window could be neither seen nor reached. Where
    // the main window and another are both maximised, the other is shown again, above it.
    TFormKeeper *keeper = Keeper();
    if (!keeper || !keeper->MainForm())
        return;
    constexpr auto filling = Qt::WindowMaximized | Qt::WindowFullScreen;
    const QWidget *main = keeper->MainForm()->widget_;
    if (!main->isVisible() || !(main->windowState() & filling))
        return;
    for (TForm *form : Kept())
        if (form->widget_ != main && !form->shownAboveMain_ && form->widget_->isVisible() &&
            (form->widget_->windowState() & filling))
            form->ShowAbove();
}

void TForm::ShowAbove()
{
    shownAboveMain_ = true;
    // A Wayland client cannot raise its window; a window mapped anew comes up on top.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        widget_->hide();
        widget_->show();
    } else {
        widget_->raise();
    }
    widget_->activateWindow();
}

void TForm::SizeWhatShows()
{
    if (widget_->isVisible())
        SizeWaiting(true);
}

void TForm::SizeAllWaiting()
{
    SizeWaiting(false);
}

void TForm::SizeWaiting(bool onlyInView)
{
    const QRect client(QPoint(0, 0), widget_->size());
    for (TControl *c : children_)
        if (c->HasWidget() && (!onlyInView || client.intersects(QRect(c->Left(), c->Top(), c->Width(), c->Height()))))
            c->SizeIfWaiting();
}

void TForm::FirstPainted()
{
    if (painted_)
        return;
    painted_ = true;
    // Now the client area is the window's own; the paint is over before anything is made.
    QTimer::singleShot(0, widget_, [this] { MakeWidgetsInView(); });
    // Once every shown window has been painted, what still waits is measured.
    TFormKeeper *keeper = Keeper();
    if (!keeper)
        return;
    for (const TForm *form : Kept())
        if (form->widget_->isVisible() && !form->painted_)
            return;
    QTimer::singleShot(0, widget_, [keeper] { keeper->AllFormsPainted(); });
}

void TForm::FrameChanged()
{
    QWindow *window = widget_->windowHandle();
    if (!window)
        return;
    // Once the window manager has put its frame around the window, the outer size must still be ours.
    // Later frame changes are the pupil's doing (maximising, resizing by the frame) and stand.
    if (!awaitingFrame_ || (widget_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QMargins m = window->frameMargins();
    if (m.left() != frameLeft_ || m.top() != frameTop_ || m.right() != frameRight_ || m.bottom() != frameBottom_)
        ApplyGeometry();
}

void TForm::PaintedUnframed()
{
    // A window manager that keeps the client where it was asked to be, and only moves its frame
    // (kwin and mutter, to keep a frame on a small screen), sends the window no move: the frame
    // shows first at the first paint, which comes once the window manager has framed and mapped it.
    if (awaitingFrame_)
        QTimer::singleShot(0, widget_, [this] { FrameChanged(); });
}

void TForm::WindowMoved()
{
    // Dragged by its caption, the window stays where the pupil left it: Left and Top follow it,
    // so a later change of its size keeps it there. Until the window manager has framed the
    // window its position is not yet that of the frame, and a maximised window keeps its own.
    if (awaitingFrame_ || !widget_->isVisible() ||
        (widget_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    const QPoint at = widget_->pos();
    if (at == QPoint(Left(), Top()))
        return;
    followingWindow_ = true;
    SetBounds(at.x(), at.y(), Width(), Height());
    followingWindow_ = false;
}

void TForm::SetVisible(bool value)
{
    if (Loading()) {
        TControl::SetVisibleState(value);
        return;
    }
    if (value) {
        // What the window shows is made before it is shown.
        SetVisibleState(true);
        MakeWidgetsInView();
    }
    TControl::SetVisible(value);
    if (value)
        ApplyGeometry();
}

void TForm::Close()
{
    widget_->close();
}

void TForm::OnClosed()
{
    SetVisibleState(false);
    if (TFormKeeper *keeper = Keeper(); keeper && keeper->MainForm() == this)
        keeper->MainFormClosed();
}

void TForm::CaptionChanged()
{
    widget_->setWindowTitle(ToDisplayText(Caption()));
}

void TForm::ColorChanged()
{
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, ToQColor(Color()));
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
}

const TClassInfo TForm::Published = TPublish<TForm>("TForm", &TControl::Published);
