// Private to the component layer: baseline JPEG decoding through libjpeg.
#pragma once

#include <QImage>

#include <string>

// The picture in QImage::Format_RGB32, opaque. Throws Exception for corrupt data and for anything
// but baseline (8-bit, sequential, Huffman) JPEG.
QImage DecodeBaselineJpeg(const std::string &data);
// Finds every fault that decoding would meet, at a fraction of its cost (the whole data is read,
// each block decoded to its mean only), and returns the picture's size. Throws as decoding does.
QSize CheckBaselineJpeg(const std::string &data);
