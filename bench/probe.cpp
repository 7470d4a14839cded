// Looks inside the program where xwatch can only look from outside. It runs the program's own
// main block step by step (the same forms from the same descriptions) with a toolkit object that
// times every event it delivers.
//
//   probe start [WARM]     time of each start-up step, until both windows have been painted; WARM
//                          (comma-separated) does first-time work before the forms load (see Warm)
//   probe floor            the same steps for one bare window
//   probe tick [N [GAP]]   registers, then fires the clock N times and reports what each tick costs
//                          and redraws
//
// With WATCH_T0 set (xwatch does it), times are also given from the moment of exec.
#include "program/Results.h"
#include "rtl/System.h"
#include "vcl/Application.h"
#include "vcl/FormReader.h"
#include "vcl/QtBridge.h"
#include "zam1/zam1.h"
#include "zam2/zam2.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QPushButton>
#include <QEvent>
#include <QLabel>
#include <QMetaEnum>
#include <QPaintEvent>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

namespace {

double MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double CpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

const double mainEntered = MonotonicMs();

void Step(const char *what)
{
    static double last = mainEntered;
    const double t = MonotonicMs();
    const char *t0 = std::getenv("WATCH_T0");
    if (t0)
        std::fprintf(stderr, "probe: %-34s %8.2f ms  (+%7.2f)  from exec %8.2f ms\n", what, t - mainEntered, t - last,
                     t - std::atof(t0));
    else
        std::fprintf(stderr, "probe: %-34s %8.2f ms  (+%7.2f)\n", what, t - mainEntered, t - last);
    last = t;
}

std::string EventName(QEvent::Type type)
{
    const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return name ? name : std::to_string(static_cast<int>(type));
}

std::string Describe(QObject *o)
{
    std::string s = o->metaObject()->className();
    if (auto *w = qobject_cast<QWidget *>(o)) {
        if (w->isWindow())
            s += "[window \"" + w->windowTitle().left(20).toStdString() + "\"]";
        else
            s += QStringLiteral("@%1,%2").arg(w->x()).arg(w->y()).toStdString();
    }
    return s;
}

// Counts and times what the toolkit delivers; only outermost deliveries are timed, so that the
// times add up.
class ProbeApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // Everything about the receiver is taken before delivery: it may delete itself meanwhile.
        QWidget *window = nullptr;
        if (event->type() == QEvent::UpdateRequest)
            if (auto *w = qobject_cast<QWidget *>(receiver); w && w->isWindow())
                window = w;
        std::string outerKey;
        if (recording_) {
            const std::string type = EventName(event->type());
            if (depth_ == 0)
                outerKey = type + " -> " + receiver->metaObject()->className();
            inner_[type + " -> " + Describe(receiver)] += 1;
            if (event->type() == QEvent::Paint) {
                const QRect r = static_cast<QPaintEvent *>(event)->region().boundingRect();
                paintedArea_[Describe(receiver) + QStringLiteral(" %1x%2").arg(r.width()).arg(r.height()).toStdString()] +=
                    static_cast<double>(r.width()) * r.height();
            }
        }
        ++depth_;
        const double t = MonotonicMs();
        const bool r = QApplication::notify(receiver, event);
        const double spent = MonotonicMs() - t;
        --depth_;
        if (!outerKey.empty()) {
            auto &v = outer_[outerKey];
            v.first += 1;
            v.second += spent;
        }
        if (window)
            windowsPainted[window] = true;
        return r;
    }

    void Record(bool on) { recording_ = on; }
    void Reset()
    {
        outer_.clear();
        inner_.clear();
        paintedArea_.clear();
    }

    void Report(int ticks) const
    {
        std::fprintf(stderr, "probe: outermost deliveries per tick (count, ms; the times include the recording):\n");
        for (const auto &[key, v] : outer_)
            std::fprintf(stderr, "probe:   %-40s %6.2f  %8.4f\n", key.c_str(), v.first / ticks, v.second / ticks);
        std::fprintf(stderr, "probe: all deliveries per tick (count):\n");
        for (const auto &[key, v] : inner_)
            std::fprintf(stderr, "probe:   %-70s %6.2f\n", key.c_str(), v / ticks);
        std::fprintf(stderr, "probe: painted area per tick (pixels):\n");
        for (const auto &[key, v] : paintedArea_)
            std::fprintf(stderr, "probe:   %-70s %8.0f\n", key.c_str(), v / ticks);
    }

    // Which windows have painted since the last call.
    std::map<QWidget *, bool> windowsPainted;

