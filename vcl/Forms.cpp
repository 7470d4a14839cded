#include "Forms.h"

#include "Dialogs.h"
#include "FormReader.h"
#include "Platform.h"
#include "QtBridge.h"
#include "rtl/System.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

TApplication *Application = new TApplication;

// ---- the form's window ----

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm *owner) : owner_(owner) {}

protected:
    bool event(QEvent *e) override
    {
        const bool result = QWidget::event(e);
        if (e->type() == QEvent::Show || e->type() == QEvent::Move || e->type() == QEvent::Resize)
            owner_->FrameChanged();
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

TForm::TForm(TComponent *Owner) : TControl(Owner, nullptr, new FormWidget(this))
{
    TControl::FontChanged();
    TForm::ColorChanged();
}

TForm::~TForm() = default;

void TForm::Load()
{
    TMemberTable table;
    DeclareMembers(table);
    BeginLoading();
    LoadFormDescription(this, table, DescriptionPath());
    Loaded();
}

void TForm::Loaded()
{
    TControl::Loaded();
    for (TComponent *c : Components())
        c->Loaded();

    std::vector<TControl *> graphic, windowed;
    for (TControl *c : children_)
        (c->IsWindowed() ? windowed : graphic).push_back(c);
    // Graphic controls are drawn on the background, beneath every windowed control; a later one lies above.
    for (TControl *c : graphic)
        c->Widget()->raise();
    for (TControl *c : windowed)
        c->Widget()->raise();

    std::stable_sort(windowed.begin(), windowed.end(), [](TControl *a, TControl *b) {
        const unsigned ta = static_cast<unsigned>(a->TabOrder()), tb = static_cast<unsigned>(b->TabOrder());
        return ta < tb; // controls without a place go last
    });
    for (size_t i = 1; i < windowed.size(); ++i)
        QWidget::setTabOrder(windowed[i - 1]->Widget(), windowed[i]->Widget());

    ApplyGeometry();
    widget_->setVisible(Visible());
}

void TForm::BoundsChanged()
{
    if (!Loading())
        ApplyGeometry();
}

void TForm::ApplyGeometry()
{
    QMargins margins;
    if (QWindow *window = widget_->windowHandle())
        margins = window->frameMargins();
    frameLeft_ = margins.left();
    frameTop_ = margins.top();
    frameRight_ = margins.right();
    frameBottom_ = margins.bottom();
    awaitingFrame_ = margins.isNull();
    const int clientWidth = std::max(1, Width() - frameLeft_ - frameRight_);
    const int clientHeight = std::max(1, Height() - frameTop_ - frameBottom_);
    if (widget_->size() != QSize(clientWidth, clientHeight))
        widget_->resize(clientWidth, clientHeight);
    if (widget_->pos() != QPoint(Left(), Top()))
        widget_->move(Left(), Top()); // a window's position is that of its frame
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

void TForm::SetVisible(bool value)
{
    if (Loading()) {
        TControl::SetVisibleState(value);
        return;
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
    if (Application && Application->MainForm() == this)
        Application->Terminate();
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

// ---- TApplication ----

namespace {

int signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

bool toolkitStarting = false;
QtMessageHandler previousHandler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (toolkitStarting) {
        if (type == QtFatalMsg) {
            // The toolkit would abort with a list of its plugins; the pupil needs one plain line.
            std::fprintf(stderr, "%s\n",
                         AnsiString("Не удалось открыть окно: нет графического дисплея. "
                                    "Запустите программу в графическом сеансе.")
                             .ToUtf8()
                             .c_str());
            std::fflush(stderr);
            ::_exit(2);
        }
        if (context.category && QByteArray(context.category).startsWith("qt.qpa"))
            return;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// The caret stops blinking after a while without input, as desktop toolkits do: a blinking caret
// in an idle test would wake the program twice a second for nothing.
class CaretRest : public QObject {
public:
    CaretRest() : flashTime_(QGuiApplication::styleHints()->cursorFlashTime())
    {
        timer_.setSingleShot(true);
        timer_.setInterval(10000);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [] { QGuiApplication::styleHints()->setCursorFlashTime(0); });
        timer_.start();
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) {
            if (QGuiApplication::styleHints()->cursorFlashTime() != flashTime_)
                QGuiApplication::styleHints()->setCursorFlashTime(flashTime_);
            timer_.start();
        }
        return false;
    }

private:
    int flashTime_;
    QTimer timer_;
};

std::string ExecutableName()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "geotest";
    return QFileInfo(QString::fromLocal8Bit(path, static_cast<qsizetype>(n))).fileName().toStdString();
}

} // namespace

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    mainForm_ = nullptr;
    DestroyComponents();
}

void TApplication::Initialize()
{
    static std::string programName = ExecutableName();
    title_ = AnsiString::FromUtf8(programName);
    if (!QCoreApplication::instance()) {
        // The toolkit gets only the program's name: no argument changes what it does.
        static int argc = 1;
        static char *argv[] = {programName.data(), nullptr};
        previousHandler = qInstallMessageHandler(StartupMessageHandler);
        SelectDisplayPlatform();
        toolkitStarting = true;
        new QApplication(argc, argv);
        toolkitStarting = false;
        AddFinalizer([] {
            delete Application;
            Application = nullptr;
            delete QCoreApplication::instance();
        });
    }
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();

    // The toolkit's own texts (the edit field's menu, the buttons of boxes) in Russian.
    static QTranslator *translator = nullptr;
    if (!translator) {
        translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
    }
    static CaretRest *caretRest = nullptr;
    if (!caretRest) {
        caretRest = new CaretRest;
        caretRest->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(caretRest);
    }
    InstallDefaultMessageSink();
    SetErrorReporter([](const AnsiString &text) { ShowErrorBox(text); });
}

void TApplication::Terminate()
{
    QCoreApplication::quit();
}

void TApplication::Run()
{
    if (!mainForm_)
        return;

    // Being asked to stop (the session ends, a signal) closes the main window as its close box would.
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] {
            char buffer[16];
            while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (mainForm_)
                mainForm_->Close();
        });
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGHUP, SIGINT})
            sigaction(sig, &action, nullptr);
    }

    mainForm_->Show();
    QApplication::exec();
}
