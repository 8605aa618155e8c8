// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures stored in the program, decoded with libpng and libjpeg into QImages.
#pragma once

#include <QImage>
#include <cstddef>
#include <vector>

#include "pictures/picture_decoder.h"

namespace orbilux {

QImage ToQImage(const DecodedPicture& picture);
// Null images when the data does not decode.
QImage PngImage(const unsigned char* data, size_t size);
QImage JpegImage(const unsigned char* data, size_t size);

// The stored pictures by their use.
QImage ButtonPicture(int control_id);  // 80 floppy, 81 cross, 82 folder; null for others
QImage LogoPicture();                  // 160 x 305
QImage WiringPicture();                // 320 x 602
// The program's icon at 16, 22, 24, 32, 48, 64 and 128 px, as the theme icon is installed.
std::vector<QImage> ProgramIconSizes();

}  // namespace orbilux
