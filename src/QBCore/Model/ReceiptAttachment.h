#pragma once

#include "Platform/ObjectStore/PersistentModel.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class AttachmentBlob;
class Receipt;

// One file attached to a receipt (a photo, a scan, a PDF): its description,
// thumbnail and the way it is shown (quarter turns and crop). The file's bytes
// live in a blob of their own, so reading attachments never loads them.
// A receipt's files are ordered by ascending `sortOrder`, then `createdAt`.
// Deleting an attachment deletes its blob.
//
// The record checks none of its ranges (`rotationQuarterTurns` 0..3, a crop
// inside the unit square with all four parts present, `pageCount` >= 1):
// readers must treat stored values defensively.
//
// A persistent record: it keeps no copy of its values; every field is read and
// written through its record (see objectstore::PersistentModel), so observers
// learn of each change. Objects are shared and compared by identity. Use an
// object only on the thread of its context.
class ReceiptAttachment : public objectstore::PersistentModel {
public:
    // The stored fields in declaration order; each value is the field's index in
    // the entity. The order is the stored layout: never reorder or reuse.
    enum class Field : int {
        id,
        originalFilename,
        contentType,
        pageCount,
        sha256,
        sortOrder,
        rotationQuarterTurns,
        cropX,
        cropY,
        cropWidth,
        cropHeight,
        createdAt,
        thumbnail,
        blob,
        receipt,
    };

    // The entity's schema description: its fields with types, defaults and relationships.
    static const objectstore::EntityDescription& schemaMetadata();

    // A new attachment, not in any context: defaults first, then
    // `contentType` and `originalFilename`.
    static std::shared_ptr<ReceiptAttachment> make(const QString& contentType,
                                                   const std::optional<QString>& originalFilename);

    QUuid id() const;
    void setId(const QUuid& value);
    std::optional<QString> originalFilename() const;
    void setOriginalFilename(const std::optional<QString>& value);
    QString contentType() const;
    void setContentType(const QString& value);
    qint64 pageCount() const;
    void setPageCount(qint64 value);
    std::optional<QString> sha256() const;
    void setSha256(const std::optional<QString>& value);
    qint64 sortOrder() const;
    void setSortOrder(qint64 value);
    qint64 rotationQuarterTurns() const;
    void setRotationQuarterTurns(qint64 value);
    std::optional<double> cropX() const;
    void setCropX(const std::optional<double>& value);
    std::optional<double> cropY() const;
    void setCropY(const std::optional<double>& value);
    std::optional<double> cropWidth() const;
    void setCropWidth(const std::optional<double>& value);
    std::optional<double> cropHeight() const;
    void setCropHeight(const std::optional<double>& value);
    foundation::Date createdAt() const;
    void setCreatedAt(const foundation::Date& value);
    std::optional<QByteArray> thumbnail() const;
    void setThumbnail(const std::optional<QByteArray>& value);
    std::shared_ptr<AttachmentBlob> blob() const;
    void setBlob(const std::shared_ptr<AttachmentBlob>& value);
    std::shared_ptr<Receipt> receipt() const;
    void setReceipt(const std::shared_ptr<Receipt>& value);

private:
    ReceiptAttachment();                       // a new object: the base applies the defaults
    explicit ReceiptAttachment(ForRecord tag); // an object for an existing record, made by the store
};

} // namespace qb::core
