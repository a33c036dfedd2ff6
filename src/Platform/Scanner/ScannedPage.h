#pragma once

#include <QImage>

namespace qb::scanner {

// One page as the scanner delivered it. Copyable value (QImage shares).
struct ScannedPage {
    QImage image;
    // Dots per inch it was scanned at; 0 when unknown.
    double dpi = 0;
};

} // namespace qb::scanner
