#pragma once

#include <QUuid>

#include <functional>

class QWidget;

namespace qb::ui {

class LibraryModel;

// How views open the attachment window: by presenting an attachment's id.
// The application shell installs the presenter (its "attachment" scene: one
// window per id, brought forward when open) and makes the windows with
// makeWindow(); views that offer opening call present(). GUI thread only.
namespace AttachmentWindows {

using Presenter = std::function<void(const QUuid& attachmentID)>;

// Installs the presenter; an empty one takes it away.
void setPresenter(Presenter presenter);
// Whether a presenter is installed.
bool canPresent();
// Opens (or brings forward) the window of the attachment; nothing without
// a presenter.
void present(const QUuid& attachmentID);

// A new attachment window for the attachment with `attachmentID` in the
// library of `model` (which must outlive it): top level, 760 by 900 points,
// deleted when closed. The caller shows it.
QWidget* makeWindow(const QUuid& attachmentID, LibraryModel& model);

} // namespace AttachmentWindows

} // namespace qb::ui
