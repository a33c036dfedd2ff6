#pragma once

#include "QBExport/Records/ExportReceipt.h"

#include "QBCore/Storage/FileSystemError.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

// The attachments of receipts, byte for byte as the library holds them, as
// one file each in a folder or as the entries of one ZIP archive. entries()
// plans the names (readable, unique within the export ignoring case); a
// writer then fetches each file's bytes through a provider, one at a time,
// writes them, tells the progress and stops when cancelled.
//
// Names are made safe for any folder: no control characters, no characters
// that steer text direction, no "/", no leading dots, at most 255 bytes of
// UTF-8 with the extension kept.
//
// entries() and the names are pure; the writers run on the caller's thread
// (a worker: they read and write the disk) and call the provider, the
// progress and the cancellation test there, one call at a time.
namespace qb::exporting::OriginalFiles {

struct Entry {
    QUuid attachmentID;
    // With its extension.
    QString name;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// The archive would break the format's limits (one file or a name too
// large for it): the folder has none.
enum class ExportError { tooLargeForZip };
struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
};
using Failure = std::variant<ExportError, Cancelled, core::FileSystemError, objectstore::StoreError>;

// What a writer did: the files written, and those whose bytes the library
// does not hold (an attachment or its data missing), which it skipped.
struct Written {
    qsizetype files = 0;
    qsizetype missing = 0;
};
using Result = foundation::Result<Written, Failure>;

// A file's base name (no extension) for an attachment; none given means
// fileName().
using Namer = std::function<QString(const ExportReceipt&, const ExportReceipt::AttachmentInfo&)>;
// The bytes of an entry's attachment, none when the library does not hold
// them, or the store's error.
using DataProvider = std::function<objectstore::StoreResult<std::optional<QByteArray>>(const Entry&)>;
// Told the 1-based position of each entry written, in increasing order.
using Progress = std::function<void(qsizetype done)>;
// Asked before each entry; true stops the writer.
using IsCancelled = std::function<bool()>;

// One entry per attachment, receipts and attachments in their order, each
// named base + "." + the content type's extension, with "-2", "-3" ...
// before the extension where the name (ignoring case) is taken.
QList<Entry> entries(const QList<ExportReceipt>& receipts, const foundation::Calendar& calendar,
                     const Namer& naming = {});

// date_merchant_total: "2025-03-12_Corner Cafe_54.20", without the merchant
// part when it cleans to nothing.
QString fileName(const ExportReceipt& receipt, const foundation::Calendar& calendar);
// Letters, numbers, space, ".", "-" and "&" kept, anything else "-";
// spaces, dots and hyphens trimmed from both ends; then the first 60
// characters.
QString cleanMerchant(const QString& merchant);
// The amount with the currency's digits (at least) and at most 3 (or the
// currency's) after the point, no grouping: 12.5 -> "12.50".
QString plainTotal(const foundation::Decimal& amount, const QString& currencyCode);
// The usual extension of a content type the library stores (pictures, PDF,
// e-mail, plain text); none for any other.
std::optional<QString> knownExtension(const QString& contentType);
// knownExtension(), "dat" for a type it does not know.
QString preferredExtension(const QString& contentType);

// The entries as a ZIP archive at `destination` (stored, never deflated;
// ZIP64 where it passes 4 GB or 65,534 entries), written beside it and
// renamed into place only when whole: a failure or a cancellation leaves
// what was there untouched.
Result writeZip(const QList<Entry>& entries, const QString& destination, const DataProvider& provider,
                const Progress& progress = {}, const IsCancelled& cancelled = {});
// The entries as files in `folder` (made with its missing parents), each
// new file created without replacing or following anything; a name taken
// there becomes "stem (2).ext", "stem (3).ext" ... A cancellation removes
// the files this export wrote; after another failure the whole files stay
// and the one it cut short is removed. New files and folders take the
// person's umask.
Result writeFolder(const QList<Entry>& entries, const QString& folder, const DataProvider& provider,
                   const Progress& progress = {}, const IsCancelled& cancelled = {});

} // namespace qb::exporting::OriginalFiles
