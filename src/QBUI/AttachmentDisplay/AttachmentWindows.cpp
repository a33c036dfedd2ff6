/*
 * Keeps one process-wide callback to which present() forwards attachment ids, and builds the
 * window in a separate call, so asking for a window stays apart from creating one.
 */
#include "AttachmentWindows.h"

#include "AttachmentViewer.h"

#include "QBUI/WindowModel/LibraryModel.h"

namespace qb::ui::AttachmentWindows {

namespace {

Presenter& installed()
{
    // Constructed on first use, so it exists however early a caller reaches it.
    static Presenter presenter;
    return presenter;
}

} // namespace

void setPresenter(Presenter presenter)
{
    installed() = std::move(presenter);
}

bool canPresent()
{
    return bool(installed());
}

void present(const QUuid& attachmentID)
{
    if (const Presenter& presenter = installed())
        presenter(attachmentID);
}

QWidget* makeWindow(const QUuid& attachmentID, LibraryModel& model)
{
    auto* window = new AttachmentViewer(attachmentID, model.container(), &model);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->resize(760, 900);
    return window;
}

} // namespace qb::ui::AttachmentWindows
