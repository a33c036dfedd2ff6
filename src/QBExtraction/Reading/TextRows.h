#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace qb::extraction {

// Groups positioned pieces of text from one page into rows: pieces side by
// side become one row read left to right, rows run top to bottom, and a
// slanted photo is straightened by the median angle of its long pieces.
namespace TextRows {

// A piece of text with the four corners of its box; y grows upwards (PDF
// points or image pixels with the origin at the lower left).
struct Piece {
    QString text;
    QPointF topLeft;
    QPointF topRight;
    QPointF bottomLeft;
    QPointF bottomRight;

    friend bool operator==(const Piece&, const Piece&) = default;
};

// One string per row, top row first, the pieces of a row joined by two
// spaces. Pure; any thread.
QStringList rows(const QList<Piece>& pieces);

} // namespace TextRows

} // namespace qb::extraction
