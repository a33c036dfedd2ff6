#include "AttachmentActions.h"

#include "QBCapture/Attachments/EmailMessage.h"
#include "QBCapture/Attachments/FileHashing.h"
#include "QBCapture/Attachments/OriginalNames.h"
#include "QBCapture/Attachments/Thumbnailer.h"
#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Storage/FileOperations.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/Uuid.h"
#include "Platform/Foundation/Worker.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRandomGenerator>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb::capture::AttachmentActions {

using core::Receipt;
using core::ReceiptAttachment;
using foundation::Date;
using foundation::Decimal;

namespace {

// Crops whose clamped width or height is not above this are no crops: too
// thin to show anything.
constexpr double minimumCropSide = 0.02;

// Unit coordinates times pixel sizes carry rounding noise (0.1 * 300 is
// 30.000000000000004); rounding outwards must not turn that into a pixel.
constexpr double pixelTolerance = 1e-6;

// Deeper folders are not ours: the temporary folders we make hold one file.
constexpr int maximumRemovalDepth = 8;

const QString rootFolderName = QStringLiteral("QuillbinAttachments");

bool lessInPageOrder(const std::shared_ptr<ReceiptAttachment>& a, const std::shared_ptr<ReceiptAttachment>& b)
{
    if (a->sortOrder() != b->sortOrder())
        return a->sortOrder() < b->sortOrder();
    return a->createdAt() < b->createdAt();
}

void numberInOrder(const QList<std::shared_ptr<ReceiptAttachment>>& ordered)
{
    qint64 number = 0;
    for (const auto& attachment : ordered) {
        if (attachment->sortOrder() != number)
            attachment->setSortOrder(number);
        ++number;
    }
}

// A rectangle with positive width and height: a negative side runs the
// other way, as in the platform's rectangle arithmetic.
QRectF standardized(const QRectF& rect)
{
    QRectF result = rect;
    if (result.width() < 0) {
        result.setX(rect.x() + rect.width());
        result.setWidth(-rect.width());
    }
    if (result.height() < 0) {
        result.setY(rect.y() + rect.height());
        result.setHeight(-rect.height());
    }
    return result;
}

bool isFinite(const QRectF& rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// `crop` in pixels of `size`, rounded outwards and cut to the picture; none
// when nothing of the picture is left.
std::optional<QRect> pixelCrop(const QRectF& crop, const QSize& size)
{
    if (!isFinite(crop))
        return std::nullopt;
    const QRectF unit = standardized(crop);
    const double width = size.width();
    const double height = size.height();
    const double left = std::max(0.0, std::floor(unit.left() * width + pixelTolerance));
    const double top = std::max(0.0, std::floor(unit.top() * height + pixelTolerance));
    const double right = std::min(width, std::ceil(unit.right() * width - pixelTolerance));
    const double bottom = std::min(height, std::ceil(unit.bottom() * height - pixelTolerance));
    if (!(right > left) || !(bottom > top))
        return std::nullopt;
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                 static_cast<int>(bottom - top));
}

// Characters that file managers and other systems refuse or read as paths
// become "-", then the rules for names from outside apply (control
// characters, unpaired surrogates, length); none when nothing is left or
// what is left could be read as a folder.
std::optional<QString> madeSafe(QStringView name)
{
    QString replaced = name.toString();
    for (QChar& c : replaced) {
        switch (c.unicode()) {
        case u'/':
        case u':':
        case u'\\':
        case u'?':
        case u'%':
        case u'*':
        case u'|':
        case u'"':
        case u'<':
        case u'>':
            c = u'-';
            break;
        default:
            break;
        }
    }
    const std::optional<QString> safe = safeFileName(replaced);
    if (!safe)
        return std::nullopt;
    const QString trimmed = foundation::text::trimmedWhiteSpace(*safe);
    if (trimmed.isEmpty() || trimmed == u"." || trimmed == u"..")
        return std::nullopt;
    return trimmed;
}

// The name without its last extension: what follows the last "." of its
// last component, unless that dot begins the component (".profile") or what
// follows is empty or holds white space (a decimal point in "Cafe 12.50
// paid" is no extension).
QString withoutPathExtension(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= slash + 1)
        return name;
    const QStringView extension = QStringView(name).sliced(dot + 1);
    if (extension.isEmpty())
        return name;
    for (const QChar c : extension) {
        if (foundation::text::isWhiteSpace(c.unicode()))
            return name;
    }
    return name.left(dot);
}

