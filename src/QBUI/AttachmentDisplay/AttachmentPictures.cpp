#include "AttachmentPictures.h"

#include "QBCapture/Attachments/FileKind.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "Platform/ImageIO/ImageSource.h"
#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QThread>

namespace qb::ui::AttachmentPictures {

namespace {
// Full-size pictures kept for the large picture, the preview pane and the
// viewer: the few a person goes back and forth between.
constexpr int cachedPictures = 12;
} // namespace

QCache<QUuid, QImage>& imageCache()
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    static QCache<QUuid, QImage> cache(cachedPictures);
    return cache;
}

std::optional<QImage> decodeThumbnail(const QByteArray& bytes, int maxPixelSize)
{
    if (bytes.isEmpty() || maxPixelSize < 1)
        return std::nullopt;
    // The image source refuses declared sizes beyond its limits, and images
    // it would have to decode whole beyond Qt's allocation limit, before
    // anything is allocated: a damaged or hostile thumbnail costs nothing.
    const platform::imageio::ImageSource source(bytes);
    if (!source.isValid() || source.count() < 1)
        return std::nullopt;
    QImage image = source.thumbnail(0, maxPixelSize, true);
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    return image;
}

std::optional<QByteArray> storedBytes(objectstore::ModelContainer& container, const QUuid& id)
{
    // Only the identifier came here; the objects stay in this context.
    objectstore::ModelContext context(container);
    auto descriptor =
        objectstore::FetchDescriptor::of<core::ReceiptAttachment>(core::ReceiptAttachment::idPredicate(id));
    descriptor.fetchLimit = 1;
    const auto found = context.fetch<core::ReceiptAttachment>(descriptor);
    if (!found || found->isEmpty())
        return std::nullopt;
    const std::shared_ptr<core::AttachmentBlob> blob = found->first()->blob();
    if (!blob)
        return std::nullopt;
    std::optional<QByteArray> data = blob->data();
    if (!data || data->isEmpty())
        return std::nullopt;
    return data;
}

std::optional<QImage> fullPicture(objectstore::ModelContainer& container, const QUuid& id)
{
    const std::optional<QByteArray> bytes = storedBytes(container, id);
    if (!bytes)
        return std::nullopt;
    const capture::FileKind kind =
        capture::detect(QByteArrayView(*bytes).first(std::min<qsizetype>(bytes->size(), 1024)));
    return capture::Thumbnailer::thumbnailImage(*bytes, kind, fullPixelSize);
}

} // namespace qb::ui::AttachmentPictures
