/*
 * Offers the export formats as menu entries and turns a choice into two changes on the window
 * model, its selection and its export request. Nothing is exported here.
 */
#include "ExportMenu.h"

#include "QBUI/WindowModel/LibraryModel.h"

namespace qb::ui {

ExportMenu::ExportMenu(LibraryModel& model, QSet<QUuid> ids, QWidget* parent)
    : QMenu(tr("Export"), parent)
    , model_(model)
    , ids_(std::move(ids))
{
    const std::pair<QString, ExportKind> entries[] = {{tr("Excel Workbook…"), ExportKind::excel},
                                                      {tr("CSV…"), ExportKind::csv},
                                                      {tr("PDF Report…"), ExportKind::pdf},
                                                      {tr("Original Files…"), ExportKind::originals}};
    // A structured binding cannot be captured directly in C++17, hence the copy by name.
    for (const auto& [title, kind] : entries)
        connect(addAction(title), &QAction::triggered, this, [this, kind = kind] { exportAs(kind); });
}

void ExportMenu::exportAs(ExportKind kind)
{
    // The selection goes first, so the receipts are already chosen when the request is made.
    model_.setSelection(ids_);
    model_.setExportRequest(kind);
}

} // namespace qb::ui