QString dateMerchantTotalName(const std::optional<QString>& merchantName, Date date, const Decimal& total,
                              const QString& currencyCode)
{
    const foundation::Calendar::Components day =
        foundation::Calendar::current().components(date.clampedToDistantRange());
    const QString dateText = QString::asprintf("%04d-%02d-%02d", day.year, day.month, day.day);
    QString name = dateText;
    if (merchantName && !merchantName->isEmpty())
        name += u' ' + *merchantName;
    name += u' ' + core::Money::plainText(total, currencyCode);
    return madeSafe(name).value_or(dateText);
}

// Closes on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd_(fd)
    {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept
        : fd_(other.release())
    {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now and reports the failure, for files written.
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    // Closes what it holds and takes `fd` instead.
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Gives the descriptor up to the caller.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

core::FileSystemError systemError(const char* operation, const QString& path, int code)
{
    return core::FileSystemError{QString::fromLatin1(operation), path,
                                 QString::fromLocal8Bit(std::strerror(code))};
}

bool isPrivateFolder(const struct stat& info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The names in the open folder `fd`, "." and ".." left out.
QList<QByteArray> entriesOf(int fd)
{
    QList<QByteArray> entries;
    // fdopendir takes its descriptor over: it gets a copy of its own.
    DIR* folder = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!folder)
        return entries;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            entries.append(name);
    }
    ::closedir(folder);
    return entries;
}

// Removes `name` in the folder `parentFd`: a file or link by unlinking it
// (a link is never followed), a folder with what it holds.
void removeTree(int parentFd, const QByteArray& name, int depth)
{
    struct stat info {};
    if (::fstatat(parentFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parentFd, name.constData(), 0);
        return;
    }
    if (depth < maximumRemovalDepth) {
        const Descriptor folder(
            ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.isOpen()) {
            for (const QByteArray& entryName : entriesOf(folder.get()))
                removeTree(folder.get(), entryName, depth + 1);
        }
    }
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

// --- The folders of temporary files -------------------------------------------
//
// A process holds a shared lock (flock) on the root folder it writes
// temporary files into for as long as it may hand them out; the clean-up
// takes the lock exclusively, without waiting, and so removes only what no
// running process holds.

// What this process holds. Guarded by its mutex.
struct HeldRoots {
    std::mutex mutex;
    // The runtime folder's "QuillbinAttachments".
    Descriptor runtime;
    // The folder made with mkdtemp, its path, and the temporary folder it
    // was made in.
    Descriptor made;
    QString madePath;
    QString madeIn;
};

HeldRoots& heldRoots()
{
    static HeldRoots roots;
    return roots;
}

bool lockShared(int fd)
{
    while (::flock(fd, LOCK_SH) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Holds a shared lock on the open folder `fd` in `held`, unless that holds
// one on it already. Without a lock the files are still written; only a
// clean-up elsewhere might take them for leftovers.
void hold(Descriptor& held, int fd)
{
    struct stat heldInfo {};
    struct stat info {};
    if (held.isOpen() && ::fstat(held.get(), &heldInfo) == 0 && ::fstat(fd, &info) == 0 &&
        isSameFile(heldInfo, info))
        return;
    held.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (held.isOpen())
        (void)lockShared(held.get());
}

// The user's runtime folder, when it names a folder of the user's own that
// no one else may enter.
Descriptor openRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return Descriptor();
    Descriptor folder(::open(QFile::encodeName(runtime).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!folder.isOpen() || ::fstat(folder.get(), &info) != 0 || !isPrivateFolder(info))
        return Descriptor();
    return folder;
}

// "QuillbinAttachments" in the user's runtime folder, made when missing and
// held; none when there is no usable runtime folder.
std::optional<foundation::Result<QString, core::FileSystemError>> runtimeRootFolder(HeldRoots& roots)
{
    const Descriptor runtimeFd = openRuntimeFolder();
    if (!runtimeFd.isOpen())
        return std::nullopt;

    const QString path = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath(rootFolderName);
    const QByteArray name = QFile::encodeName(rootFolderName);
    if (::mkdirat(runtimeFd.get(), name.constData(), 0700) != 0 && errno != EEXIST)
        return foundation::Result<QString, core::FileSystemError>(systemError("create folder", path, errno));
    const Descriptor folder(
        ::openat(runtimeFd.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return foundation::Result<QString, core::FileSystemError>(systemError("open folder", path, errno));
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        return foundation::Result<QString, core::FileSystemError>(systemError("open folder", path, errno));
    if (info.st_uid != ::geteuid())
        return foundation::Result<QString, core::FileSystemError>(systemError("open folder", path, EPERM));
    if ((info.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0)
        return foundation::Result<QString, core::FileSystemError>(
            systemError("set permissions", path, errno));
    hold(roots.runtime, folder.get());
    return foundation::Result<QString, core::FileSystemError>(path);
}

// A folder made with mkdtemp in the system's temporary folder and held,
// once per process (again when it has gone or the temporary folder
// changed).
foundation::Result<QString, core::FileSystemError> madeRootFolder(HeldRoots& roots)
{
    const QString temporary = QDir::tempPath();
    if (roots.made.isOpen() && roots.madeIn == temporary) {
        struct stat info {};
        struct stat held {};
        if (::lstat(QFile::encodeName(roots.madePath).constData(), &info) == 0 && isPrivateFolder(info) &&
            ::fstat(roots.made.get(), &held) == 0 && isSameFile(info, held))
            return roots.madePath;
    }
    // A clean-up elsewhere may take a new folder for a leftover before it is
    // held: then it has gone once held, and another is made.
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        QByteArray pattern =
            QFile::encodeName(QDir(temporary).filePath(rootFolderName + QStringLiteral("-XXXXXX")));
        if (!::mkdtemp(pattern.data()))
            return systemError("create folder", QFile::decodeName(pattern), errno);
        Descriptor folder(::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen())
            return systemError("open folder", QFile::decodeName(pattern), errno);
        (void)lockShared(folder.get());
        struct stat info {};
        struct stat opened {};
        if (::lstat(pattern.constData(), &info) != 0 || ::fstat(folder.get(), &opened) != 0 ||
            !isSameFile(info, opened))
            continue;
        roots.made.reset(folder.release());
        roots.madePath = QFile::decodeName(pattern);
        roots.madeIn = temporary;
        return roots.madePath;
    }
    return systemError("create folder", QDir(temporary).filePath(rootFolderName), EAGAIN);
}

// The form temporaryFile() names an attachment's folder in.
bool isAttachmentFolderName(const QByteArray& name)
{
    const QString text = QFile::decodeName(name);
    const std::optional<QUuid> id = foundation::uuid::fromString(text);
    return id && foundation::uuid::toString(*id) == text;
}

// "QuillbinAttachments-" and the six characters mkdtemp puts in.
bool isMadeRootName(const QByteArray& name)
{
    const QByteArray prefix = QFile::encodeName(rootFolderName) + '-';
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    return std::all_of(name.cbegin() + prefix.size(), name.cend(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the folders temporaryFile() left in the open root folder `root`
// with the regular files in them, where folder and files are the user's
// own. Anything else stays, and so does a folder that still holds some.
void removeAttachmentFolders(int root)
{
    for (const QByteArray& name : entriesOf(root)) {
        struct stat info {};
        if (!isAttachmentFolderName(name) ||
            ::fstatat(root, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        const Descriptor folder(
            ::openat(root, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        if (!folder.isOpen() || ::fstat(folder.get(), &opened) != 0 || !isSameFile(info, opened))
            continue;
        for (const QByteArray& entry : entriesOf(folder.get())) {
            struct stat file {};
            if (::fstatat(folder.get(), entry.constData(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(file.st_mode) && file.st_uid == ::geteuid())
                ::unlinkat(folder.get(), entry.constData(), 0);
        }
        ::unlinkat(root, name.constData(), AT_REMOVEDIR);
    }
}

// Opens `name` in the open folder `parent` when it is a private folder of
// the user's own that no running process holds; it stays locked until the
// descriptor goes.
Descriptor openUnheldRoot(int parent, const QByteArray& name, struct stat& info)
{
    Descriptor folder(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen() || ::fstat(folder.get(), &info) != 0 || !isPrivateFolder(info) ||
        ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
        return Descriptor();
    return folder;
}

} // namespace

FileNaming currentFileNaming(const foundation::Defaults& defaults)
{
    const auto stored = defaults.text(fileNamingKey.toString());
    if (!stored)
        return FileNaming::dateMerchantTotal;
    return foundation::fromRaw<FileNaming>(*stored).value_or(FileNaming::dateMerchantTotal);
}

PrepareResult prepareData(QByteArray bytes, QString originalFilename)
{
    const FileKind kind = detect(bytes);
    if (kind == FileKind::unknown)
        return AddError::unsupported;
    PreparedFile file;
    file.kind = kind;
    file.contentType = contentType(kind);
    file.sha256 = FileHashing::sha256Hex(bytes);
    FileParser::Summary parsed = Thumbnailer::summary(bytes, kind, Thumbnailer::maximumPixelSize);
    file.pageCount = std::max(1, parsed.pageCount);
    file.thumbnail = std::move(parsed.thumbnailJPEG);
    file.bytes = std::move(bytes);
    file.originalFilename = std::move(originalFilename);
    return file;
}

QThreadPool& preparingThreads()
{
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
        return threads;
    }();
    return *pool;
}

void startPreparing(std::function<void()> work)
{
    preparingThreads().start([work = std::move(work)] {
        foundation::lowerCurrentThreadPriority();
        work();
    });
}

QFuture<PrepareResult> prepareDataInBackground(QByteArray bytes, QString originalFilename)
{
    // The pool's tasks are copied function objects, hence the shared promise.
    auto promise = std::make_shared<QPromise<PrepareResult>>();
    QFuture<PrepareResult> future = promise->future();
    promise->start();
    startPreparing([promise, bytes = std::move(bytes), name = std::move(originalFilename)] {
        PrepareResult prepared(AddError::unreadable);
        // Bytes that take more memory to read than there is are unreadable.
        (void)foundation::runCatching("Preparing a file", [&] { prepared = prepareData(bytes, name); });
        promise->addResult(std::move(prepared));
        promise->finish();
    });
    return future;
}

std::shared_ptr<ReceiptAttachment> attachPrepared(PreparedFile file, Receipt& receipt)
{
    auto attachment = ReceiptAttachment::make(file.contentType, file.originalFilename);
    attachment->setSha256(file.sha256);
    attachment->setPageCount(std::max<qint64>(1, file.pageCount));
    if (file.thumbnail)
        attachment->setThumbnail(std::move(file.thumbnail));
    attachment->setBlob(core::AttachmentBlob::make(std::move(file.bytes)));

    QList<std::shared_ptr<ReceiptAttachment>> attachments = receipt.attachments();
    qint64 sortOrder = 0;
    if (!attachments.isEmpty()) {
        const qint64 largest =
            (*std::max_element(attachments.begin(), attachments.end(), [](const auto& a, const auto& b) {
                return a->sortOrder() < b->sortOrder();
            }))->sortOrder();
        // Stored numbers are not checked; the largest possible one stays last
        // by its creation time.
        sortOrder = largest < std::numeric_limits<qint64>::max() ? largest + 1 : largest;
    }
    attachment->setSortOrder(sortOrder);
    attachments.append(attachment);
    receipt.setAttachments(attachments);

    const std::optional<QString> contentHash = receipt.contentHash();
    if (!contentHash || contentHash->isEmpty())
        receipt.setContentHash(file.sha256);
    return attachment;
}

foundation::Result<std::shared_ptr<ReceiptAttachment>, AddError>
attachData(QByteArray bytes, const QString& originalFilename, Receipt& receipt)
{
    PrepareResult prepared = prepareData(std::move(bytes), originalFilename);
    if (!prepared)
        return prepared.error();
    return attachPrepared(std::move(prepared).value(), receipt);
}

QList<std::shared_ptr<ReceiptAttachment>> orderedAttachments(const Receipt& receipt)
{
    QList<std::shared_ptr<ReceiptAttachment>> attachments = receipt.attachments();
    std::stable_sort(attachments.begin(), attachments.end(), lessInPageOrder);
    return attachments;
}

void renumberAttachments(Receipt& receipt)
{
    numberInOrder(orderedAttachments(receipt));
}

void moveAttachments(Receipt& receipt, const QSet<qsizetype>& positions, qsizetype target)
{
    const QList<std::shared_ptr<ReceiptAttachment>> ordered = orderedAttachments(receipt);
    const qsizetype count = ordered.size();
    Q_ASSERT(target >= 0 && target <= count);
    target = std::max<qsizetype>(0, target);

    QList<qsizetype> sortedPositions = positions.values();
    std::sort(sortedPositions.begin(), sortedPositions.end());
    QList<std::shared_ptr<ReceiptAttachment>> moved;
    qsizetype movedBeforeTarget = 0;
    for (const qsizetype position : std::as_const(sortedPositions)) {
        Q_ASSERT(position >= 0 && position < count);
        if (position < 0 || position >= count)
            continue;
        moved.append(ordered[position]);
        if (position < target)
            ++movedBeforeTarget;
    }

    // By identity: two attachments sharing an id (damaged data) must not
    // both leave the list when one moves.
    QList<std::shared_ptr<ReceiptAttachment>> result;
    result.reserve(count);
    for (const auto& attachment : ordered) {
        if (!moved.contains(attachment))
            result.append(attachment);
    }
    const qsizetype insertAt = std::min(target - movedBeforeTarget, result.size());
    for (qsizetype i = 0; i < moved.size(); ++i)
        result.insert(insertAt + i, moved[i]);
    numberInOrder(result);
}

void removeAttachment(const std::shared_ptr<ReceiptAttachment>& attachment, Receipt& receipt,
                      objectstore::ModelContext& context)
{
    Q_ASSERT(attachment);
    // By identity, not by id: another attachment that shares the id (damaged
    // data) would otherwise be cut loose from its receipt without being
    // deleted, and stay in the store unseen.
    QList<std::shared_ptr<ReceiptAttachment>> attachments = receipt.attachments();
    if (attachments.removeAll(attachment) > 0)
        receipt.setAttachments(attachments);
    context.deleteObject(attachment);
    renumberAttachments(receipt);
}

void setCrop(ReceiptAttachment& attachment, const std::optional<QRectF>& rect)
{
    if (attachment.contentType() == contentType(FileKind::pdf))
        return;
    if (rect && isFinite(*rect)) {
        const QRectF unit = standardized(*rect);
        const double left = std::max(0.0, unit.left());
        const double top = std::max(0.0, unit.top());
        const double width = std::min(1.0, unit.right()) - left;
        const double height = std::min(1.0, unit.bottom()) - top;
        if (width > minimumCropSide && height > minimumCropSide) {
            attachment.setCropX(left);
            attachment.setCropY(top);
            attachment.setCropWidth(width);
            attachment.setCropHeight(height);
            return;
        }
    }
    attachment.setCropX(std::nullopt);
    attachment.setCropY(std::nullopt);
    attachment.setCropWidth(std::nullopt);
    attachment.setCropHeight(std::nullopt);
}

std::optional<QImage> editedImage(const QByteArray& bytes, qint64 quarterTurns,
                                  const std::optional<QRectF>& crop, int maxPixelSize)
{
    if (!isImage(detect(bytes)))
        return std::nullopt;
    const platform::imageio::ImageSource source(bytes);
    if (!source.isValid() || source.count() < 1)
        return std::nullopt;
    QImage image = source.thumbnail(0, maxPixelSize, true);
    if (image.isNull())
        return std::nullopt;
    return turnedAndCut(std::move(image), quarterTurns, crop);
}

QImage turnedAndCut(QImage image, qint64 quarterTurns, const std::optional<QRectF>& crop)
{
    const int turns = static_cast<int>(((quarterTurns % 4) + 4) % 4);
    if (turns != 0 && !image.isNull()) {
        // Qt's y axis points down, so a positive angle turns clockwise on
        // screen; quarter turns are exact pixel moves.
        const QImage turned = image.transformed(QTransform().rotate(90.0 * turns));
        if (!turned.isNull())
            image = turned;
    }
    if (crop && !image.isNull()) {
        if (const std::optional<QRect> pixels = pixelCrop(*crop, image.size())) {
            const QImage cut = image.copy(*pixels);
            if (!cut.isNull())
                image = cut;
        }
    }
    return image;
}

std::optional<QImage> previewImage(const ReceiptAttachment& attachment, bool applyCrop, int maxPixelSize)
{
    const std::shared_ptr<core::AttachmentBlob> blob = attachment.blob();
    if (!blob)
        return std::nullopt;
    const std::optional<QByteArray> data = blob->data();
    if (!data)
        return std::nullopt;
    return editedImage(*data, attachment.rotationQuarterTurns(), applyCrop ? crop(attachment) : std::nullopt,
                       maxPixelSize);
}

std::optional<QRectF> crop(const ReceiptAttachment& attachment)
{
    const auto x = attachment.cropX();
    const auto y = attachment.cropY();
    const auto width = attachment.cropWidth();
    const auto height = attachment.cropHeight();
    if (!x || !y || !width || !height)
        return std::nullopt;
    return QRectF(*x, *y, *width, *height);
}

foundation::Result<QString, core::FileSystemError> temporaryRootFolder()
{
    HeldRoots& roots = heldRoots();
    const std::lock_guard lock(roots.mutex);
    if (auto runtime = runtimeRootFolder(roots))
        return std::move(*runtime);
    return madeRootFolder(roots);
}

void removeTemporaryFiles()
{
    HeldRoots& roots = heldRoots();
    const std::lock_guard lock(roots.mutex);
    // This process hands out none of its files any more.
    roots.runtime.reset();
    roots.made.reset();
    roots.madePath.clear();
    roots.madeIn.clear();

    if (const Descriptor runtime = openRuntimeFolder(); runtime.isOpen()) {
        struct stat info {};
        if (const Descriptor root = openUnheldRoot(runtime.get(), QFile::encodeName(rootFolderName), info);
            root.isOpen())
            removeAttachmentFolders(root.get());
    }

    const Descriptor temporary(
        ::open(QFile::encodeName(QDir::tempPath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temporary.isOpen())
        return;
    for (const QByteArray& name : entriesOf(temporary.get())) {
        if (!isMadeRootName(name))
            continue;
        struct stat info {};
        const Descriptor root = openUnheldRoot(temporary.get(), name, info);
        if (!root.isOpen())
            continue;
        removeAttachmentFolders(root.get());
        // Only the folder just emptied, should the name have changed hands.
        struct stat now {};
        if (::fstatat(temporary.get(), name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            isSameFile(now, info))
            ::unlinkat(temporary.get(), name.constData(), AT_REMOVEDIR);
    }
}

foundation::Result<QString, TemporaryFileError> temporaryFile(const ReceiptAttachment& attachment,
                                                              const Receipt* receipt, FileNaming naming)
{
    const std::shared_ptr<core::AttachmentBlob> blob = attachment.blob();
    if (!blob)
        return TemporaryFileError(AddError::unreadable);
    const std::optional<QByteArray> data = blob->data();
    if (!data)
        return TemporaryFileError(AddError::unreadable);

    const QString extension = preferredExtension(detect(*data)).value_or(QStringLiteral("dat"));
    // The base name alone is within 255 bytes; with the extension the whole
    // is cut again, keeping the extension.
    const QString base = suggestedFileName(&attachment, receipt, naming);
    const QString fileName =
        safeFileName(base + u'.' + extension).value_or(QStringLiteral("Receipt.") + extension);

    auto root = temporaryRootFolder();
    if (!root)
        return TemporaryFileError(root.error());
    const Descriptor rootFd(
        ::open(QFile::encodeName(*root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!rootFd.isOpen())
        return TemporaryFileError(systemError("open folder", *root, errno));

    const QString folderName = foundation::uuid::toString(attachment.id());
    const QByteArray encodedFolder = QFile::encodeName(folderName);
    const QString folderPath = QDir(*root).filePath(folderName);
    removeTree(rootFd.get(), encodedFolder, 0);
    if (::mkdirat(rootFd.get(), encodedFolder.constData(), 0700) != 0)
        return TemporaryFileError(systemError("create folder", folderPath, errno));
    const Descriptor folder(
        ::openat(rootFd.get(), encodedFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen())
        return TemporaryFileError(systemError("open folder", folderPath, errno));

    const QString path = QDir(folderPath).filePath(fileName);
    const QByteArray partial = QByteArrayLiteral(".") +
                               QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".partial";
    Descriptor file(::openat(folder.get(), partial.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.isOpen())
        return TemporaryFileError(systemError("write", path, errno));
    if (!core::FileOperations::writeAll(file.get(), *data)) {
        const int code = errno;
        ::unlinkat(folder.get(), partial.constData(), 0);
        return TemporaryFileError(systemError("write", path, code));
    }
    if (file.close() != 0) {
        const int code = errno;
        ::unlinkat(folder.get(), partial.constData(), 0);
        return TemporaryFileError(systemError("write", path, code));
    }
    if (::renameat(folder.get(), partial.constData(), folder.get(),
                   QFile::encodeName(fileName).constData()) != 0) {
        const int code = errno;
        ::unlinkat(folder.get(), partial.constData(), 0);
        return TemporaryFileError(systemError("rename", path, code));
    }
    return path;
}

QString suggestedFileName(const ReceiptAttachment* attachment, const Receipt* receipt, FileNaming naming)
{
    if (!receipt)
        return QStringLiteral("Receipt");
    return exportFileName(attachment ? attachment->originalFilename() : std::nullopt, receipt->merchantName(),
                          receipt->effectiveDate(), receipt->total(), receipt->currencyCode(), naming);
}

QString exportFileName(const std::optional<QString>& originalFilename,
                       const std::optional<QString>& merchantName, Date date, const Decimal& total,
                       const QString& currencyCode, FileNaming naming)
{
    switch (naming) {
    case FileNaming::originalName:
        // Month first, as the reader of names does for the United States.
        if (originalFilename && OriginalNames::isDescriptive(*originalFilename)) {
            if (std::optional<QString> name = madeSafe(withoutPathExtension(*originalFilename)))
                return std::move(*name);
        }
        break;
    case FileNaming::merchant:
        if (merchantName) {
            if (std::optional<QString> name = madeSafe(*merchantName))
                return std::move(*name);
        }
        break;
    case FileNaming::dateMerchantTotal:
        break;
    }
    return dateMerchantTotalName(merchantName, date, total, currencyCode);
}

} // namespace qb::capture::AttachmentActions
