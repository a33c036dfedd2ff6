/*
 * Treats the direct children of a library's model as its running imports, and takes a run's
 * destruction as the sign that it has ended.
 */
#include "ImportRun.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include <memory>

namespace qb::app {

bool ImportRun::isImporting(const ui::LibraryModel& model)
{
    return model.findChild<ImportRun*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

void ImportRun::stopAll(ui::LibraryModel& model, QObject* context, std::function<void()> stopped)
{
    const QList<ImportRun*> runs = model.findChildren<ImportRun*>(QString(), Qt::FindDirectChildrenOnly);
    if (runs.isEmpty()) {
        stopped();
        return;
    }
    auto left = std::make_shared<qsizetype>(runs.size());
    auto done = std::make_shared<std::function<void()>>(std::move(stopped));
    for (ImportRun* run : runs) {
        // Connected before stop(), so that a run which goes at once is counted too; with two runs,
        // the second destruction brings the count to 0.
        QObject::connect(run, &QObject::destroyed, context, [left, done] {
            if (--*left == 0)
                (*done)();
        });
        run->stop();
    }
}

} // namespace qb::app
