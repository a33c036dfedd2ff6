#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

class QMimeData;
class QMessageBox;
class QWidget;

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;

// What the sidebar does of its own besides opening sheets: deleting a tag
// after its confirmation (through the window's receipt actions), and
// leaving a list that is about to disappear. GUI thread only.
namespace SidebarActions {

// The sentence the confirmation shows of the `live` receipts outside
// Recently Deleted that lose the tag.
QString tagRemovalMessage(qint64 live);

// Leaves the tag's list when the window shows it, then the actions delete
// the tag (ReceiptActions::deleteTag: its receipts only lose it). Nothing
// when the tag is gone.
void deleteTag(ReceiptActions& actions, const QUuid& tagID);

// The window-modal confirmation "Delete the tag “…”?" with "Delete Tag" and
// Cancel, its message counted by the store; "Delete Tag" runs deleteTag. The
// caller opens it with open() and owns it (it is a child of `parent`); it
// deletes itself once closed. Nullptr when the tag is gone.
QMessageBox* makeDeleteTagConfirmation(ReceiptActions& actions, const QUuid& tagID, QWidget* parent);

// After the setting `settingKey` ("showsReimbursements" or "showsReturns")
// changed to `shows`: turned off while the window shows the list it governs,
// the window switches to all receipts. Turning a setting on changes nothing.
void leaveHiddenScope(LibraryModel& model, QStringView settingKey, bool shows);

// Before the category goes: the window leaves the category's list for all
// receipts when it shows it.
void leaveDeletedCategory(LibraryModel& model, const QUuid& categoryID);

// The types a book row takes in a drop, in order: plain text (a receipts
// text), file URLs and e-mail messages.
const QStringList& bookDropTypes();

// A drop on the book `bookID`, its receipts texts `texts` read from `data`:
// receipts it names (or, for bare items, those of a recent drag) are filed
// into the book through ReceiptActions::dropReceipts (with the keyboard's
// modifiers of this moment); otherwise files and messages are taken in as
// new receipts of the book by `capture`. False when nothing was taken (no
// receipts, and no coordinator or nothing dropped).
bool finishBookDrop(ReceiptActions& actions, CaptureCoordinator* capture, const QStringList& texts,
                    const QMimeData& data, const QUuid& bookID);

} // namespace SidebarActions

} // namespace qb::ui
