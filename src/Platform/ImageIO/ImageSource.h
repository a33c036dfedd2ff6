#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

namespace qb::platform::imageio {

// The images held in the bytes of one image file (JPEG, PNG, TIFF, GIF,
// HEIC and the other kinds Qt's plugins read), for counting them and making
// pictures of them.
//
// Decoding is bounded: an image that declares more than 32,767 pixels on a
// side or 250 megapixels is not decoded, nor one that a decoder would have
// to decode whole (every format but JPEG and non-interlaced PNG, which are
// decoded at the reduced size asked for) beyond Qt's allocation limit
// (QImageReader::allocationLimit(), 128 MB unless the process raises it).
// Bytes that are no image give a source with no images. Not thread-safe;
// one thread at a time per source.
class ImageSource {
public:
    // The declared sizes decoded at all.
    static constexpr int maximumSide = 32767;
    static constexpr qint64 maximumPixels = 250'000'000;

    explicit ImageSource(QByteArray data);
    ~ImageSource();
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // False for bytes no reader recognises.
    bool isValid() const;
    // Images (pages, frames) in the file; 0 when invalid.
    int count() const;
    // Pixel size of image `index` as stored, before its orientation.
    QSize size(int index) const;

    // A picture of image `index` made from the full image, turned upright by
    // its orientation tag when `applyOrientation`, scaled down (never up) so
    // that its longer side is at most `maxPixelSize`. Null when the image
    // cannot be decoded.
    // Decoded at (about) that reduced size where the format allows, so a
    // large JPEG or PNG costs little more memory than the picture.
    QImage thumbnail(int index, int maxPixelSize, bool applyOrientation = true) const;

    // A picture of image `index` of at most `pixelBudget` pixels (width ×
    // height), the aspect ratio kept, never larger than the image (a budget
    // of 0 or less means the full size); turned upright when
    // `applyOrientation`. Decoded at the reduced size like thumbnail(), for
    // callers that need detail rather than a side (text recognition). Null
    // when the image cannot be decoded.
    QImage reduced(int index, qint64 pixelBudget, bool applyOrientation = true) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qb::platform::imageio
