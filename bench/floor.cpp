// The floor: the least a Qt Widgets program costs to open one empty window the size of the
// registration window, on the same toolkit, display and window manager.
//
//   floor            the empty window
//   floor --two      two empty windows at the places and sizes of the program's two
//   floor --text     with one label in the default font: what showing any text at all costs
//   floor --clock    with a small label that shows m:ss and changes once a second
//   floor --timer    with a one-second timer that does nothing
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <cstring>

int main(int argc, char **argv)
{
    bool text = false, clock = false, timer = false, two = false;
    for (int i = 1; i < argc; ++i) {
        text = text || !std::strcmp(argv[i], "--text");
        clock = clock || !std::strcmp(argv[i], "--clock");
        timer = timer || !std::strcmp(argv[i], "--timer");
        two = two || !std::strcmp(argv[i], "--two");
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    window.resize(720, 506);
    window.move(264, 186);

    if (text) {
        auto *label = new QLabel(QStringLiteral("Введите ваше имя:"), &window);
        label->setGeometry(104, 110, 200, 20);
    }
    QLabel *clockLabel = nullptr;
    if (clock) {
        clockLabel = new QLabel(QStringLiteral("0:00"), &window);
        clockLabel->setGeometry(472, 88, 40, 26);
    }
    int seconds = 0;
    QTimer tick;
    tick.setTimerType(Qt::CoarseTimer);
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        ++seconds;
        if (clockLabel)
            clockLabel->setText(QString::asprintf("%d:%02d", seconds / 60, seconds % 60));
    });
    if (clock || timer)
        tick.start(1000);

    QWidget strip;
    if (two) {
        strip.setWindowTitle(QStringLiteral("floor strip"));
        strip.resize(720, 2);
        strip.move(264, 162);
        strip.show();
    }
    window.show();
    return app.exec();
}
