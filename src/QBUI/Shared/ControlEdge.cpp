/*
 * Derives edge and selection colours from a palette by mixing two colours in growing shares until
 * the contrast ratio is high enough. Both searches return the first mix that passes, so the change
 * stays small, and end in a fixed fallback. A light palette's edge skips the search.
 */
#include "ControlEdge.h"

#include <algorithm>
#include <cmath>

namespace qb::ui::ControlEdge {

namespace {

// Relative luminance and contrast ratio as the accessibility guidelines
// define them.
double luminance(const QColor& color)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& one, const QColor& other)
{
    const double a = luminance(one);
    const double b = luminance(other);
    // Lighter over darker, so argument order does not matter; 0.05 keeps black from dividing by
    // zero.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor mixed(const QColor& from, const QColor& to, double share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

} // namespace

bool isDark(const QPalette& palette)
{
    // Equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

QColor color(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    if (!isDark(palette))
        return window.darker(140);
    const QColor text = palette.color(QPalette::WindowText);
    // White text on a black window gives about 2.46 at 0.3 and 3.01 at 0.35, so the second step is
    // returned.
    for (double share = 0.3; share < 1.0; share += 0.05) {
        const QColor edge = mixed(window, text, share);
        if (contrast(edge, window) >= 3.0)
            return edge;
    }
    return text;
}

QColor selection(const QPalette& palette, QPalette::ColorGroup group)
{
    const QColor highlight = palette.color(group, QPalette::Highlight);
    const QColor text = palette.color(group, QPalette::HighlightedText);
    const QColor black(0, 0, 0);
    // Share 0 tries the highlight undarkened, so one already reaching 4.5 keeps its colour.
    for (double share = 0.0; share < 1.0; share += 0.02) {
        const QColor fill = mixed(highlight, black, share);
        if (contrast(fill, text) >= 4.5)
            return fill;
    }
    return black;
}

} // namespace qb::ui::ControlEdge
