/*
 * Turns a drop, a paste or a list of paths into file bytes and refusals without holding up the
 * calling thread. The mime data is read in full before load returns, because it may not outlive
 * the call; what was taken moves to a pool worker, which checks paths and encodes pictures.
 * Results go back through the application's event loop, so completions run on the GUI thread after
 * the call. Loading hands over checked paths only; their bytes come from readFiles.
 */
#include "ProviderLoader.h"

#include "QBUI/Shared/BackgroundWork.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMimeData>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>

namespace qb::ui {

namespace {

const QString fileUrlType = QStringLiteral("text/uri-list");
const QString emailMessageType = QStringLiteral("message/rfc822");
// A wildcard understood by carries and take, not a format the data can be asked for by name.
const QString anyImageType = QStringLiteral("image/*");

bool isImageFormat(const QString& format)
{
    return format.startsWith(QLatin1String("image/"));
}

bool isEmailType(const QString& type)
{
    return type == emailMessageType || type == ReceiptDrop::mailMessageType();
}

bool carries(const QMimeData& data, const QString& type)
{
    if (type == fileUrlType)
        return data.hasUrls();
    if (type == anyImageType) {
        const QStringList formats = data.formats();
        return data.hasImage() || std::any_of(formats.cbegin(), formats.cend(), isImageFormat);
    }
    return data.hasFormat(type);
}

// The first of `accepted` that the data carries, "text/uri-list" left out
// when `withFileUrls` is false.
std::optional<QString> firstCarried(const QMimeData& data, const QStringList& accepted, bool withFileUrls)
{
    // The order of accepted decides, not that of the data: with the paste types, data offering
    // both image/png and application/pdf yields application/pdf.
    for (const QString& type : accepted) {
        if ((withFileUrls || type != fileUrlType) && carries(data, type))
            return type;
    }
    return std::nullopt;
}

QByteArray pngData(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

template <typename Call>
void onGuiThread(Call call)
{
    // Queued, so the call waits for the event loop; it runs on the thread that owns the
    // application object.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// What a load takes from the mime data while it still exists.
struct Taken {
    QStringList paths;
    std::optional<ProviderLoader::LoadedFile> item;
    QImage image; // picture data still to be encoded
};

Taken take(const QMimeData& data, const QStringList& accepted)
{
    Taken taken;
    const std::optional<QString> first = firstCarried(data, accepted, true);
    if (first && isEmailType(*first)) {
        // A message stands for itself: file URLs beside it name the same one.
        taken.item = ProviderLoader::LoadedFile{data.data(*first), std::nullopt};
        return taken;
    }
    // URLs that are not local files are left out, with no refusal for them.
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            taken.paths.append(url.toLocalFile());
    }
    // Looks again without file URLs, so paths and content can both be taken: a copied picture
    // offering a URL and image/png gives one path and one item.
    const std::optional<QString> type = firstCarried(data, accepted, false);
    if (!type)
        return taken;
    if (*type != anyImageType) {
        taken.item = ProviderLoader::LoadedFile{data.data(*type), std::nullopt};
        return taken;
    }
    // Encoded bytes are taken as they are, in the first image format the data lists. Only when it
    // lists none is the decoded picture kept, for the worker to encode.
    const QStringList formats = data.formats();
    if (const auto format = std::find_if(formats.cbegin(), formats.cend(), isImageFormat);
        format != formats.cend())
        taken.item = ProviderLoader::LoadedFile{data.data(*format), std::nullopt};
    else
        taken.image = qvariant_cast<QImage>(data.imageData());
    return taken;
}

} // namespace

namespace ReceiptDrop {

const QString& mailMessageType()
{
    static const QString type = emailMessageType;
    return type;
}

const QStringList& dropTypes()
{
    static const QStringList types{fileUrlType, mailMessageType(), emailMessageType};
    return types;
}

const QStringList& pasteTypes()
{
    // Specific types stand before the wildcard, which catches the rest, such as image/webp.
    static const QStringList types{fileUrlType,
                                   QStringLiteral("application/pdf"),
                                   QStringLiteral("image/png"),
                                   QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/tiff"),
                                   QStringLiteral("image/heic"),
                                   anyImageType};
    return types;
}

} // namespace ReceiptDrop

namespace ProviderLoader {

// The completion is called even when nothing usable was found, then with empty lists.
void load(const QMimeData& data, const QStringList& accepted, Completion completion)
{
    Taken taken = take(data, accepted);
    BackgroundWork::pool().start([taken = std::move(taken), completion = std::move(completion)] {
        QStringList paths;
        QList<Refusal> refused;
        for (const QString& path : taken.paths) {
            if (std::optional<Refusal> refusal = capture::IntakeFile::check(path))
                refused.append(std::move(*refusal));
            else
                paths.append(path);
        }
        QList<LoadedFile> items;
        if (taken.item) {
            items.append(*taken.item);
        } else if (!taken.image.isNull()) {
            // A picture that cannot be encoded adds neither an item nor a refusal.
            if (QByteArray png = pngData(taken.image); !png.isEmpty())
                items.append({std::move(png), std::nullopt});
        }
        onGuiThread([completion, paths = std::move(paths), items = std::move(items),
                     refused = std::move(refused)] { completion(paths, items, refused); });
    });
}

void readFiles(const QStringList& paths, ReadCompletion completion)
{
    BackgroundWork::pool().start([paths, completion = std::move(completion)] {
        QList<LoadedFile> items;
        QList<Refusal> refused;
        // A file that fails does not stop the rest, so positions in items need not match paths:
        // three paths with the second unreadable give two items and one refusal.
        for (const QString& path : paths) {
            auto bytes = capture::IntakeFile::read(path);
            if (bytes)
                items.append({std::move(bytes).value(), capture::IntakeFile::nameOf(path)});
            else
                refused.append(bytes.error());
        }
        onGuiThread([completion, items = std::move(items), refused = std::move(refused)] {
            completion(items, refused);
        });
    });
}

} // namespace ProviderLoader

} // namespace qb::ui
