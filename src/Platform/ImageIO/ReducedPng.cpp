#include "Platform/ImageIO/ReducedPng.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qb::platform::imageio {

namespace {

struct Input {
    const png_byte* data = nullptr;
    size_t size = 0;
    size_t at = 0;
};

void readInput(png_structp png, png_bytep out, size_t length)
{
    auto* input = static_cast<Input*>(png_get_io_ptr(png));
    if (length > input->size - input->at)
        png_error(png, "the file ends early");
    std::memcpy(out, input->data + input->at, length);
    input->at += length;
}

// Warnings (a bad checksum in an ancillary chunk and the like) say nothing
// the picture needs.
void ignoreWarning(png_structp, png_const_charp) {}

// A broken file gives no picture; what broke is nobody's business here.
[[noreturn]] void fail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Everything with a destructor lives here, outside the frames that libpng's
// error handling jumps across.
struct Decoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    Input input;
    std::function<QSize(QSize)> targetFor;
    int maximumSide = 0;

    QImage result;
    std::vector<png_byte> row;
    std::vector<std::uint32_t> sums;    // one band of output rows, per channel
    std::vector<std::uint32_t> columns; // source columns in each output column
    std::vector<int> columnOf;          // output column of each source column
    bool interlaced = false;

    ~Decoding() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// False when libpng reported an error. No object with a destructor is made
// in this frame.
bool decode(Decoding& d)
{
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_read_fn(d.png, &d.input, readInput);
    png_set_user_limits(d.png, png_uint_32(d.maximumSide), png_uint_32(d.maximumSide));
    png_read_info(d.png, d.info);
    if (png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE) {
        d.interlaced = true;
        return true;
    }

    const int colourType = png_get_color_type(d.png, d.info);
    png_set_strip_16(d.png);
    png_set_packing(d.png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(d.png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(d.png, d.info) < 8)
        png_set_expand_gray_1_2_4_to_8(d.png);
    const bool transparent = png_get_valid(d.png, d.info, PNG_INFO_tRNS) != 0;
    if (transparent)
        png_set_tRNS_to_alpha(d.png);
    if ((colourType == PNG_COLOR_TYPE_GRAY && transparent) || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(d.png);
    png_read_update_info(d.png, d.info);

    const int width = int(png_get_image_width(d.png, d.info));
    const int height = int(png_get_image_height(d.png, d.info));
    const int channels = png_get_channels(d.png, d.info);
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3 && channels != 4))
        return false;
    const QSize target = d.targetFor(QSize(width, height)).boundedTo(QSize(width, height));
    if (target.width() < 1 || target.height() < 1)
        return false;
    const QImage::Format format = channels == 1   ? QImage::Format_Grayscale8
                                  : channels == 3 ? QImage::Format_RGB888
                                                  : QImage::Format_RGBA8888_Premultiplied;
    d.result = QImage(target, format);
    if (d.result.isNull())
        return false;
    d.row.resize(png_get_rowbytes(d.png, d.info));
    d.sums.assign(size_t(target.width()) * size_t(channels), 0);
    d.columns.assign(size_t(target.width()), 0);
    d.columnOf.resize(size_t(width));
    for (int x = 0; x < width; ++x) {
        d.columnOf[size_t(x)] = int(qint64(x) * target.width() / width);
        ++d.columns[size_t(d.columnOf[size_t(x)])];
    }

    int outputRow = 0;
    std::uint32_t rows = 0; // source rows in the band so far
    for (int y = 0; y < height; ++y) {
        png_read_row(d.png, d.row.data(), nullptr);
        const png_byte* in = d.row.data();
        if (channels == 1) {
            // Grey scans dominate the large files; one add a pixel.
            std::uint32_t* sums = d.sums.data();
            const int* columnOf = d.columnOf.data();
            for (int x = 0; x < width; ++x)
                sums[columnOf[x]] += in[x];
            in += width;
        }
        for (int x = channels == 1 ? width : 0; x < width; ++x, in += channels) {
            const size_t column = size_t(d.columnOf[size_t(x)]);
            std::uint32_t* sum = &d.sums[column * size_t(channels)];
            if (channels == 4) {
                // Averaged premultiplied, so that transparent pixels lend
                // no colour to their neighbours.
                const std::uint32_t alpha = in[3];
                for (int c = 0; c < 3; ++c)
                    sum[c] += (in[c] * alpha + 127) / 255;
                sum[3] += alpha;
            } else {
                for (int c = 0; c < channels; ++c)
                    sum[c] += in[c];
            }
        }
        ++rows;
        // The last source row of this output row: write the band out.
        const bool bandEnds = y + 1 == height || int(qint64(y + 1) * target.height() / height) != outputRow;
        if (!bandEnds)
            continue;
        png_byte* out = d.result.scanLine(outputRow);
        for (int x = 0; x < target.width(); ++x) {
            const std::uint32_t count = std::max<std::uint32_t>(1, rows * d.columns[size_t(x)]);
            for (int c = 0; c < channels; ++c) {
                std::uint32_t& sum = d.sums[size_t(x) * size_t(channels) + size_t(c)];
                out[x * channels + c] = png_byte((sum + count / 2) / count);
                sum = 0;
            }
        }
        rows = 0;
        ++outputRow;
    }
    return outputRow == target.height();
}

} // namespace

std::optional<QImage> readReducedPng(const QByteArray& data, const std::function<QSize(QSize)>& targetFor,
                                     int maximumSide)
{
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8) != 0)
        return std::nullopt;
    Decoding d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignoreWarning);
    if (!d.png)
        return QImage();
    d.info = png_create_info_struct(d.png);
    if (!d.info)
        return QImage();
    d.input = {reinterpret_cast<const png_byte*>(data.constData()), size_t(data.size()), 0};
    d.targetFor = targetFor;
    d.maximumSide = maximumSide;
    if (!decode(d))
        return QImage();
    if (d.interlaced)
        return std::nullopt;
    return std::move(d.result);
}

} // namespace qb::platform::imageio
