// The parts that start-up and the clock spend their time in, each beside the cheaper form that
// the component layer or the run-time library could use instead:
//   - decoding the five pictures (as now; into the backing store's own pixel format)
//   - painting a picture onto the window's backing store (from the decoded format; from its own)
//   - filling the task list of the combo box (an item at a time; all at once)
//   - converting text between Windows-1251 and Unicode (a new converter each time; one kept)
//   - the clock's caption, built as the tick handler builds it, and sizing its label to it
// Runs on the offscreen platform: no display needed.
#include "rtl/AnsiString.h"
#include "rtl/SysUtils.h"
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
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

const char *const kPictures[] = {"welcome", "banner", "credits", "correct", "wrong"};

std::string Picture(const char *name)
{
    QFile file(QStringLiteral(":/pictures/%1.jpg").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no picture %s in the resources\n", name);
        std::exit(2);
    }
    return file.readAll().toStdString();
}

const std::vector<std::string> &Pictures()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> v;
        for (const char *name : kPictures)
            v.push_back(Picture(name));
        return v;
    }();
    return all;
}

struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg-turbo writes the backing store's format itself (B, G, R, unused per pixel), so that
// painting copies pixels instead of converting them.
QImage DecodeToRgb32(const std::string &data, bool fast)
{
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError *>(c->err)->jump, 1); };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return QImage();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRX;
    if (fast) {
        info.dct_method = JDCT_IFAST;
        info.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&info);
    QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

void DecodeFive_AsNow(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &data : Pictures())
            benchmark::DoNotOptimize(DecodeBaselineJpeg(data));
}

void DecodeFive_ToRgb32(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &data : Pictures())
            benchmark::DoNotOptimize(DecodeToRgb32(data, false));
}

void DecodeFive_ToRgb32Fast(benchmark::State &state)
{
    for (auto _ : state)
        for (const std::string &data : Pictures())
            benchmark::DoNotOptimize(DecodeToRgb32(data, true));
}

// Only the three pictures the registration window shows at once; the two answer pictures
// would wait until they are first shown.
void DecodeShownAtStart_AsNow(benchmark::State &state)
{
    for (auto _ : state)
        for (size_t i = 0; i < 3; ++i)
            benchmark::DoNotOptimize(DecodeBaselineJpeg(Pictures()[i]));
}

// The welcome picture painted onto a backing store the size of the registration window.
void PaintPicture(benchmark::State &state, QImage::Format format)
{
    QImage picture = DecodeBaselineJpeg(Pictures()[0]);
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
    for (int n = 1; n <= 25; ++n)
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

const char *const kCaption = "Время прохождения теста:";

void Literal_AsNow(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AnsiString(kCaption));
}

void Literal_KeptEncoder(benchmark::State &state)
{
    QStringEncoder encoder("windows-1251");
    for (auto _ : state) {
        encoder.resetState();
        benchmark::DoNotOptimize(encoder.encode(QString::fromUtf8(kCaption)));
    }
}

void ToUnicode_AsNow(benchmark::State &state)
{
    const AnsiString text(kCaption);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromStdU16String(text.ToUtf16()));
}

void ToUnicode_KeptDecoder(benchmark::State &state)
{
    const AnsiString text(kCaption);
    QStringDecoder decoder("windows-1251");
    for (auto _ : state) {
        decoder.resetState();
        benchmark::DoNotOptimize(QString(decoder.decode(QByteArrayView(text.c_str(), text.Length()))));
    }
}

// What Timer1Timer builds before it sets the caption: two literals and two numbers.
void ClockCaption_AsNow(benchmark::State &state)
{
    int seconds = 0, minutes = 0;
    for (auto _ : state) {
        seconds = (seconds + 1) % 60;
        AnsiString text = IntToStr(seconds);
        if (text.Length() == 1)
            text = "0" + text;
        text = IntToStr(minutes) + ":" + text;
        benchmark::DoNotOptimize(text);
    }
}

// What sizing the clock's label to its caption costs on each tick, and cheaper measures of the
// same text.
// The clock's font as the description names it (resolved through the substitutes the component
// layer installs), or by the installed family it resolves to.
QFont ClockFont(bool designerName = false)
{
    QFont font(designerName ? QStringLiteral("MS Sans Serif") : QStringLiteral("PT Sans"));
    font.setPixelSize(20);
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

    benchmark::RegisterBenchmark("DecodeFivePictures/as_now", DecodeFive_AsNow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DecodeFivePictures/to_rgb32", DecodeFive_ToRgb32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DecodeFivePictures/to_rgb32_fast_dct", DecodeFive_ToRgb32Fast)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("DecodeShownAtStart/as_now", DecodeShownAtStart_AsNow)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PaintWelcomePicture/from_rgb888", PaintPicture, QImage::Format_RGB888)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PaintWelcomePicture/from_rgb32", PaintPicture, QImage::Format_RGB32)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ComboBoxWith25Tasks/one_at_a_time", ComboItems_OneAtATime)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ComboBoxWith25Tasks/all_at_once", ComboItems_AllAtOnce)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ComboBoxWith25Tasks/empty", ComboItems_None)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Literal/as_now", Literal_AsNow);
    benchmark::RegisterBenchmark("Literal/kept_encoder", Literal_KeptEncoder);
    benchmark::RegisterBenchmark("ToUnicode/as_now", ToUnicode_AsNow);
    benchmark::RegisterBenchmark("ToUnicode/kept_decoder", ToUnicode_KeptDecoder);
    benchmark::RegisterBenchmark("ClockCaption/as_now", ClockCaption_AsNow);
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
