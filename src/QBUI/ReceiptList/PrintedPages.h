#pragma once

#include "LibraryPrinting.h"

#include "QBExport/Report/PDFReport.h"

#include <QList>
#include <QSizeF>

#include <functional>
#include <optional>

class QPrinter;

namespace qb::objectstore {
class ModelContainer;
} // namespace qb::objectstore

namespace qb::ui {

// A report laid out on pages of a printer's paper: the export's PDF report
// of the receipts read for printing. A plain value, copyable on purpose;
// laid out and drawn on any thread, so that a long printout never holds up
// the GUI thread (only one thread at a time may draw on a given printer).
struct PrintedPages {
    // Told how many receipts of how many are laid out; laying out stops
    // when it answers false.
    using Progress = exporting::PDFReport::Progress;
    // Told of each page drawn; a page once drawn has gone to the printer.
    using Drawn = std::function<void(qsizetype page, qsizetype pages)>;

    // Lays `report` out on pages of `paper` (in points). The proportions of
    // the pictures a one-receipt report shows are read from `pictures`, on
    // a context of this thread; without it the report has no pictures. None
    // when `progress` stopped it.
    static std::optional<PrintedPages> layOut(const LibraryPrinting::Report& report, QSizeF paper,
                                              objectstore::ModelContainer* pictures,
                                              const Progress& progress = {});

    // The paper of `printer` as it is set now, in points.
    static QSizeF paperOf(const QPrinter& printer);

    // Whether these pages were laid out for `printer` as it is set now.
    bool suits(const QPrinter& printer) const;

    // Draws the pages on `printer`, each page in its own orientation, with
    // their pictures read from `pictures` (on a context of this thread), and
    // leaves the printer's page layout as it was. False when the printer
    // could not be drawn on.
    bool draw(QPrinter& printer, objectstore::ModelContainer* pictures, const Drawn& drawn = {}) const;

    QSizeF paper;
    QList<exporting::PDFReport::Page> pages;
};

} // namespace qb::ui
