// Private to the component layer: baseline JPEG decoding through libjpeg.
#pragma once

#include <QImage>

#include <string>

// Throws Exception for corrupt data and for anything but baseline (8-bit, sequential, Huffman) JPEG.
QImage DecodeBaselineJpeg(const std::string &data);
