#pragma once

#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class QMimeData;

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;

// The table's commands besides its context menu: the primary action of a
// double click or Return, Delete, Space and Paste. The table calls them
// with what it knows of the event; they decide and act on the model or the
// window's receipt actions.
// GUI thread only.
namespace ReceiptListCommands {

// Delete: nothing while a cell is being edited (the editor takes the key);
// otherwise deleteSelection (asks to delete for good in Recently Deleted,
// moves to or out of Recently Deleted elsewhere).
void deleteCommand(ReceiptActions& actions, bool editing);

// Space: not handled while a cell is being edited (the editor types a
// space); otherwise Quick Look of the selection is toggled and the key is
// handled. Answers whether the key was handled.
bool spaceKey(ReceiptActions& actions, bool editing);

// Paste: the pasted files and pictures, read off the GUI thread, become new
// receipts in Needs Review through `capture`; with no coordinator nothing
// is read. Answers whether anything is being taken in.
bool pasteCommand(const QMimeData& data, CaptureCoordinator* capture);

// What the primary action can try besides opening a file. Each answers
// whether it did something. The edit entries are the table's; opening a
// file in Preview is the attachment display's and absent until it exists.
struct PrimaryActionEntries {
    // Starts editing the clicked cell of a row among the ids, not in
    // Recently Deleted.
    std::function<bool()> mouseEdit;
    // Starts editing the first editable cell of the one receipt acted on.
    std::function<bool()> keyboardEdit;
    // Opens the attachment with this id in Preview.
    std::function<bool(const QUuid& attachmentID)> openInPreview;
};

// How the primary action was asked for.
enum class PrimaryTrigger {
    doubleClick, // a double click in the table's own window
    key,         // Return, or no event
};

// The receipt whose file a double click opens: the clicked row's when it is
// among `ids`, else any one of `ids`; none for an empty set.
std::optional<QUuid> receiptToOpen(const QSet<QUuid>& ids, const std::optional<QUuid>& clickedRow);

// Opens the first file (in page order) of that receipt, fetched from the
// library; false when there is no such receipt, no file or no way to open
// it. A file handed to the opener counts as opened even when no program
// took it: the opener answers a failure itself.
bool openInPreview(LibraryModel& model, const QSet<QUuid>& ids, const std::optional<QUuid>& clickedRow,
                   const PrimaryActionEntries& entries);

// Double click: with the edit modifier held, edit the clicked cell first,
// else open the file first, each falling back on the other. Return edits
// the first editable cell. Answers whether something happened.
bool primaryAction(LibraryModel& model, const QSet<QUuid>& ids, PrimaryTrigger trigger, bool editModifier,
                   const std::optional<QUuid>& clickedRow, const PrimaryActionEntries& entries);

} // namespace ReceiptListCommands

} // namespace qb::ui
