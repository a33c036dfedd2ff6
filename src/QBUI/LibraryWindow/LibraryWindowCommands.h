#pragma once

#include "QBUI/ReceiptList/ColumnMenu.h"
#include "QBUI/WindowModel/ExportKind.h"

#include <QList>

class QString;

namespace qb::ui {

class LibraryModel;

// What the menu bar asks of a library window beyond its model: the sheets
// and panels the window itself owns. The window that shows a library
// implements it; the menu bar finds it as the key window, or as the main
// library's window when no library window is key. An item whose answer here
// is "cannot" stays disabled (the CSV import says it is unavailable).
class LibraryWindowCommands {
public:
    // The formats of the export sheet.
    using ExportKind = ui::ExportKind;

    virtual ~LibraryWindowCommands() = default;

    // The library the window shows; the menu bar acts through the window
    // only when this is the library it acts on.
    virtual LibraryModel* commandsModel() const = 0;

    virtual bool canExport() const { return false; }
    virtual void showExportSheet(ExportKind) {}

    // Prints the selected receipts, or those in view when none is selected.
    virtual bool canPrint() const { return false; }
    virtual void printReceipts() {}

    // Reads the file as CSV and shows the CSV import sheet; false when the
    // file does not read as CSV.
    virtual bool canImportCSV() const { return false; }
    virtual bool openCSVImport(const QString&) { return false; }

    // The receipt list's columns as View > Columns lists them; none for a
    // window without a list.
    virtual QList<ColumnChoice> columnChoices() const { return {}; }
    // Find: the keyboard focus goes to the window's search field.
    virtual bool canFocusSearch() const { return false; }
    virtual void focusSearch() {}
};

} // namespace qb::ui
