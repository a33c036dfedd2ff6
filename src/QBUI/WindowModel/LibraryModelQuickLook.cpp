// The preview of the selected receipts' attachments. The desktop has no
// preview panel of its own: each attachment is copied into the private
// folder of temporary attachment files, and the file shown is opened in the
// desktop's viewer for its kind.

#include "LibraryModel.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/Desktop/FileViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qb::ui {

namespace AttachmentActions = capture::AttachmentActions;

void LibraryModel::setQuickLookURL(std::optional<QUrl> url)
{
    if (m_quickLookURL == url)
        return;
    m_quickLookURL = std::move(url);
    if (m_quickLookURL) {
        (void)desktop::FileViewer::open(*m_quickLookURL);
    } else {
        // Closed: the copies go, and with them the files to page through.
        m_quickLookCopies.removeAll();
        setQuickLookItems({});
    }
    Q_EMIT quickLookURLChanged();
}

void LibraryModel::setQuickLookItems(const QList<QUrl>& items)
{
    if (m_quickLookItems == items)
        return;
    m_quickLookItems = items;
    Q_EMIT quickLookItemsChanged();
}

void LibraryModel::quickLookSelection()
{
    if (m_quickLookURL) {
        setQuickLookURL(std::nullopt);
        return;
    }
    QList<QUrl> items;
    QStringList written;
    for (const auto& receipt : selectedReceipts()) {
        for (const auto& attachment : AttachmentActions::orderedAttachments(*receipt)) {
            // Read again for every file, as the setting may change meanwhile.
            const auto naming = AttachmentActions::currentFileNaming(defaults());
            const auto file = AttachmentActions::temporaryFile(*attachment, receipt.get(), naming);
            if (!file)
                continue;
            written.append(*file);
            items.append(QUrl::fromLocalFile(*file));
        }
    }
    if (items.isEmpty())
        return;
    m_quickLookCopies.paths = written;
    setQuickLookItems(items);
    // Last, so the preview opens with every file to page through.
    setQuickLookURL(items.first());
}

LibraryModel::QuickLookCopies::~QuickLookCopies()
{
    removeAll();
}

void LibraryModel::QuickLookCopies::removeAll()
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

} // namespace qb::ui
