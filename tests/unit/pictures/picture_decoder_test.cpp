// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_decoder.h"

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstring>
#include <vector>

#include "assets/embedded_assets.h"

namespace orbilux {
namespace {

// Writes a PNG with libpng from `pixels` in the layout `format` names.
std::vector<unsigned char> WritePng(int w, int h, png_uint_32 format,
                                    const std::vector<unsigned char>& pixels,
                                    const std::vector<unsigned char>& colormap = {},
                                    int colormap_entries = 0) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colormap_entries);
    png_alloc_size_t size = 0;
    const void* map = colormap.empty() ? nullptr : colormap.data();
    EXPECT_NE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, map), 0);
    std::vector<unsigned char> out(size);
    EXPECT_NE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, map), 0);
    out.resize(size);
    return out;
}

std::vector<unsigned char> WriteJpeg(int w, int h, int components,
                                     const std::vector<unsigned char>& pixels) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<unsigned char*>(pixels.data()) +
            static_cast<size_t>(cinfo.next_scanline) * static_cast<size_t>(w * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<unsigned char> out(buffer, buffer + size);
    free(buffer);
    return out;
}

struct PngCase {
    const char* name;
    png_uint_32 format;
    std::vector<unsigned char> pixels;  // 2 x 1
    uint32_t left;
    uint32_t right;
};

TEST(DecodePng, EveryColourTypeBecomesArgb) {
    const PngCase cases[] = {
        {"grey", PNG_FORMAT_GRAY, {0x00, 0xFF}, 0xFF000000, 0xFFFFFFFF},
        {"grey with alpha", PNG_FORMAT_GA, {0x80, 0x40, 0x10, 0xFF}, 0x40808080, 0xFF101010},
        {"rgb", PNG_FORMAT_RGB, {1, 2, 3, 250, 251, 252}, 0xFF010203, 0xFFFAFBFC},
        {"rgba", PNG_FORMAT_RGBA, {255, 0, 0, 0, 0, 0, 255, 128}, 0x00FF0000, 0x800000FF},
        {"bgr", PNG_FORMAT_BGR, {3, 2, 1, 6, 5, 4}, 0xFF010203, 0xFF040506},
    };
    for (const PngCase& c : cases) {
        const auto png = WritePng(2, 1, c.format, c.pixels);
        const auto picture = DecodePng(png.data(), png.size());
        ASSERT_TRUE(picture) << c.name;
        EXPECT_EQ(picture->width, 2) << c.name;
        EXPECT_EQ(picture->height, 1) << c.name;
        ASSERT_EQ(picture->argb.size(), 2u) << c.name;
        EXPECT_EQ(picture->argb[0], c.left) << c.name;
        EXPECT_EQ(picture->argb[1], c.right) << c.name;
    }
}

TEST(DecodePng, PaletteAndSixteenBitPictures) {
    // A two-entry RGBA palette: transparent green and opaque blue; pixels index 1, 0.
    const std::vector<unsigned char> map = {0, 255, 0, 0, 0, 0, 255, 255};
    const auto paletted = WritePng(2, 1, PNG_FORMAT_RGBA_COLORMAP, {1, 0}, map, 2);
    const auto p = DecodePng(paletted.data(), paletted.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->argb[0], 0xFF0000FFu);
    EXPECT_EQ(p->argb[1] >> 24, 0u);

    // 16-bit linear grey: full white stays white after the 8-bit reduction.
    const std::vector<unsigned char> white16 = {0xFF, 0xFF, 0x00, 0x00};
    const auto linear = WritePng(2, 1, PNG_FORMAT_LINEAR_Y, white16);
    const auto l = DecodePng(linear.data(), linear.size());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->argb[0], 0xFFFFFFFFu);
    EXPECT_EQ(l->argb[1], 0xFF000000u);
}

TEST(DecodePng, RowsAreTopFirst) {
    // 1 x 2: red on top, blue below.
    const auto png = WritePng(1, 2, PNG_FORMAT_RGB, {255, 0, 0, 0, 0, 255});
    const auto p = DecodePng(png.data(), png.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->argb[0], 0xFFFF0000u);
    EXPECT_EQ(p->argb[1], 0xFF0000FFu);
}

TEST(DecodePng, DamagedDataGivesNothing) {
    const auto good = WritePng(2, 2, PNG_FORMAT_RGB, std::vector<unsigned char>(12, 77));
    std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    std::vector<unsigned char> flipped = good;
    flipped[good.size() - 20] ^= 0xFF;  // inside the image data: its checksum no longer fits
    const std::vector<unsigned char> garbage(100, 0xAB);
    EXPECT_FALSE(DecodePng(cut.data(), cut.size()));
    EXPECT_FALSE(DecodePng(flipped.data(), flipped.size()));
    EXPECT_FALSE(DecodePng(garbage.data(), garbage.size()));
    EXPECT_FALSE(DecodePng(good.data(), 0));
    EXPECT_FALSE(DecodePng(nullptr, 10));
}