private:
    bool recording_ = false;
    int depth_ = 0;
    std::map<std::string, std::pair<double, double>> outer_;
    std::map<std::string, double> inner_;
    std::map<std::string, double> paintedArea_;
};

int argcStore = 1;
char nameStore[] = "geotest";
char *argvStore[] = {nameStore, nullptr};

// Runs the event loop (sleeping, as exec() does) until `done` holds or the time is up.
void RunUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
}

void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// A designer's font as the component layer makes it (`direct`: by the installed family the
// designer's resolves to), or by the designer's own family, left to the toolkit's substitutes.
QFont ToolkitFont(const TFont &font, bool direct)
{
    QFont f = ToQFont(font);
    if (!direct)
        f.setFamily(ToQString(font.Name));
    return f;
}

// Does, before the forms load, one of the things that loading them does for the first time, so
// that its cost shows as a step of its own and comes off CreateForm.
void Warm(const QStringList &what)
{
    for (const QString &w : what) {
        if (w == u"fontdb") {
            (void)QFontDatabase::families();
            Step("warm: font database filled");
        } else if (w == u"font" || w == u"fontdirect") {
            const QFont f = ToolkitFont(TFont{}, w == u"fontdirect");
            (void)QFontMetrics(f).horizontalAdvance(QStringLiteral("Решено задач:"));
            Step(QStringLiteral("warm: first font (%1 %2)").arg(f.family()).arg(f.pixelSize()).toUtf8().constData());
        } else if (w == u"fonts" || w == u"fontsdirect") {
            // Every face and size the two descriptions ask for, each once.
            const bool direct = w == u"fontsdirect";
            QSet<QString> warmed;
            for (const char *form : {"TForm1", "TForm2"})
                for (const TFont &font : DescriptionFonts(std::string(":/forms/") + form + ".json")) {
                    const QFont f = ToolkitFont(font, direct);
                    if (!warmed.contains(f.key())) {
                        warmed.insert(f.key());
                        (void)QFontMetrics(f).horizontalAdvance(QStringLiteral("Решено задач:"));
                    }
                }
            Step(direct ? "warm: all fonts, by installed family" : "warm: all fonts of the descriptions");
        } else if (w == u"style") {
            QPushButton b(QStringLiteral("Начать"));
            (void)b.sizeHint();
            Step("warm: style and a push button");
        } else if (w == u"combo") {
            QComboBox c;
            c.setEditable(true);
            (void)c.sizeHint();
            Step("warm: an editable combo box");
        } else if (w == u"list") {
            QListWidget l;
            new QListWidgetItem(QStringLiteral("1"), &l);
            (void)l.sizeHint();
            Step("warm: a list box");
        } else if (w == u"icu") {
            (void)AnsiString("Тест").ToUtf16();
            Step("warm: the Windows-1251 converter");
        }
    }
}

