#pragma once

#include "Platform/Foundation/Defaults/Defaults.h"

#include "QBCapture/Attachments/FileKind.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RawEnum.h"
#include "Platform/Foundation/Result.h"
#include "QBCore/Storage/FileSystemError.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringView>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QThreadPool;

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {
class Receipt;
class ReceiptAttachment;
} // namespace qb::core

// The one way files become attachments of a receipt, and what is done with
// attachments afterwards: their page order, removal, crop and turn, preview
// pictures, temporary copies on disk and the names files get when they leave
// the application.
//
// Operations that change model objects (attaching, renumbering, moving,
// removing, cropping) and those that read them (ordering, previews, names
// and temporary files of an attachment) run on the thread of the objects'
// context; none saves, the caller does. Attaching is split so that the heavy
// part, reading the file's bytes (hash, page count, thumbnail), can run on a
// worker thread: prepareData() or prepareDataInBackground() there, then
// attachPrepared() on the context's thread. The picture and name operations
// that take plain values (editedImage, exportFileName) touch no shared state
// and run on any thread.
//
// The order of a receipt's attachments: ascending `sortOrder`, then earlier
// `createdAt`. Removing and moving leave `sortOrder` exactly 0, 1, 2 ...;
// attaching gives the new one the largest number, so older gaps stay until
// the next renumbering. A crop is all four crop fields or none, in unit
// coordinates of the turned picture (origin top left, y downwards), each
// side above 0.02; PDF attachments never have one.
namespace qb::capture::AttachmentActions {

// Why a file did not become an attachment or a temporary file.
enum class AddError {
    // The attachment has no blob, or its blob has no bytes.
    unreadable,
    // The bytes are of no kind the library keeps (FileKind::unknown).
    unsupported,
};

// How a file that leaves the application is named. The raw values are
// stored in the settings: never change one.
enum class FileNaming {
    // The date, the merchant and the total.
    dateMerchantTotal,
    // The attachment's original file name without extension when it holds a
    // descriptive word; otherwise as dateMerchantTotal.
    originalName,
    // The receipt's merchant name; otherwise as dateMerchantTotal.
    merchant,
};

constexpr auto rawCases(FileNaming)
{
    using foundation::RawCase;
    return std::array{RawCase{FileNaming::dateMerchantTotal, u"dateMerchantTotal"},
                      RawCase{FileNaming::originalName, u"originalName"},
                      RawCase{FileNaming::merchant, u"merchant"}};
}

// The key of the naming choice in the application's settings.
inline constexpr QStringView fileNamingKey = u"outgoingFileNaming";

// The naming choice stored under fileNamingKey, read anew at every call;
// missing, unknown or non-text values read as dateMerchantTotal.
FileNaming currentFileNaming(const foundation::Defaults& defaults = foundation::Defaults::standard());

// What attaching learns from a file's bytes, before any model object exists.
// A plain value, copyable on purpose; it may cross threads.
struct PreparedFile {
    QByteArray bytes;
    QString originalFilename;
    FileKind kind = FileKind::unknown;
    // The kind's uniform type identifier ("public.jpeg", "com.adobe.pdf").
    QString contentType;
    // SHA-256 as 64 lower-case hexadecimal digits.
    QString sha256;
    // At least 1.
    qint64 pageCount = 1;
    // JPEG of the first page or the image at Thumbnailer::maximumPixelSize;
    // none when the file cannot be drawn.
    std::optional<QByteArray> thumbnail;
};

using PrepareResult = foundation::Result<PreparedFile, AddError>;

// Reads `bytes`: kind (by content alone), content type, hash, page count and
// thumbnail. Fails with unsupported for bytes of unknown kind. Bytes of a
// known kind that cannot be decoded are prepared all the same, with a page
// count of 1 and no thumbnail. Decodes the file: slow for photos and large
// PDFs. Any thread.
PrepareResult prepareData(QByteArray bytes, QString originalFilename);

// The threads files are prepared on: a pool of their own, at most a core
// each and at most eight. Preparing a picture or PDF can wait seconds on a
// reader process; on Qt's global pool such waits would hold up the GUI
// thread, whose picture scaling and conversions run there in parts. Never
// destroyed, so that a preparation still running at exit meets no
// destroyed pool.
QThreadPool& preparingThreads();
// Runs `work` on preparingThreads(), below the window's priority: a drop of
// many files keeps every one of these threads decoding, hashing and writing
// while the window shows them coming.
void startPreparing(std::function<void()> work);

// prepareData() on a worker thread of preparingThreads(). The future always
// finishes with a result; continue with attachPrepared() on the receipt's
// context thread (QFuture::then with an object of that thread).
QFuture<PrepareResult> prepareDataInBackground(QByteArray bytes, QString originalFilename);

// Makes the attachment of a prepared file on `receipt`: a new attachment with
// the file's content type, original name, hash, page count and thumbnail, a
// blob holding the bytes, `sortOrder` one more than the largest of the
// receipt's attachments (0 for the first), appended to the receipt's
// attachments, which brings it into the receipt's context (no insert is
// needed). A receipt without a content hash takes the file's. Never fails.
std::shared_ptr<core::ReceiptAttachment> attachPrepared(PreparedFile file, core::Receipt& receipt);

// prepareData() and attachPrepared() on the caller's thread, which must be
// the receipt's context's. Fails with unsupported, creating and changing
// nothing, for bytes of unknown kind.
foundation::Result<std::shared_ptr<core::ReceiptAttachment>, AddError>
attachData(QByteArray bytes, const QString& originalFilename, core::Receipt& receipt);

// The receipt's attachments in page order: ascending `sortOrder`, then
// earlier `createdAt`, otherwise as stored (a stable sort).
QList<std::shared_ptr<core::ReceiptAttachment>> orderedAttachments(const core::Receipt& receipt);

// Numbers the ordered attachments 0, 1, 2 ... (writing only numbers that
// change).
void renumberAttachments(core::Receipt& receipt);

// Moves the attachments at `positions` of the ordered list so that they
// stand, in their order, before the attachment that stood at `target` (at
// the end for a target equal to the count), then renumbers. Positions and
// target refer to the list before the move, as a list view reports a drag.
// Requires: positions below the count and target at most the count
// (asserted; in release builds positions outside are ignored and a target
// beyond the end means the end).
void moveAttachments(core::Receipt& receipt, const QSet<qsizetype>& positions, qsizetype target);

// Takes `attachment` off `receipt`, deletes it (its blob goes with it) from
// `context` and renumbers the receipt's other attachments. Requires:
// `attachment` belongs to `receipt` and both to `context`.
void removeAttachment(const std::shared_ptr<core::ReceiptAttachment>& attachment, core::Receipt& receipt,
                      objectstore::ModelContext& context);

// Sets the crop of an image attachment to `rect` clamped to the unit square,
// or clears it when no rectangle is given or the clamped one is not wider
// and higher than 0.02 (a rectangle with a side that is not a number counts
// as none). PDF attachments are left alone.
void setCrop(core::ReceiptAttachment& attachment, const std::optional<QRectF>& rect);
// The attachment's crop as stored: its four crop fields as a rectangle, or
// none unless all four are set.
std::optional<QRectF> crop(const core::ReceiptAttachment& attachment);

// A picture of image bytes as shown: image 0 turned upright by its
// orientation tag and scaled down (never up) to `maxPixelSize` on its longer
// side (0 or less: full size), then turned `quarterTurns` clockwise (any
// integer, taken modulo 4), then cut to `crop` (unit coordinates of the
// turned picture, rounded outwards to whole pixels; a crop outside the
// picture or not a number leaves it uncut). None for PDF, unknown and
// undecodable bytes. Never fails otherwise. Any thread.
std::optional<QImage> editedImage(const QByteArray& bytes, qint64 quarterTurns,
                                  const std::optional<QRectF>& crop, int maxPixelSize);

// The turning and cutting of editedImage() applied to a picture already
// drawn upright: `quarterTurns` clockwise (modulo 4), then `crop`. Any
// thread.
QImage turnedAndCut(QImage image, qint64 quarterTurns, const std::optional<QRectF>& crop);

// editedImage() of the attachment's bytes with its turns and, when
// `applyCrop` and all four crop fields are present, its crop. None for an
// attachment without bytes.
std::optional<QImage> previewImage(const core::ReceiptAttachment& attachment, bool applyCrop,
                                   int maxPixelSize);

// Why temporaryFile() gave no file: AddError::unreadable when the
// attachment has no bytes, or the file system's refusal.
using TemporaryFileError = std::variant<AddError, core::FileSystemError>;

// Writes the attachment's bytes to a file of their own and returns its path:
// named suggestedFileName() plus the extension of the bytes' kind ("dat"
// for unknown bytes), in a folder named by the attachment's id (upper-case
// UUID text) inside the user's private temporary folder (see
// temporaryRootFolder()). The attachment's folder is emptied and made anew
// each time, so asking again replaces the earlier file. The folder is 0700
// and the file 0600; the file is written under another name and renamed
// into place. Symbolic links in the way are removed, never followed.
foundation::Result<QString, TemporaryFileError>
temporaryFile(const core::ReceiptAttachment& attachment, const core::Receipt* receipt, FileNaming naming);

// The private folder that holds temporary files of attachments, made when
// missing: "QuillbinAttachments" in $XDG_RUNTIME_DIR when that names a
// folder of the user's own that no one else may enter, otherwise a folder
// made once per process with mkdtemp in the system's temporary folder
// ("QuillbinAttachments-" and six random characters). Always 0700 and
// owned by the user. The process holds a shared lock on it (flock) from
// then on, until removeTemporaryFiles(), so that no clean-up elsewhere
// takes its files for leftovers. Fails with the file system's error. Any
// thread.
foundation::Result<QString, core::FileSystemError> temporaryRootFolder();

// Removes the temporary files of attachments that no running process hands
// out any more: first this process gives up its own, then every folder of
// an attachment in the root folders no other process holds (the runtime
// folder's "QuillbinAttachments", which stays, and the folders made with
// mkdtemp, which go too). Only folders of the user's own under the names
// given here, and the regular files of the user's own in them, are
// removed; nothing else, and no link is followed. The application calls it
// when it starts, before anything asks for a temporary file, and when it
// quits; a later temporaryFile() makes and holds its folder anew. Never
// fails. Any thread.
void removeTemporaryFiles();

// A file name without extension for the attachment of `receipt`: "Receipt"
// without a receipt; otherwise as exportFileName() with the attachment's
// original file name and the receipt's merchant, effective date and total.
QString suggestedFileName(const core::ReceiptAttachment* attachment, const core::Receipt* receipt,
                          FileNaming naming);

// A file name without extension from the given values:
// - originalName: `originalFilename` without its extension, when file-name
//   reading finds a descriptive word in it;
// - merchant: `merchantName`;
// - otherwise, and when those give an empty name: the date (year-month-day
//   in the current time zone), the merchant when not empty and the total
//   with its currency's digits (Money::plainText: "2024-03-05 Corner Cafe
//   12.50").
// Every name is made safe: "/", ":", "\", "?", "%", "*", "|", '"', "<" and
// ">" become "-", control characters are dropped, white space is trimmed
// from both ends, and a name beyond 255 bytes of UTF-8 is cut. Never empty,
// never "." or "..". Callers that add an extension pass the whole name
// through safeFileName() again to keep it within 255 bytes. Any thread.
QString exportFileName(const std::optional<QString>& originalFilename,
                       const std::optional<QString>& merchantName, foundation::Date date,
                       const foundation::Decimal& total, const QString& currencyCode, FileNaming naming);

} // namespace qb::capture::AttachmentActions
