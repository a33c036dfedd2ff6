#include "ReceiptDragMimeData.h"

#include "ReceiptDragText.h"

#include "QBCapture/Attachments/FileKind.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "QBUI/Shared/BackgroundWork.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace qb::ui {

namespace AttachmentActions = capture::AttachmentActions;

// Whoever begins the write first does it: the worker, or an ask on the GUI
// thread that came before the worker began. The other waits for it.
struct ReceiptDragMimeData::PreparedFile {
    enum class State { waiting, writing, written };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::waiting; // guarded by `mutex`
    // Set once written.
    std::optional<QString> path;
    std::optional<FileError> error;

    // Whether the caller may write now.
    bool claim()
    {
        const std::lock_guard guard(mutex);
        if (state != State::waiting)
            return false;
        state = State::writing;
        return true;
    }
    void finish(std::optional<QString> written, std::optional<FileError> failure)
    {
        {
            const std::lock_guard guard(mutex);
            path = std::move(written);
            error = std::move(failure);
            state = State::written;
        }
        changed.notify_all();
    }
    void waitUntilWritten()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return state == State::written; });
    }

    // Writes the attachment from a context of its own on `container`.
    void write(objectstore::ModelContainer& container, const QUuid& attachmentID,
               AttachmentActions::FileNaming naming)
    {
        objectstore::ModelContext context(container);
        auto found =
            context.fetch<core::ReceiptAttachment>(objectstore::FetchDescriptor::of<core::ReceiptAttachment>(
                core::ReceiptAttachment::idPredicate(attachmentID)));
        if (!found.ok() || found->isEmpty()) {
            finish(std::nullopt, ReceiptDragFile::FileGone{});
            return;
        }
        const std::shared_ptr<core::ReceiptAttachment>& attachment = found->first();
        const std::shared_ptr<core::Receipt> receipt = attachment->receipt();
        auto path = AttachmentActions::temporaryFile(*attachment, receipt.get(), naming);
        if (!path.ok()) {
            finish(std::nullopt, path.error());
            return;
        }
        finish(*path, std::nullopt);
    }
};

namespace {

// Whether the attachment is still saved in the library, as the context of
// the window sees the store (its own unsaved changes left out).
bool stillSaved(objectstore::ModelContainer& container, const QUuid& attachmentID)
{
    auto descriptor = objectstore::FetchDescriptor::of<core::ReceiptAttachment>(
        core::ReceiptAttachment::idPredicate(attachmentID));
    descriptor.includePendingChanges = false;
    const auto counted = container.mainContext().fetchCount(descriptor);
    return counted.ok() && *counted > 0;
}

// Removes a copy and the folder of its attachment, once empty; a link in its
// place is removed, never followed.
void removeCopy(const QString& path)
{
    const QFileInfo copy(path);
    if (copy.isSymLink() || copy.isFile())
        QFile::remove(path);
    QDir().rmdir(copy.path());
}

} // namespace

std::unique_ptr<ReceiptDragMimeData>
ReceiptDragMimeData::make(const QList<QUuid>& ids, const core::Receipt& receipt,
                          const std::shared_ptr<objectstore::ModelContainer>& container,
                          AttachmentActions::FileNaming naming)
{
    std::unique_ptr<ReceiptDragMimeData> data(new ReceiptDragMimeData);
    const QString text = receiptDragText(ids);
    data->setData(utf8TextType, text.toUtf8());
    data->setText(text);
    const auto attachments = AttachmentActions::orderedAttachments(receipt);
    // Only a file whose type is known can be offered as that type.
    if (!attachments.isEmpty() && capture::fileKindForContentType(attachments.first()->contentType())) {
        data->container_ = container;
        data->attachmentID_ = attachments.first()->id();
        data->naming_ = naming;
        data->prepared_ = std::make_shared<PreparedFile>();
        // Written while the person drags. The work holds the container until
        // it is let go on the GUI thread, and the file's state is shared.
        BackgroundWork::runInBackground(
            QCoreApplication::instance(), QThread::NormalPriority,
            [prepared = data->prepared_, container, id = *data->attachmentID_, naming] {
                if (prepared->claim())
                    prepared->write(*container, id, naming);
                return true;
            },
            [](bool) {});
    }
    return data;
}

ReceiptDragMimeData::~ReceiptDragMimeData() = default;

QStringList ReceiptDragMimeData::formats() const
{
    QStringList formats = QMimeData::formats();
    if (attachmentID_)
        formats.append(uriListType);
    return formats;
}

bool ReceiptDragMimeData::hasFormat(const QString& mimeType) const
{
    return (attachmentID_ && mimeType == uriListType) || QMimeData::hasFormat(mimeType);
}

QVariant ReceiptDragMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType != uriListType || !attachmentID_)
        return QMimeData::retrieveData(mimeType, type);
    if (const std::optional<QUrl> url = fileURL())
        return QVariantList{*url};
    return {};
}

std::optional<QUrl> ReceiptDragMimeData::fileURL() const
{
    if (written_)
        return written_;
    const std::shared_ptr<objectstore::ModelContainer> container = container_.lock();
    if (!container || !prepared_) {
        fileError_ = ReceiptDragFile::FileGone{};
        return std::nullopt;
    }
    // The worker has not begun: the ask writes the file itself. Otherwise
    // what is left of the worker's write is waited for.
    if (prepared_->claim())
        prepared_->write(*container, *attachmentID_, naming_);
    else
        prepared_->waitUntilWritten();
    // A write that met the attachment's removal half-way failed for want of
    // its file: that is the file gone, not a copy that could not be made.
    if (prepared_->error) {
        if (stillSaved(*container, *attachmentID_))
            fileError_ = prepared_->error;
        else
            fileError_ = ReceiptDragFile::FileGone{};
        return std::nullopt;
    }
    // Removed since the drag began: what was written for it goes.
    if (!stillSaved(*container, *attachmentID_)) {
        removeCopy(*prepared_->path);
        fileError_ = ReceiptDragFile::FileGone{};
        return std::nullopt;
    }
    fileError_.reset();
    written_ = QUrl::fromLocalFile(*prepared_->path);
    return written_;
}

} // namespace qb::ui
