#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace qb::testsupport {

// Relative luminance and contrast ratio as the accessibility guidelines
// define them: 4.5 to 1 for text, 3 to 1 for the parts of a control.
inline double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

inline double contrast(const QColor& one, const QColor& other)
{
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The strongest contrast to `against` among the pixels of `area` outside
// `inner` (an empty inner: the whole area).
inline double strongestContrast(const QImage& image, const QRect& area, const QColor& against,
                                const QRect& inner = {})
{
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (inner.contains(x, y) || !image.rect().contains(x, y))
                continue;
            best = std::max(best, contrast(image.pixelColor(x, y), against));
        }
    }
    return best;
}

} // namespace qb::testsupport
