#pragma once

// Owners of leptonica's and tesseract's objects, and the black-and-white
// pictures the recogniser's stages make for leptonica.

#include <QImage>

#include <leptonica/allheaders.h>

#include <memory>

namespace qb::platform::recognition {

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

struct BoxaDeleter {
    void operator()(Boxa* boxa) const { boxaDestroy(&boxa); }
};

struct TextDeleter {
    void operator()(char* text) const { delete[] text; }
};
using TessText = std::unique_ptr<char, TextDeleter>;

// Black (1) where the grey is below its threshold, as leptonica wants it;
// `level` for every pixel when there is no threshold picture. Rows are
// made in strips on up to `threads` threads (see inStrips).
PixPtr binaryBelow(const QImage& grey, const QImage& thresholds, int level = 0, int threads = 1);

} // namespace qb::platform::recognition
