#include "ReceiptListCommands.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCapture/Attachments/AttachmentActions.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

namespace qb::ui::ReceiptListCommands {

void deleteCommand(ReceiptActions& actions, bool editing)
{
    if (!editing)
        actions.deleteSelection();
}

bool spaceKey(ReceiptActions& actions, bool editing)
{
    if (editing)
        return false;
    actions.quickLookSelection();
    return true;
}

bool pasteCommand(const QMimeData& data, CaptureCoordinator* capture)
{
    if (!capture)
        return false;
    // The same intake as pasting into the library from the application menu.
    ReceiptDrop::pasteInto(data, *capture);
    return true;
}

std::optional<QUuid> receiptToOpen(const QSet<QUuid>& ids, const std::optional<QUuid>& clickedRow)
{
    if (clickedRow && ids.contains(*clickedRow))
        return clickedRow;
    if (ids.isEmpty())
        return std::nullopt;
    return *ids.begin();
}

bool openInPreview(LibraryModel& model, const QSet<QUuid>& ids, const std::optional<QUuid>& clickedRow,
                   const PrimaryActionEntries& entries)
{
    const std::optional<QUuid> id = receiptToOpen(ids, clickedRow);
    if (!id || !entries.openInPreview)
        return false;
    const LibraryModel::Rows found = model.receiptsWithIDs({*id});
    if (found.isEmpty())
        return false;
    const auto attachments = capture::AttachmentActions::orderedAttachments(*found.first());
    if (attachments.isEmpty())
        return false;
    // Done once there is a file to open, whether or not a program took it:
    // the opener answers a failure itself, and the click edits nothing.
    (void)entries.openInPreview(attachments.first()->id());
    return true;
}

bool primaryAction(LibraryModel& model, const QSet<QUuid>& ids, PrimaryTrigger trigger, bool editModifier,
                   const std::optional<QUuid>& clickedRow, const PrimaryActionEntries& entries)
{
    const auto mouseEdit = [&] { return entries.mouseEdit && entries.mouseEdit(); };
    if (trigger == PrimaryTrigger::key)
        return entries.keyboardEdit && entries.keyboardEdit();
    if (editModifier && mouseEdit())
        return true;
    if (openInPreview(model, ids, clickedRow, entries))
        return true;
    // With the modifier the edit was tried already.
    return !editModifier && mouseEdit();
}

} // namespace qb::ui::ReceiptListCommands