TEST(DecodeJpeg, ColourAndGreyPictures) {
    std::vector<unsigned char> rgb;
    for (int i = 0; i < 16 * 8; ++i) {
        rgb.insert(rgb.end(), {200, 40, 90});
    }
    const auto jpeg = WriteJpeg(16, 8, 3, rgb);
    const auto p = DecodeJpeg(jpeg.data(), jpeg.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 16);
    EXPECT_EQ(p->height, 8);
    for (uint32_t px : p->argb) {
        ASSERT_EQ(px >> 24, 255u);
        EXPECT_NEAR(static_cast<int>((px >> 16) & 0xFF), 200, 3);
        EXPECT_NEAR(static_cast<int>((px >> 8) & 0xFF), 40, 3);
        EXPECT_NEAR(static_cast<int>(px & 0xFF), 90, 3);
    }

    const auto grey = WriteJpeg(8, 8, 1, std::vector<unsigned char>(64, 128));
    const auto g = DecodeJpeg(grey.data(), grey.size());
    ASSERT_TRUE(g);
    EXPECT_NEAR(static_cast<int>(g->argb[0] & 0xFF), 128, 2);
    EXPECT_EQ((g->argb[0] >> 16) & 0xFF, g->argb[0] & 0xFF);
}

TEST(DecodeJpeg, DamagedDataGivesNothingAndDoesNotEndTheProcess) {
    std::vector<unsigned char> rgb(32 * 32 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = static_cast<unsigned char>(i * 7);
    }
    const auto good = WriteJpeg(32, 32, 3, rgb);
    ASSERT_TRUE(DecodeJpeg(good.data(), good.size()));
    const std::vector<unsigned char> cut(good.begin(),
                                         good.begin() + static_cast<long>(good.size() / 2));
    std::vector<unsigned char> no_image = {0xFF, 0xD8, 0xFF, 0xD9};
    const std::vector<unsigned char> garbage(300, 0x5A);
    std::vector<unsigned char> bad_header = good;
    bad_header[1] = 0x00;  // not a start-of-image marker
    EXPECT_FALSE(DecodeJpeg(cut.data(), cut.size()));
    EXPECT_FALSE(DecodeJpeg(no_image.data(), no_image.size()));
    EXPECT_FALSE(DecodeJpeg(garbage.data(), garbage.size()));
    EXPECT_FALSE(DecodeJpeg(bad_header.data(), bad_header.size()));
    EXPECT_FALSE(DecodeJpeg(nullptr, 0));
}

struct Stored {
    const char* name;
    const unsigned char* data;
    size_t size;
    bool jpeg;
    int width;
    int height;
};

TEST(StoredPictures, DecodeAtTheirSizes) {
    const Stored stored[] = {
        {"orbilux-16.png", orbilux_asset_orbilux_16_png, orbilux_asset_orbilux_16_png_size, false,
         16, 16},
        {"orbilux-22.png", orbilux_asset_orbilux_22_png, orbilux_asset_orbilux_22_png_size, false,
         22, 22},
        {"orbilux-24.png", orbilux_asset_orbilux_24_png, orbilux_asset_orbilux_24_png_size, false,
         24, 24},
        {"orbilux-32.png", orbilux_asset_orbilux_32_png, orbilux_asset_orbilux_32_png_size, false,
         32, 32},
        {"orbilux-48.png", orbilux_asset_orbilux_48_png, orbilux_asset_orbilux_48_png_size, false,
         48, 48},
        {"orbilux-64.png", orbilux_asset_orbilux_64_png, orbilux_asset_orbilux_64_png_size, false,
         64, 64},
        {"orbilux-128.png", orbilux_asset_orbilux_128_png, orbilux_asset_orbilux_128_png_size,
         false, 128, 128},
        {"floppy.png", orbilux_asset_floppy_png, orbilux_asset_floppy_png_size, false, 16, 16},
        {"cross.png", orbilux_asset_cross_png, orbilux_asset_cross_png_size, false, 16, 16},
        {"folder.png", orbilux_asset_folder_png, orbilux_asset_folder_png_size, false, 16, 16},
        {"logo.jpg", orbilux_asset_logo_jpg, orbilux_asset_logo_jpg_size, true, 160, 305},
        {"wiring.jpg", orbilux_asset_wiring_jpg, orbilux_asset_wiring_jpg_size, true, 320, 602},
    };
    for (const Stored& s : stored) {
        const auto p = s.jpeg ? DecodeJpeg(s.data, s.size) : DecodePng(s.data, s.size);
        ASSERT_TRUE(p) << s.name;
        EXPECT_EQ(p->width, s.width) << s.name;
        EXPECT_EQ(p->height, s.height) << s.name;
    }
}

}  // namespace
}  // namespace orbilux
