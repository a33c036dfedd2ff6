#pragma once

#include "Platform/ObjectStore/ModelFields.h"
#include "Platform/ObjectStore/Predicate.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {

class AttachmentBlob;
class Receipt;

// The stored fields in declaration order, which is the stored layout: never
// reorder or reuse an entry (see objectstore/ModelFields.h).
// clang-format off
#define QB_RECEIPT_ATTACHMENT_FIELDS(attribute, toOne, toMany)                                               \
    attribute(id, setId, QUuid, newUUID)                                                                     \
    attribute(originalFilename, setOriginalFilename, std::optional<QString>, absent)                         \
    attribute(contentType, setContentType, QString, QStringLiteral("public.jpeg"))                           \
    attribute(pageCount, setPageCount, qint64, qint64{1})                                                    \
    attribute(sha256, setSha256, std::optional<QString>, absent)                                             \
    attribute(sortOrder, setSortOrder, qint64, qint64{0})                                                    \
    attribute(rotationQuarterTurns, setRotationQuarterTurns, qint64, qint64{0})                              \
    attribute(cropX, setCropX, std::optional<double>, absent)                                                \
    attribute(cropY, setCropY, std::optional<double>, absent)                                                \
    attribute(cropWidth, setCropWidth, std::optional<double>, absent)                                        \
    attribute(cropHeight, setCropHeight, std::optional<double>, absent)                                      \
    attribute(createdAt, setCreatedAt, foundation::Date, now)                                                \
    attribute(thumbnail, setThumbnail, std::optional<QByteArray>, absent, external)                          \
    toOne(blob, setBlob, AttachmentBlob, attachment, cascade)                                                \
    toOne(receipt, setReceipt, Receipt, attachments, inverseSide)
// clang-format on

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
    QB_MODEL_FIELDS(ReceiptAttachment, QB_RECEIPT_ATTACHMENT_FIELDS)

    // A new attachment, not in any context: defaults first, then
    // `contentType` and `originalFilename`.
    static std::shared_ptr<ReceiptAttachment> make(const QString& contentType,
                                                   const std::optional<QString>& originalFilename);

    // The store predicate true exactly for the object whose `id` equals `id`
    // (see Queries/IdentifiedByUUID.h).
    static objectstore::Predicate idPredicate(const QUuid& id);
};

} // namespace qb::core
