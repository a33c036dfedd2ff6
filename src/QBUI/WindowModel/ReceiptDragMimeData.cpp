#include "ReceiptDragMimeData.h"

#include "ReceiptDragText.h"

#include "QBCapture/Attachments/FileKind.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

namespace AttachmentActions = capture::AttachmentActions;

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
    if (!container) {
        fileError_ = ReceiptDragFile::FileGone{};
        return std::nullopt;
    }
    // A context of its own: the saved attachment, untouched by the window's
    // unsaved edits.
    objectstore::ModelContext context(*container);
    auto found =
        context.fetch<core::ReceiptAttachment>(objectstore::FetchDescriptor::of<core::ReceiptAttachment>(
            core::ReceiptAttachment::idPredicate(*attachmentID_)));
    if (!found.ok() || found->isEmpty()) {
        fileError_ = ReceiptDragFile::FileGone{};
        return std::nullopt;
    }
    const std::shared_ptr<core::ReceiptAttachment>& attachment = found->first();
    const std::shared_ptr<core::Receipt> receipt = attachment->receipt();
    auto path = AttachmentActions::temporaryFile(*attachment, receipt.get(), naming_);
    if (!path.ok()) {
        fileError_ = path.error();
        return std::nullopt;
    }
    fileError_.reset();
    written_ = QUrl::fromLocalFile(*path);
    return written_;
}

} // namespace qb::ui
