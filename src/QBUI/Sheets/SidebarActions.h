#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

class QMimeData;
class QMessageBox;
class QWidget;

namespace qb::core {
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;
class ReceiptActions;

// What the sidebar does of its own besides opening sheets: deleting a tag
// after its confirmation, and leaving a list that is about to disappear.
// Each acts on the window model's main context and saves at once where it
// changes the library. GUI thread only.
namespace SidebarActions {

// How many receipts outside Recently Deleted lose the tag, as the sentence
// the confirmation shows; for no tag, the sentence for none.
QString tagRemovalMessage(const core::ReceiptTag* tag);

// Leaves the tag's list when the window shows it, deletes the tag (its
// receipts only lose it) and saves. Nothing when the tag is gone.
void deleteTag(LibraryModel& model, const QUuid& tagID);

// The window-modal confirmation "Delete the tag “…”?" with "Delete Tag" and
// Cancel; "Delete Tag" runs deleteTag. The caller opens it with open() and
// owns it (it is a child of `parent`); it deletes itself once closed.
// Nullptr when the tag is gone.
QMessageBox* makeDeleteTagConfirmation(LibraryModel& model, const QUuid& tagID, QWidget* parent);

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
