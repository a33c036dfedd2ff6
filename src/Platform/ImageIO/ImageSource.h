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
// Decoding is bounded: an image whose decoded size passes the allocation
// limit is not decoded, and bytes that are no image give a source with no
// images. Not thread-safe; one thread at a time per source.
class ImageSource {
public:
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
    QImage thumbnail(int index, int maxPixelSize, bool applyOrientation = true) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace qb::platform::imageio
