#pragma once

#include "LibraryPrinting.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;

namespace qb::ui {

// A report laid out on pages: its texts and rules at their places, in
// points, with the text measured as a printer of `dpi` draws it. A plain
// value, copyable on purpose; laid out and drawn on any thread, so that a
// long printout never holds up the GUI thread (only one thread at a time
// may draw on a given printer).
struct PrintedPages {
    struct Element {
        QString text;
        double pointSize = 9.5;
        bool bold = false;
        QColor color = Qt::black;
        QRectF frame;
        Qt::Alignment alignment = Qt::AlignLeft;
        bool isRule = false; // a line along the frame's top
    };

    struct Page {
        QSizeF size;
        QList<Element> elements;
    };

    // Told how many receipts of how many are laid out; laying out stops
    // when it answers false.
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;
    // Told of each page drawn; a page once drawn has gone to the printer.
    using Drawn = std::function<void(qsizetype page, qsizetype pages)>;

    // Lays `report` out on pages of `paper` (in points), its text in `font`
    // at the report's sizes, measured at `dpi`. None when `progress` stopped
    // it.
    static std::optional<PrintedPages> layOut(const LibraryPrinting::Report& report, QSizeF paper, int dpi,
                                              const QFont& font, const Progress& progress = {});

    // The paper of `printer` as it is set now, in points, and the resolution
    // its text is drawn at.
    static QSizeF paperOf(const QPrinter& printer);
    static int dpiOf(const QPrinter& printer);

    // Whether these pages were laid out for `printer` as it is set now.
    bool suits(const QPrinter& printer) const;

    // Draws the pages on `printer`, each page in its own orientation, and
    // leaves the printer's orientation as it was. False when the printer
    // could not be drawn on.
    bool draw(QPrinter& printer, const Drawn& drawn = {}) const;

    QSizeF paper;
    int dpi = 72;
    QFont font;
    QList<Page> pages;
};

} // namespace qb::ui
