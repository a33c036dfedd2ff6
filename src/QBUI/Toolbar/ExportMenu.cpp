/*
 * Builds a menu titled Export whose four format entries are disabled, and holds the model and ids
 * it was given.
 */
#include "ExportMenu.h"

namespace qb::ui {

ExportMenu::ExportMenu(LibraryModel& model, QSet<QUuid> ids, QWidget* parent)
    : QMenu(tr("Export"), parent)
    , m_model(model)
    , m_ids(std::move(ids))
{
    for (const QString& title : {tr("Excel Workbook…"), tr("CSV…"), tr("PDF Report…"), tr("Original Files…")})
        addAction(title)->setEnabled(false);
}

} // namespace qb::ui
