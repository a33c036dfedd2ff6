#pragma once

#include "QBCapture/Attachments/AttachmentActions.h"

#include <QList>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

namespace qb::objectstore {
class ModelContainer;
}

namespace qb::core {
class Receipt;
}

namespace qb::ui {

namespace ReceiptDragFile {
// The attachment a dragged file stands for could no longer be found in the
// library when the receiving application asked for the file.
struct FileGone {};
} // namespace ReceiptDragFile

// What receipts dragged out of a window offer: their receipts text
// (receiptDragText) as UTF-8 plain text, visible to every application, and,
// when the dragged receipt has an attachment of a known content type, the
// file of its first attachment in page order as a file URL.
//
// The file is written on a worker thread as soon as the drag starts, so
// that a receiver asking for it ("text/uri-list") waits for nothing, or only
// for the rest of that write (when the worker has not begun yet, the ask
// writes it itself, as before): the attachment is fetched by id in a context
// of its own on the library's container, so it is the saved state that
// leaves, and its bytes go into the private temporary folder of attachments
// (AttachmentActions::temporaryFile: a 0600 file in a 0700 folder, named by
// the naming choice read when the drag began). An attachment gone by the
// time of the ask gives ReceiptDragFile::FileGone and no file (one written
// for it meanwhile is removed). The first file given is handed out again to
// later asks.
//
// Holds the library's container weakly (the worker holds it while it
// writes): a drag that outlives its library offers no file. GUI thread
// only; owned by the drag (QDrag takes it).
class ReceiptDragMimeData : public QMimeData {
    Q_OBJECT

public:
    using FileError = std::variant<ReceiptDragFile::FileGone, capture::AttachmentActions::TemporaryFileError>;

    inline static const QString utf8TextType = QStringLiteral("text/plain;charset=utf-8");
    inline static const QString textType = QStringLiteral("text/plain");
    inline static const QString uriListType = QStringLiteral("text/uri-list");

    // The drag of `ids` started on `receipt`: the text of the ids and the
    // first attachment of `receipt`, if any, from `container`, its file named
    // by `naming` (by default the outgoing file naming choice as it stands
    // when the drag starts). Requires: `receipt` belongs to a context of
    // `container`, on this thread.
    static std::unique_ptr<ReceiptDragMimeData>
    make(const QList<QUuid>& ids, const core::Receipt& receipt,
         const std::shared_ptr<objectstore::ModelContainer>& container,
         capture::AttachmentActions::FileNaming naming = capture::AttachmentActions::currentFileNaming());

    ~ReceiptDragMimeData() override;

    // The attachment whose file is offered; none for a text-only drag.
    const std::optional<QUuid>& attachmentID() const { return attachmentID_; }
    // Why the last ask for the file gave none; none after a file was given.
    const std::optional<FileError>& fileError() const { return fileError_; }

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    // The file of the drag, shared with the worker that writes it.
    struct PreparedFile;

    ReceiptDragMimeData() = default;
    std::optional<QUrl> fileURL() const;

    std::weak_ptr<objectstore::ModelContainer> container_;
    std::shared_ptr<PreparedFile> prepared_;
    std::optional<QUuid> attachmentID_;
    capture::AttachmentActions::FileNaming naming_ =
        capture::AttachmentActions::FileNaming::dateMerchantTotal;
    mutable std::optional<QUrl> written_;
    mutable std::optional<FileError> fileError_;
};

} // namespace qb::ui
