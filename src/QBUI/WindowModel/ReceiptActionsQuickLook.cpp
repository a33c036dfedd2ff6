// The preview of the selected receipts' attachments. The desktop has no
// preview panel of its own: each attachment is copied into the private
// folder of temporary attachment files, and every copy is opened in the
// desktop's viewer for its kind. The copies are written on a worker from a
// context of its own, one preview's at a time; the GUI thread only opens
// them.

#include "ReceiptActions.h"

#include "LibraryModel.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "Platform/Desktop/FileViewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThread>

namespace qb::ui {

namespace AttachmentActions = capture::AttachmentActions;

void ReceiptActions::followQuickLookURL()
{
    if (showingQuickLook_)
        return;
    if (const std::optional<QUrl>& url = model_.quickLookURL()) {
        (void)openInViewer(*url);
    } else {
        // Closed: the copies go, and with them the files to page through;
        // copies still being written go as they arrive, and an ask waiting
        // for them is dropped, as the closing came after it.
        ++quickLookGeneration_;
        pendingQuickLook_.reset();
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
    QList<QuickLookFile> files;
    for (const auto& receipt : model_.selectedReceipts()) {
        for (const auto& attachment : AttachmentActions::orderedAttachments(*receipt)) {
            // Read again for every file, as the setting may change meanwhile.
            files.append({attachment->id(), AttachmentActions::currentFileNaming(model_.defaults())});
        }
    }
    if (files.isEmpty())
        return;
    // One preview's copies are written at a time; the newest ask waits.
    if (quickLookWriting_) {
        pendingQuickLook_ = files;
        return;
    }
    writeQuickLookCopies(files);
}

void ReceiptActions::writeQuickLookCopies(const QList<QuickLookFile>& files)
{
    quickLookWriting_ = true;
    // The copies carry what is saved: the window's own edits go first.
    (void)model_.saveNow();
    const quint64 generation = quickLookGeneration_;
    BackgroundWork::runInBackground(
        this, QThread::NormalPriority,
        [container = model_.container(), files] {
            objectstore::ModelContext context(*container);
            QList<QUuid> ids;
            for (const QuickLookFile& file : files)
                ids.append(file.attachment);
            QHash<QUuid, std::shared_ptr<core::ReceiptAttachment>> byID;
            auto found = context.fetch<core::ReceiptAttachment>(
                objectstore::FetchDescriptor::of<core::ReceiptAttachment>(
                    objectstore::Expression::listContains(
                        objectstore::Expression::list(ids),
                        objectstore::Expression::root().member(QStringLiteral("id")))));
            if (found.ok()) {
                for (const auto& attachment : *found)
                    byID.insert(attachment->id(), attachment);
            }
            QStringList written;
            for (const QuickLookFile& file : files) {
                const auto attachment = byID.value(file.attachment);
                if (!attachment)
                    continue;
                const std::shared_ptr<core::Receipt> receipt = attachment->receipt();
                if (const auto path =
                        AttachmentActions::temporaryFile(*attachment, receipt.get(), file.naming))
                    written.append(*path);
            }
            return written;
        },
        [this, generation](QStringList written) {
            quickLookWriting_ = false;
            if (generation != quickLookGeneration_) {
                // The preview closed meanwhile: these copies go at once,
                // as their holder here goes.
                QuickLookCopies closed;
                closed.paths = written;
            } else if (pendingQuickLook_) {
                // A newer ask is written next; until then these are the
                // preview's copies, removed when the next ones replace them.
                quickLookCopies_.paths += written;
            } else {
                showQuickLook(written);
            }
            if (pendingQuickLook_) {
                const QList<QuickLookFile> next = *pendingQuickLook_;
                pendingQuickLook_.reset();
                writeQuickLookCopies(next);
            }
        });
}

void ReceiptActions::showQuickLook(const QStringList& written)
{
    if (written.isEmpty())
        return;
    QList<QUrl> items;
    for (const QString& path : written)
        items.append(QUrl::fromLocalFile(path));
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
