#include "Platform/ImageIO/ImageSource.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>
#include <QtGlobal>

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace qb::platform::imageio {

namespace {

// Declared sizes beyond these are refused before anything is decoded: a few
// header bytes can claim billions of pixels. The side limit is also what
// Qt's raster painting handles; 250 megapixels still admits the largest
// camera and scanner images.
constexpr qint64 kMaximumSide = 32767;
constexpr qint64 kMaximumPixels = 250'000'000;

bool isAcceptableSize(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 w = size.width();
    const qint64 h = size.height();
    return w <= kMaximumSide && h <= kMaximumSide && w * h <= kMaximumPixels;
}

// The size that fits `size` into a square of `maxPixelSize`, keeping the
// aspect ratio; never larger than `size`.
QSize fittedSize(const QSize& size, int maxPixelSize)
{
    const int longest = std::max(size.width(), size.height());
    if (maxPixelSize <= 0 || longest <= maxPixelSize)
        return size;
    const double scale = double(maxPixelSize) / longest;
    const auto side = [&](int length) {
        return length == longest ? maxPixelSize : std::max(1, qRound(length * scale));
    };
    return QSize(side(size.width()), side(size.height()));
}

bool swapsSides(QImageIOHandler::Transformations transformation)
{
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// Formats whose content test accepts too much: TGA and WBMP have no magic
// number, so arbitrary bytes can pass for them.
bool isTrustedFormat(const QByteArray& format)
{
    return !format.isEmpty() && format != "tga" && format != "wbmp";
}

bool looksLikeHeif(const QByteArray& data)
{
    if (data.size() < 12)
        return false;
    const auto result =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
    return result == heif_filetype_yes_supported;
}

void initialiseHeif()
{
    // Loads libheif's decoder plugins once per process; they stay loaded.
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

struct HeifContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifHandleDeleter {
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifImageDeleter {
    void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct HeifOptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

using HeifHandle = std::unique_ptr<const heif_image_handle, HeifHandleDeleter>;

} // namespace

struct ImageSource::Impl {
    enum class Kind { none, qt, heif };

    QByteArray data;
    Kind kind = Kind::none;

    // Qt road: the format found by content and the number of images.
    QByteArray format;
    int qtCount = 0;

    // HEIF road: the top-level images, primary first. The context reads
    // `data` in place, so it is declared after it and freed before it.
    std::unique_ptr<heif_context, HeifContextDeleter> heif;
    QList<heif_item_id> heifIds;

    void openHeif();
    void openQt();
    HeifHandle heifHandle(int index) const;
    QImage heifThumbnail(int index, int maxPixelSize, bool applyOrientation) const;
    QImage qtThumbnail(int index, int maxPixelSize, bool applyOrientation) const;
};

void ImageSource::Impl::openHeif()
{
    initialiseHeif();
    heif.reset(heif_context_alloc());
    if (!heif)
        return;
    const heif_error error = heif_context_read_from_memory_without_copy(heif.get(), data.constData(),
                                                                        size_t(data.size()), nullptr);
    if (error.code != heif_error_Ok) {
        heif.reset();
        return;
    }
    const int count = heif_context_get_number_of_top_level_images(heif.get());
    if (count <= 0) {
        heif.reset();
        return;
    }
    QList<heif_item_id> ids(count);
    ids.resize(heif_context_get_list_of_top_level_image_IDs(heif.get(), ids.data(), count));
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(heif.get(), &primary).code == heif_error_Ok) {
        if (const qsizetype at = ids.indexOf(primary); at > 0)
            ids.move(at, 0);
    }
    if (ids.isEmpty()) {
        heif.reset();
        return;
    }
    heifIds = std::move(ids);
    kind = Kind::heif;
}

void ImageSource::Impl::openQt()
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray detected = QImageReader::imageFormat(&buffer);
    if (!isTrustedFormat(detected))
        return;
    buffer.seek(0);
    QImageReader reader(&buffer, detected);
    if (!reader.canRead())
        return;
    format = detected;
    // Handlers that know of one image only answer 0 or -1.
    qtCount = std::max(1, reader.imageCount());
    kind = Kind::qt;
}

HeifHandle ImageSource::Impl::heifHandle(int index) const
{
    if (index < 0 || index >= heifIds.size())
        return {};
    heif_image_handle* handle = nullptr;
    if (heif_context_get_image_handle(heif.get(), heifIds[index], &handle).code != heif_error_Ok)
        return {};
    return HeifHandle(handle);
}

QImage ImageSource::Impl::heifThumbnail(int index, int maxPixelSize, bool applyOrientation) const
{
    const HeifHandle handle = heifHandle(index);
    if (!handle)
        return {};
    const QSize stored(heif_image_handle_get_ispe_width(handle.get()),
                       heif_image_handle_get_ispe_height(handle.get()));
    const QSize shown(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    if (!isAcceptableSize(shown) || (stored.isValid() && !stored.isEmpty() && !isAcceptableSize(stored)))
        return {};

    std::unique_ptr<heif_decoding_options, HeifOptionsDeleter> options(heif_decoding_options_alloc());
    if (!options)
        return {};
    options->ignore_transformations = applyOrientation ? 0 : 1;
    options->convert_hdr_to_8bit = 1;

    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* decoded = nullptr;
    const heif_error error = heif_decode_image(
        handle.get(), &decoded, heif_colorspace_RGB,
        hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<const heif_image, HeifImageDeleter> image(decoded);
    if (error.code != heif_error_Ok || !image)
        return {};

    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0 || !isAcceptableSize(QSize(width, height)))
        return {};

    // The view over libheif's plane is copied before the plane is released.
    const QImage view(pixels, width, height, stride,
                      hasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const QSize target = fittedSize(view.size(), maxPixelSize);
    if (target == view.size())
        return view.copy();
    return view.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ImageSource::Impl::qtThumbnail(int index, int maxPixelSize, bool applyOrientation) const
{
    if (index < 0 || index >= qtCount)
        return {};
    QByteArray bytes = data; // shared, not copied; QBuffer needs a non-const array
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(applyOrientation);

    // Handlers without random access (GIF) are read forward frame by frame.
    int skip = 0;
    if (index > 0 && !reader.jumpToImage(index))
        skip = index;
    for (; skip > 0; --skip) {
        if (reader.read().isNull())
            return {};
    }

    const QSize stored = reader.size();
    if (stored.isValid() && !isAcceptableSize(stored))
        return {};
    if (stored.isValid() && !stored.isEmpty()) {
        // Scaled decoding: the JPEG reader then decodes at a fraction of the
        // full size instead of decoding everything and shrinking it.
        const bool swapped = applyOrientation && swapsSides(reader.transformation());
        const QSize shown = swapped ? stored.transposed() : stored;
        const QSize target = fittedSize(shown, maxPixelSize);
        if (target != shown)
            reader.setScaledSize(swapped ? target.transposed() : target);
    }

    QImage image = reader.read();
    if (image.isNull() || !isAcceptableSize(image.size()))
        return {};
    // Handlers that cannot tell their size beforehand are scaled afterwards.
    const QSize target = fittedSize(image.size(), maxPixelSize);
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

ImageSource::ImageSource(QByteArray data)
    : d_(std::make_unique<Impl>())
{
    d_->data = std::move(data);
    if (d_->data.isEmpty())
        return;
    // Qt has no HEIF reader here; libheif reads those files directly.
    if (looksLikeHeif(d_->data))
        d_->openHeif();
    else
        d_->openQt();
}

ImageSource::~ImageSource() = default;

bool ImageSource::isValid() const
{
    return d_->kind != Impl::Kind::none;
}

int ImageSource::count() const
{
    switch (d_->kind) {
    case Impl::Kind::qt:
        return d_->qtCount;
    case Impl::Kind::heif:
        return int(d_->heifIds.size());
    case Impl::Kind::none:
        break;
    }
    return 0;
}

QSize ImageSource::size(int index) const
{
    if (index < 0 || index >= count())
        return {};
    if (d_->kind == Impl::Kind::heif) {
        const HeifHandle handle = d_->heifHandle(index);
        if (!handle)
            return {};
        const QSize stored(heif_image_handle_get_ispe_width(handle.get()),
                           heif_image_handle_get_ispe_height(handle.get()));
        if (stored.width() > 0 && stored.height() > 0)
            return stored;
        return QSize(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get()));
    }
    QByteArray bytes = d_->data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, d_->format);
    reader.setAutoTransform(false);
    if (index > 0 && !reader.jumpToImage(index)) {
        for (int skip = index; skip > 0; --skip) {
            if (reader.read().isNull())
                return {};
        }
    }
    return reader.size();
}

QImage ImageSource::thumbnail(int index, int maxPixelSize, bool applyOrientation) const
{
    switch (d_->kind) {
    case Impl::Kind::qt:
        return d_->qtThumbnail(index, maxPixelSize, applyOrientation);
    case Impl::Kind::heif:
        return d_->heifThumbnail(index, maxPixelSize, applyOrientation);
    case Impl::Kind::none:
        break;
    }
    return {};
}

} // namespace qb::platform::imageio
