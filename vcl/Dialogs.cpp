#include "Dialogs.h"

#include "Forms.h"
#include "QtBridge.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace {

TMessageSink &Sink()
{
    static TMessageSink sink;
    return sink;
}

void RunBox(QMessageBox::Icon icon, const AnsiString &text)
{
    QMessageBox box(icon, Application ? ToQString(Application->Title()) : QString(), ToDisplayText(text), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextInteractionFlags(Qt::NoTextInteraction);
    box.adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->geometry().center() - box.rect().center());
    box.exec();
}

} // namespace

void InstallDefaultMessageSink()
{
    Sink() = [](const AnsiString &text) { RunBox(QMessageBox::NoIcon, text); };
}

TMessageSink SetMessageSink(TMessageSink sink)
{
    TMessageSink old = std::move(Sink());
    Sink() = std::move(sink);
    return old;
}

void ShowMessage(const AnsiString &text)
{
    if (!Sink())
        InstallDefaultMessageSink();
    Sink()(text);
}

void ShowErrorBox(const AnsiString &text)
{
    RunBox(QMessageBox::Critical, text);
}
