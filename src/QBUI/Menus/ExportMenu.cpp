#include "ExportMenu.h"

namespace qb::ui {

ExportMenu::ExportMenu(LibraryModel& model, QSet<QUuid> ids, QWidget* parent)
    : QMenu(tr("Export"), parent)
    , model_(model)
    , ids_(std::move(ids))
{
    for (const QString& title : {tr("Excel Workbook…"), tr("CSV…"), tr("PDF Report…"), tr("Original Files…")})
        addAction(title)->setEnabled(false);
}

} // namespace qb::ui
