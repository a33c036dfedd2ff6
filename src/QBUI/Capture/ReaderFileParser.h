#pragma once

#include "QBCapture/Attachments/FileParser.h"
#include "QBExtraction/Reading/ReaderFiles.h"
#include "QBExtraction/Reading/ReaderPool.h"

#include <chrono>

namespace qb::ui {

// The file parser the application installs: every PDF and image is parsed
// in a reader process of `pool`, within `timeout` per request.
class ReaderFileParser final : public capture::FileParser {
public:
    // `pool` outlives this parser.
    explicit ReaderFileParser(extraction::ReaderPool& pool,
                              std::chrono::milliseconds timeout = extraction::ReaderFiles::defaultTimeout);

    std::optional<QImage> picture(const QByteArray& bytes, Content content, int maxPixelSize) override;
    std::optional<QImage> pagePicture(const QByteArray& bytes, Content content, int pageIndex,
                                      int maxPixelSize) override;
    int pageCount(const QByteArray& bytes, Content content) override;
    Summary summary(const QByteArray& bytes, Content content, int maxPixelSize, int jpegQuality) override;

    const extraction::ReaderPool& pool() const { return pool_; }

private:
    extraction::ReaderPool& pool_;
    const std::chrono::milliseconds timeout_;
};

} // namespace qb::ui
