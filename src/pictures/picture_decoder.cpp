// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_decoder.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <cstring>
#include <memory>

namespace orbilux {

namespace {

// The stored pictures are small; this only keeps a hostile header from asking for gigabytes.
constexpr long kMaxPixels = 16L * 1024 * 1024;

uint32_t Argb(unsigned r, unsigned g, unsigned b, unsigned a) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// libjpeg's default error handler calls exit(); this one jumps back to the decoder instead.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void JpegSilence(j_common_ptr /*cinfo*/) {}

// Everything the decoder touches after setjmp lives here, on the heap, so that nothing the
// longjmp returns to is an automatic variable changed after setjmp.
struct JpegJob {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    DecodedPicture picture;
    std::vector<unsigned char> row;
    bool created = false;
};

bool RunJpeg(JpegJob* job, const unsigned char* data, size_t size) {
    job->cinfo.err = jpeg_std_error(&job->err.mgr);
    job->err.mgr.error_exit = JpegErrorExit;
    job->err.mgr.output_message = JpegSilence;
    if (setjmp(job->err.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    job->created = true;
    jpeg_mem_src(&job->cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&job->cinfo, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    job->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    const long w = job->cinfo.output_width;
    const long h = job->cinfo.output_height;
    if (job->cinfo.output_components != 3 || w <= 0 || h <= 0 || w * h > kMaxPixels) {
        return false;
    }
    job->picture.width = static_cast<int>(w);
    job->picture.height = static_cast<int>(h);
    job->picture.argb.resize(static_cast<size_t>(w * h));
    job->row.resize(static_cast<size_t>(w) * 3);
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        const size_t y = job->cinfo.output_scanline;
        JSAMPROW rows[1] = {job->row.data()};
        if (jpeg_read_scanlines(&job->cinfo, rows, 1) != 1) {
            return false;
        }
        uint32_t* out = job->picture.argb.data() + y * static_cast<size_t>(w);
        const unsigned char* p = job->row.data();
        for (long x = 0; x < w; ++x, p += 3) {
            out[x] = Argb(p[0], p[1], p[2], 255);
        }
    }
    jpeg_finish_decompress(&job->cinfo);
    // A cut-off file decodes with grey filler and only a warning; a stored picture must be whole.
    return job->err.mgr.num_warnings == 0;
}

}  // namespace

std::optional<DecodedPicture> DecodePng(const unsigned char* data, size_t size) {
    if (data == nullptr || size == 0) {
        return std::nullopt;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // The simplified API catches libpng's errors itself and reports them as 0.
    if (png_image_begin_read_from_memory(&image, data, size) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    const long w = image.width;
    const long h = image.height;
    if (w <= 0 || h <= 0 || w * h > kMaxPixels) {
        png_image_free(&image);
        return std::nullopt;
    }
    std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return std::nullopt;
    }
    DecodedPicture picture;
    picture.width = static_cast<int>(w);
    picture.height = static_cast<int>(h);
    picture.argb.resize(static_cast<size_t>(w * h));
    const unsigned char* p = rgba.data();
    for (uint32_t& px : picture.argb) {
        px = Argb(p[0], p[1], p[2], p[3]);
        p += 4;
    }
    return picture;
}

std::optional<DecodedPicture> DecodeJpeg(const unsigned char* data, size_t size) {
    if (data == nullptr || size == 0) {
        return std::nullopt;
    }
    auto job = std::make_unique<JpegJob>();
    const bool ok = RunJpeg(job.get(), data, size);
    if (job->created) {
        jpeg_destroy_decompress(&job->cinfo);
    }
    if (!ok) {
        return std::nullopt;
    }
    return std::move(job->picture);
}

}  // namespace orbilux
