// The parts that start-up and the clock spend their time in, each beside the cheaper form that
// the component layer could use instead:
//   - painting a picture onto the window's backing store (from the decoded format; from its own)
//   - filling the task list of the combo box (an item at a time; all at once)
//   - sizing the clock's label to its caption
// The figures of the experiments already decided are in the README's benchmark section.
// Runs on the offscreen platform: no display needed.
#include "facts/Facts.h"
#include "vcl/Jpeg.h"
#include "vcl/QtBridge.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Picture(const char *name)
{
    QFile file(QStringLiteral(":/pictures/%1.jpg").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no picture %s in the resources\n", name);
        std::exit(2);
    }
    return file.readAll().toStdString();
}

// The welcome picture painted onto a backing store the size of the registration window.
void PaintPicture(benchmark::State &state, QImage::Format format)
{
    QImage picture = DecodeBaselineJpeg(Picture("welcome"));
    if (format != picture.format())
        picture = picture.convertToFormat(format);
    QImage store(720, 506, QImage::Format_RGB32);
    store.fill(Qt::white);
    for (auto _ : state) {
        QPainter p(&store);
        p.drawImage(16, 60, picture);
        p.end();
        benchmark::ClobberMemory();
    }
}

QStringList TaskNames()
{
    QStringList names;
    for (int n = 1; n <= facts::TaskCount; ++n)
        names << QStringLiteral("Задача №%1").arg(n);
    return names;
}

// As TComboBox::SetItems does it: one insertion per item, then the item's height.
void ComboItems_OneAtATime(benchmark::State &state)
{
    const QStringList names = TaskNames();
    for (auto _ : state) {
        QComboBox combo;
        combo.setEditable(true);
        for (int i = 0; i < names.size(); ++i) {
            combo.addItem(names[i]);
            combo.setItemData(i, QSize(0, 13), Qt::SizeHintRole);
        }
        benchmark::DoNotOptimize(combo.count());
    }
}

void ComboItems_AllAtOnce(benchmark::State &state)
{
    const QStringList names = TaskNames();
    for (auto _ : state) {
        QComboBox combo;
        combo.setEditable(true);
        combo.addItems(names);
        for (int i = 0; i < names.size(); ++i)
            combo.setItemData(i, QSize(0, 13), Qt::SizeHintRole);
        benchmark::DoNotOptimize(combo.count());
    }
}

void ComboItems_None(benchmark::State &state)
{
    for (auto _ : state) {
        QComboBox combo;
        combo.setEditable(true);
        benchmark::DoNotOptimize(combo.count());
    }
}

// What sizing the clock's label to its caption costs on each tick, and cheaper measures of the
// same text. The clock's font as the component layer makes it (the installed family the designer's
// resolves to), or by the designer's family, left to the toolkit's substitutes.
QFont ClockFont(bool designerName = false)
{
    TFont designer;
    designer.Height = 20;
    QFont font = ToQFont(designer);
    if (designerName)
        font.setFamily(ToQString(designer.Name));
    return font;
}

QString ClockText(int i)
{
    return QString::asprintf("%d:%02d", i / 60 % 60, i % 60);
}

void ClockLabel_SetTextAndSizeHint(benchmark::State &state, bool designerName)
{
    QLabel label;
    label.setFont(ClockFont(designerName));
    label.setTextFormat(Qt::PlainText);
    int i = 0;
    for (auto _ : state) {
        label.setText(ClockText(++i));
        benchmark::DoNotOptimize(label.sizeHint());
    }
}

void ClockLabel_SetTextOnly(benchmark::State &state)
{
    QLabel label;
    label.setFont(ClockFont());
    label.setTextFormat(Qt::PlainText);
    int i = 0;
    for (auto _ : state)
        label.setText(ClockText(++i));
}

void ClockLabel_HorizontalAdvance(benchmark::State &state)
{
    const QFontMetrics metrics(ClockFont());
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(metrics.horizontalAdvance(ClockText(++i)));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    InstallFontSubstitutes();

    benchmark::RegisterBenchmark("PaintWelcomePicture/from_rgb888", PaintPicture, QImage::Format_RGB888)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PaintWelcomePicture/from_rgb32", PaintPicture, QImage::Format_RGB32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ComboBoxWith25Tasks/one_at_a_time", ComboItems_OneAtATime)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ComboBoxWith25Tasks/all_at_once", ComboItems_AllAtOnce)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ComboBoxWith25Tasks/empty", ComboItems_None)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ClockLabel/set_text_and_size_hint", ClockLabel_SetTextAndSizeHint, false);
    benchmark::RegisterBenchmark("ClockLabel/set_text_and_size_hint_designer_family", ClockLabel_SetTextAndSizeHint, true);
    benchmark::RegisterBenchmark("ClockLabel/set_text_only", ClockLabel_SetTextOnly);
    benchmark::RegisterBenchmark("ClockLabel/horizontal_advance", ClockLabel_HorizontalAdvance);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
