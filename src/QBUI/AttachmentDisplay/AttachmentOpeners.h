#pragma once

#include <QCoreApplication>
#include <QUuid>

#include <functional>

class QMenu;

namespace qb::ui {

// The ways an attachment leaves the inspector, given by the window that
// places the strip: the attachment window and editing in the desktop's
// viewer with its kept original. An entry left empty makes its menu item
// unavailable and its open a no-op. A plain value; GUI thread only.
struct AttachmentOpeners {
    Q_DECLARE_TR_FUNCTIONS(qb::ui::AttachmentOpeners)

public:
    // Opens the attachment window showing the attachment with this id.
    std::function<void(const QUuid& attachmentID)> openWindow;
    // Opens an editing copy of the attachment's file in the viewer.
    std::function<void(const QUuid& attachmentID)> openInPreview;
    // True while the unedited file of an attachment edited in the viewer is
    // kept, so that it can be put back.
    std::function<bool(const QUuid& attachmentID)> keepsOriginal;
    // Asks whether to put the unedited file back, and does so on yes.
    std::function<void(const QUuid& attachmentID)> revertToOriginal;

    // Opens the attachment as a click on it does: in the viewer when
    // `inPreview` (the setting "opensFilesInPreview"), else in the
    // attachment window.
    void open(const QUuid& attachmentID, bool inPreview) const;
    // Adds "Open" (always the attachment window), "Open in Another Program" and,
    // while the original is kept, "Revert to Original…" for the attachment.
    void addOpenItems(QMenu& menu, const QUuid& attachmentID) const;
};

} // namespace qb::ui
