#pragma once

#include <QPointF>
#include <QString>

namespace qb::platform::recognition {

// One recognised line of text with the four corners of its box, in pixels of
// the recognised image with the origin at the lower left and y growing
// upwards. For a slanted line the corners are those of the slanted box:
// topLeft to topRight runs along the text. Words far apart on one printed
// line (a label and its amount at the other side) are separate lines.
struct RecognizedLine {
    QString text;
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;
};

} // namespace qb::platform::recognition
