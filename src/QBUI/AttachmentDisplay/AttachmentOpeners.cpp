/*
 * Runs the callbacks supplied by the window, either straight from a click or through menu items
 * built on request; each one is tested for being set before it is called, so a window may supply
 * just some of them.
 */
#include "AttachmentOpeners.h"

#include <QMenu>

namespace qb::ui {

void AttachmentOpeners::open(const QUuid& attachmentID, bool inPreview) const
{
    const auto& opener = inPreview ? openInPreview : openWindow;
    if (opener)
        opener(attachmentID);
}

void AttachmentOpeners::addOpenItems(QMenu& menu, const QUuid& attachmentID) const
{
    // The items hold their own copies: the menu may outlive the view.
    QAction* window = menu.addAction(tr("Open"));
    window->setEnabled(bool(openWindow));
    QObject::connect(window, &QAction::triggered, &menu, [opener = openWindow, attachmentID] {
        if (opener)
            opener(attachmentID);
    });
    QAction* viewer = menu.addAction(tr("Open in Another Program"));
    viewer->setEnabled(bool(openInPreview));
    QObject::connect(viewer, &QAction::triggered, &menu, [opener = openInPreview, attachmentID] {
        if (opener)
            opener(attachmentID);
    });
    // The item is left out, not greyed, unless both callbacks are set and the original is kept at
    // this moment, so the lambda can call revert without a test.
    if (keepsOriginal && revertToOriginal && keepsOriginal(attachmentID)) {
        QAction* revert = menu.addAction(tr("Revert to Original…"));
        QObject::connect(revert, &QAction::triggered, &menu,
                         [revert = revertToOriginal, attachmentID] { revert(attachmentID); });
    }
}

} // namespace qb::ui
