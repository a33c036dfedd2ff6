#include "Platform/ImageIO/ImageSource.h"

#include "Platform/ImageIO/ReducedPng.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>
#include <QTransform>
#include <QtGlobal>

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>

namespace qb::platform::imageio {

namespace {

// Declared sizes beyond these are refused before anything is decoded: a few
// header bytes can claim billions of pixels. The side limit is also what
// Qt's raster painting handles; 250 megapixels still admits the largest
// camera and scanner images.
constexpr qint64 kMaximumSide = ImageSource::maximumSide;
constexpr qint64 kMaximumPixels = ImageSource::maximumPixels;

bool isAcceptableSize(const QSize& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const qint64 w = size.width();
    const qint64 h = size.height();
    return w <= kMaximumSide && h <= kMaximumSide && w * h <= kMaximumPixels;
}

// A decoder that cannot decode at a reduced size allocates the whole image,
// which Qt refuses beyond its allocation limit (of this process, read each
// time: a process may raise it). Counted at four bytes a pixel, the most
// Qt's readers allocate for the formats we read, so nothing admitted here
// is refused there.
bool fitsFullDecode(const QSize& size)
{
    const qint64 limitMegabytes = QImageReader::allocationLimit();
    if (limitMegabytes <= 0)
        return true;
    return qint64(size.width()) * size.height() * 4 <= limitMegabytes * 1024 * 1024;
}

// JPEG's decoder scales while it decodes (by DCT scaling), so a reduced
// picture costs about its own size.
bool decodesReduced(const QByteArray& format)
{
    return format == "jpeg";
}

// The size within `pixelBudget` pixels that keeps the aspect ratio of
// `size`; never larger than `size`, no side below 1.
QSize budgetedSize(const QSize& size, qint64 pixelBudget)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixelBudget <= 0 || pixels <= pixelBudget)
        return size;
    const double scale = std::sqrt(double(pixelBudget) / double(pixels));
    return QSize(std::clamp(int(size.width() * scale), 1, size.width()),
                 std::clamp(int(size.height() * scale), 1, size.height()));
}

// Turns `image` as Qt's readers do for `transformation`.
QImage transformed(QImage image, QImageIOHandler::Transformations transformation)
{
    if (transformation == QImageIOHandler::TransformationNone)
        return image;
    if (transformation == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = image.mirrored(transformation.testFlag(QImageIOHandler::TransformationMirror),
                           transformation.testFlag(QImageIOHandler::TransformationFlip));
    if (transformation.testFlag(QImageIOHandler::TransformationRotate90))
        image = image.transformed(QTransform().rotate(90));
    return image;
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
    // `targetFor` gives the picture's size for the image's size as shown
    // (turned when its orientation is applied); never larger than that.
    using TargetRule = std::function<QSize(QSize)>;
    QImage decode(int index, const TargetRule& targetFor, bool applyOrientation) const;
    QImage heifDecode(int index, const TargetRule& targetFor, bool applyOrientation) const;
    QImage qtDecode(int index, const TargetRule& targetFor, bool applyOrientation) const;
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

QImage ImageSource::Impl::heifDecode(int index, const TargetRule& targetFor, bool applyOrientation) const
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
    const QSize target = targetFor(view.size()).boundedTo(view.size());
    if (target.isEmpty())
        return {};
    if (target == view.size())
        return view.copy();
    return view.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ImageSource::Impl::qtDecode(int index, const TargetRule& targetFor, bool applyOrientation) const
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
    const QImageIOHandler::Transformations transformation =
        applyOrientation ? reader.transformation() : QImageIOHandler::TransformationNone;
    const bool swapped = swapsSides(transformation);
    if (stored.isValid() && !stored.isEmpty()) {
        const QSize shown = swapped ? stored.transposed() : stored;
        const QSize target = targetFor(shown).boundedTo(shown);
        if (target.isEmpty())
            return {};
        // A single PNG is read here row by row into the reduced picture: Qt's
        // reader would decode all of it first.
        if (format == "png" && target != shown) {
            const std::optional<QImage> reduced = readReducedPng(
                data, [&](QSize) { return swapped ? target.transposed() : target; }, kMaximumSide);
            if (reduced)
                return reduced->isNull() ? QImage() : transformed(*reduced, transformation);
        }
        if (decodesReduced(format)) {
            if (target != shown)
                reader.setScaledSize(swapped ? target.transposed() : target);
        } else if (!fitsFullDecode(stored)) {
            return {};
        }
    }

    QImage image = reader.read();
    if (image.isNull() || !isAcceptableSize(image.size()))
        return {};
    // Handlers that cannot tell their size beforehand, and JPEG's decoder,
    // which scales by powers of two, are scaled afterwards.
    const QSize target = targetFor(image.size()).boundedTo(image.size());
    if (target.isEmpty())
        return {};
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage ImageSource::Impl::decode(int index, const TargetRule& targetFor, bool applyOrientation) const
{
    switch (kind) {
    case Kind::qt:
        return qtDecode(index, targetFor, applyOrientation);
    case Kind::heif:
        return heifDecode(index, targetFor, applyOrientation);
    case Kind::none:
        break;
    }
    return {};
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
    return d_->decode(
        index, [maxPixelSize](QSize shown) { return fittedSize(shown, maxPixelSize); }, applyOrientation);
}

QImage ImageSource::reduced(int index, qint64 pixelBudget, bool applyOrientation) const
{
    return d_->decode(
        index, [pixelBudget](QSize shown) { return budgetedSize(shown, pixelBudget); }, applyOrientation);
}

} // namespace qb::platform::imageio
