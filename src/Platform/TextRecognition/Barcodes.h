#pragma once

// Barcodes: every symbol of a picture found and decoded, with the areas
// where they are printed, which are painted out before recognition as their
// modules read as strings of letters.

#include "Platform/TextRecognition/PixelSteps.h"

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QStringList>

namespace qb::platform::recognition {

// Paints `areas` of `grey` white.
void paintWhite(QImage& grey, const QList<QPolygonF>& areas);

struct Barcodes {
    QStringList payloads;
    QList<QPolygonF> areas; // where the symbols are printed
};

// The payloads of every barcode, top to bottom and then left to right.
//
// Linear symbols are searched one at a time, each painted out before the
// next search: ZXing 1.4 asserts, and so ends the process, when a search for
// several symbols at once meets the same linear symbol twice (on two scales
// of the picture, or two copies of one code).
Barcodes readBarcodes(const QImage& grey, int threads = pixelThreads());

} // namespace qb::platform::recognition
