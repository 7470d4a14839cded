// A picture is decoded into the format windows are painted in, with the very pixels libjpeg gives.
#include "vcl/Jpeg.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace {

// Gives an empty string when the file cannot be opened, so the caller checks for emptiness before
// it decodes anything.
std::string ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// libjpeg's own decoding into red, green and blue bytes, as the layer decoded before.
QImage PlainRgb(const std::string &data)
{
    jpeg_decompress_struct info {};
    jpeg_error_mgr err {};
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    // The memory source reads straight from this buffer without copying it, so the data must stay
    // alive and unchanged until decompression has finished.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read, which fills in the defaults, and before decompression starts,
    // which fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    // Each read moves output_scanline on, which ends the loop. Rows are addressed through scanLine
    // because QImage pads them to 4 bytes: 5 pixels take 15 bytes of a 16-byte row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

class Picture : public ::testing::TestWithParam<const char *> {};

} // namespace

TEST_P(Picture, IsDecodedOpaqueInThePaintersFormatWithLibjpegsPixels)
{
    const std::string data = ReadFile(QDir(QStringLiteral(GEOTEST_PICTURES)).filePath(QLatin1String(GetParam())));
    ASSERT_FALSE(data.empty());
    const QImage decoded = DecodeBaselineJpeg(data);
    const QImage plain = PlainRgb(data);
    // Any other format is converted whole at every paint, on threads started for it.
    EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), plain.size());
    EXPECT_EQ(CheckBaselineJpeg(data), plain.size());
    int differing = 0, translucent = 0;
    for (int y = 0; y < plain.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(decoded.constScanLine(y));
        const uchar *rgb = plain.constScanLine(y);
        for (int x = 0; x < plain.width(); ++x) {
            // qRgb sets alpha to 0xff, so a pixel with the right colours but another alpha counts
            // both as differing and as translucent.
            differing += row[x] != qRgb(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
            translucent += qAlpha(row[x]) != 0xff;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(translucent, 0);
}

INSTANTIATE_TEST_SUITE_P(ThoseShipped, Picture,
                         ::testing::Values("welcome.jpg", "banner.jpg", "credits.jpg", "correct.jpg", "wrong.jpg"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             // Turns "welcome.jpg" into "welcome", as a test's name may not hold a
                             // dot.
                             return name.substr(0, name.find('.'));
                         });