int Start(bool floor, const QStringList &warm)
{
    Step("main entered");
    auto *app = new ProbeApplication(argcStore, argvStore);
    Step("QApplication constructed");
    if (floor) {
        QWidget window;
        window.setWindowTitle(QStringLiteral("floor"));
        window.resize(720, 506);
        window.move(264, 186);
        window.show();
        Step("window shown");
        RunUntil([&] { return app->windowsPainted.count(&window) > 0; }, 10000);
        Step("window painted");
        RunFor(300);
        delete app;
        return 0;
    }
    return RunMainBlock([app, warm] {
        PrepareAttempt();
        Application->Initialize();
        Step("Application->Initialize");
        Warm(warm);
        Application->CreateForm(Form1);
        Step("CreateForm(Form1)");
        Application->CreateForm(Form2);
        Step("CreateForm(Form2)");
        Form1->Show();
        Step("Form1 shown");
        RunUntil([&] { return app->windowsPainted.count(Form1->Widget()) && app->windowsPainted.count(Form2->Widget()); },
                 10000);
        Step("both windows painted");
        RunFor(300);
        // Which faces the widgets ended up with: every face and size is loaded once, at some cost.
        std::map<std::string, int> faces;
        for (QWidget *w : QApplication::allWidgets()) {
            const QFontInfo info(w->font());
            faces[QStringLiteral("%1 %2px%3 (%4)")
                      .arg(info.family())
                      .arg(info.pixelSize())
                      .arg(info.italic() ? QStringLiteral(" italic") : QString())
                      .arg(QLatin1String(w->metaObject()->className()))
                      .toStdString()] += 1;
        }
        for (const auto &[face, n] : faces)
            std::fprintf(stderr, "probe: face %-50s %3d widgets\n", face.c_str(), n);
        delete Application;
        Application = nullptr;
        delete app;
    });
}

int Tick(int ticks, int gapMs)
{
    auto *app = new ProbeApplication(argcStore, argvStore);
    return RunMainBlock([app, ticks, gapMs]() mutable {
        PrepareAttempt();
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
        Form1->Show();
        RunFor(500);
        Form2->Edit1->SetText("ab");
        Form2->Edit2->SetText("ab");
        Form2->Edit3->SetText("ab");
        Form2->Button4Click(nullptr);
        Form1->Timer1->SetEnabled(false); // the probe fires the ticks itself
        RunFor(1000);

        // The same time with no tick, to take the idle cost off.
        double c0 = CpuMs();
        RunFor(ticks * gapMs);
        const double idle = CpuMs() - c0;

        // Timed with nothing recorded: the recording itself costs more than a tick.
        double inHandler = 0;
        c0 = CpuMs();
        for (int i = 0; i < ticks; ++i) {
            const double t = MonotonicMs();
            Form1->Timer1Timer(Form1->Timer1);
            inHandler += MonotonicMs() - t;
            RunFor(gapMs);
        }
        const double busy = CpuMs() - c0;
        std::fprintf(stderr, "probe: %d ticks: CPU %.3f ms per tick above idle (idle %.3f ms per %d ms); "
                             "the handler itself %.4f ms per tick\n",
                     ticks, (busy - idle) / ticks, idle / ticks, gapMs, inHandler / ticks);
        std::printf("tick_cpu_ms=%.4f handler_ms=%.4f\n", (busy - idle) / ticks, inHandler / ticks);

        // Then what a tick delivers and paints.
        const int recorded = ticks < 20 ? ticks : 20;
        app->Reset();
        app->Record(true);
        for (int i = 0; i < recorded; ++i) {
            Form1->Timer1Timer(Form1->Timer1);
            RunFor(gapMs);
        }
        app->Record(false);
        ticks = recorded;
        app->Report(ticks);
        delete Application;
        Application = nullptr;
        delete app;
    });
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "start";
    if (mode == "start" || mode == "floor")
        return Start(mode == "floor", argc > 2 ? QString::fromLatin1(argv[2]).split(u',') : QStringList());
    if (mode == "tick")
        return Tick(argc > 2 ? std::atoi(argv[2]) : 60, argc > 3 ? std::atoi(argv[3]) : 100);
    std::fprintf(stderr, "usage: probe start [WARM]|floor|tick [N [GAP_MS]]\n");
    return 2;
}
