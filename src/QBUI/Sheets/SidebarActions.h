#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

class QMessageBox;
class QWidget;

namespace qb::core {
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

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

} // namespace SidebarActions

} // namespace qb::ui
