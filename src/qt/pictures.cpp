// SPDX-License-Identifier: GPL-3.0-or-later
#include "qt/pictures.h"

#include <cstring>

#include "assets/embedded_assets.h"
#include "model/control_ids.h"

namespace orbilux {

QImage ToQImage(const DecodedPicture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    if (image.isNull()) {
        return image;
    }
    const size_t row = static_cast<size_t>(picture.width);
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(image.scanLine(y), picture.argb.data() + static_cast<size_t>(y) * row,
                    row * sizeof(uint32_t));
    }
    return image;
}

QImage PngImage(const unsigned char* data, size_t size) {
    const auto picture = DecodePng(data, size);
    return picture ? ToQImage(*picture) : QImage();
}

QImage JpegImage(const unsigned char* data, size_t size) {
    const auto picture = DecodeJpeg(data, size);
    return picture ? ToQImage(*picture) : QImage();
}

std::vector<QImage> ProgramIconSizes() {
    const struct {
        const unsigned char* data;
        size_t size;
    } stored[] = {
        {orbilux_asset_orbilux_16_png, orbilux_asset_orbilux_16_png_size},
        {orbilux_asset_orbilux_22_png, orbilux_asset_orbilux_22_png_size},
        {orbilux_asset_orbilux_24_png, orbilux_asset_orbilux_24_png_size},
        {orbilux_asset_orbilux_32_png, orbilux_asset_orbilux_32_png_size},
        {orbilux_asset_orbilux_48_png, orbilux_asset_orbilux_48_png_size},
        {orbilux_asset_orbilux_64_png, orbilux_asset_orbilux_64_png_size},
        {orbilux_asset_orbilux_128_png, orbilux_asset_orbilux_128_png_size},
    };
    std::vector<QImage> images;
    for (const auto& s : stored) {
        images.push_back(PngImage(s.data, s.size));
    }
    return images;
}

QImage ButtonPicture(int control_id) {
    switch (control_id) {
        case ids::kAutostartAddButton:
            return PngImage(orbilux_asset_floppy_png, orbilux_asset_floppy_png_size);
        case ids::kAutostartRemoveButton:
            return PngImage(orbilux_asset_cross_png, orbilux_asset_cross_png_size);
        case ids::kEffectsFileButton:
            return PngImage(orbilux_asset_folder_png, orbilux_asset_folder_png_size);
        default:
            return QImage();
    }
}

QImage LogoPicture() {
    return JpegImage(orbilux_asset_logo_jpg, orbilux_asset_logo_jpg_size);
}

QImage WiringPicture() {
    return JpegImage(orbilux_asset_wiring_jpg, orbilux_asset_wiring_jpg_size);
}

}  // namespace orbilux
