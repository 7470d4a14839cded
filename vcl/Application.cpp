/*
 * Brings up the Qt application, owns the forms and runs the event loop. Initialize has to come
 * before any form is made, as widgets need the toolkit, and it also routes messages and errors to
 * one modal box. Run shows the main form and blocks until its closing reaches Terminate; without a
 * main form it returns at once.
 */
#include "Application.h"

#include "ApplicationParts.h"
#include "Dialogs.h"
#include "QtBridge.h"
#include "rtl/System.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

TApplication *Application = new TApplication;

namespace {

// Boxes are captioned with the application's title, and framed as its main window is.
void ShowApplicationBox(TBoxIcon icon, const AnsiString &text)
{
    TFrameMargins frame;
    AnsiString title;
    if (Application) {
        title = Application->Title();
        if (TForm *main = Application->MainForm())
            if (QWindow *window = main->Widget()->windowHandle()) {
                const QMargins m = window->frameMargins();
                frame = {m.left(), m.top(), m.right(), m.bottom()};
            }
    }
    ShowModalBox(icon, title, text, frame);
}

} // namespace

TApplication::TApplication() : TComponent(nullptr) {}

TApplication::~TApplication()
{
    // Cleared first, so that MainForm() gives null rather than a half-destroyed form while the
    // forms are being deleted.
    mainForm_ = nullptr;
    DestroyComponents();
}

void TApplication::Initialize()
{
    static std::string programName = ExecutableName();
    title_ = AnsiString::FromUtf8(programName);
    // With an application object already there, the toolkit is neither started nor scheduled for
    // deletion here. Otherwise the finalizer deletes the forms before the QApplication, which
    // widgets must not outlive.
    if (!QCoreApplication::instance()) {
        StartToolkit(programName);
        AddFinalizer([] {
            delete Application;
            Application = nullptr;
            delete QCoreApplication::instance();
        });
    }
    QApplication::setQuitOnLastWindowClosed(false);
    InstallFontSubstitutes();
    DeferDefaultFont();
    InstallRussianTranslations();
    RestCaretWhenIdle();
    SetMessageSink([](const AnsiString &text) { ShowApplicationBox(TBoxIcon::None, text); });
    SetErrorReporter([](const AnsiString &text) { ShowApplicationBox(TBoxIcon::Error, text); });
}

void TApplication::Terminate()
{
    QCoreApplication::quit();
}

void TApplication::AllFormsPainted()
{
    RestoreDefaultFont();
    for (TComponent *c : Components())
        if (auto *form = dynamic_cast<TForm *>(c)) {
            form->SizeAllWaiting();
            form->PrepareOnFirstInput();
        }
}

void TApplication::MainFormClosed()
{
    Terminate();
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    CloseOnStopSignals([this] {
        if (mainForm_)
            mainForm_->Close();
    });
    mainForm_->Show();
    QApplication::exec();
}
