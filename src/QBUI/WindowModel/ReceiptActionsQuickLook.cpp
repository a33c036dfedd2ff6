// The preview of the selected receipts' attachments. The desktop has no
// preview panel of its own: each attachment is copied into the private
// folder of temporary attachment files, and every copy is opened in the
// desktop's viewer for its kind.

#include "ReceiptActions.h"

#include "LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Desktop/FileViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace qb::ui {

namespace AttachmentActions = capture::AttachmentActions;

void ReceiptActions::followQuickLookURL()
{
    if (showingQuickLook_)
        return;
    if (const std::optional<QUrl>& url = model_.quickLookURL()) {
        (void)openInViewer(*url);
    } else {
        // Closed: the copies go, and with them the files to page through.
        quickLookCopies_.removeAll();
        model_.setQuickLookItems({});
    }
}

bool ReceiptActions::openInViewer(const QUrl& file)
{
    // The answer may come after this object has gone.
    const QPointer<ReceiptActions> self(this);
    const QString name = file.fileName();
    return desktop::FileViewer::open(file, [self, name](desktop::FileViewer::Failure failure) {
        if (self)
            Q_EMIT self->openFailed(failure, name);
    });
}

void ReceiptActions::quickLookSelection()
{
    QList<QUrl> items;
    QStringList written;
    for (const auto& receipt : model_.selectedReceipts()) {
        for (const auto& attachment : AttachmentActions::orderedAttachments(*receipt)) {
            // Read again for every file, as the setting may change meanwhile.
            const auto naming = AttachmentActions::currentFileNaming(model_.defaults());
            const auto file = AttachmentActions::temporaryFile(*attachment, receipt.get(), naming);
            if (!file)
                continue;
            written.append(*file);
            items.append(QUrl::fromLocalFile(*file));
        }
    }
    if (items.isEmpty())
        return;
    quickLookCopies_.replace(written);
    model_.setQuickLookItems(items);
    // Last, so the preview opens with every file to page through; each file
    // is opened below.
    showingQuickLook_ = true;
    model_.setQuickLookURL(items.first());
    showingQuickLook_ = false;
    // Without a preview panel to page through them, each file opens in a
    // viewer. A file refused at once (no opener) says it for all the others.
    for (const QUrl& item : std::as_const(items)) {
        if (!openInViewer(item))
            break;
    }
}

ReceiptActions::QuickLookCopies::~QuickLookCopies()
{
    removeAll();
}

void ReceiptActions::QuickLookCopies::removeAll()
{
    // Each copy sits alone in a folder of its attachment, inside the private
    // folder of temporary files; the folder goes once empty. A link in a
    // copy's place is removed, never followed.
    for (const QString& path : std::as_const(paths)) {
        const QFileInfo copy(path);
        if (copy.isSymLink() || copy.isFile())
            QFile::remove(path);
        QDir().rmdir(copy.path());
    }
    paths.clear();
}

void ReceiptActions::QuickLookCopies::replace(const QStringList& kept)
{
    QStringList gone;
    for (const QString& path : std::as_const(paths)) {
        if (!kept.contains(path))
            gone.append(path);
    }
    paths = gone;
    removeAll();
    paths = kept;
}

} // namespace qb::ui
