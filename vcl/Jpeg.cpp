#include "Jpeg.h"

#include "rtl/SysUtils.h"

#include <QSysInfo>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info)
{
    auto *err = reinterpret_cast<ErrorManager *>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg only warns about damaged data and goes on with grey blocks; a picture we show must be whole.
void OnMessage(j_common_ptr info, int level)
{
    if (level < 0)
        OnError(info);
}

} // namespace

namespace {

// Decodes `data` at full size, or with `check` at an eighth of it into one row that is thrown
// away: the data is read the same way, so the same faults are met.
QImage Decode(const std::string &data, bool check, QSize &size)
{
    if (data.empty())
        throw Exception("картинка пуста");
    jpeg_decompress_struct info {};
    ErrorManager err {};
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnError;
    err.base.emit_message = OnMessage;
    QImage image;
    std::vector<unsigned char> row;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        throw Exception(AnsiString("картинка JPEG повреждена: ") + AnsiString::FromUtf8(err.message));
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (info.progressive_mode || info.arith_code || info.data_precision != 8) {
        jpeg_destroy_decompress(&info);
        throw Exception("картинка не в базовом формате JPEG");
    }
    // Full pictures come out in the format windows are painted in: drawing any other format makes
    // the painter convert the whole picture first, on a pool of threads it starts for that.
    info.out_color_space = check ? JCS_RGB : (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRA : JCS_EXT_ARGB);
    size = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    if (check) {
        info.scale_num = 1;
        info.scale_denom = 8;
        info.do_fancy_upsampling = FALSE;
    }
    jpeg_start_decompress(&info);
    if (check)
        row.resize(static_cast<size_t>(info.output_width) * static_cast<size_t>(info.output_components));
    else
        image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW line = check ? row.data() : image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &line, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

} // namespace

QImage DecodeBaselineJpeg(const std::string &data)
{
    QSize size;
    return Decode(data, false, size);
}

QSize CheckBaselineJpeg(const std::string &data)
{
    QSize size;
    Decode(data, true, size);
    return size;
}
