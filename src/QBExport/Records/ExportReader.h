#pragma once

#include "ExportSet.h"

#include "QBExport/Report/ReportPicture.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/Predicate.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

namespace qb::core {
class Receipt;
class ReceiptAttachment;
} // namespace qb::core

namespace qb::exporting {

class AttachmentRendering;

// The reader of one export run: a context of its own on the library's
// container, so that reading the receipts and drawing their pictures never
// waits on the GUI thread's context. It turns a query (a filter, receipt ids
// or a predicate) into an ExportSet, and hands out single attachments: their
// bytes, a picture for the report and the proportions the report lays
// pictures out by. Everything it returns is a plain value, except
// attachment(), whose object belongs to the reader's context.
//
// Every read fails with the store's error, unchanged, when a fetch fails;
// nothing is retried. A missing attachment, blob or bytes, or a picture
// that cannot be drawn, is no error: the answer is none. The reader never
// saves.
//
// Not thread-safe: made on the thread that uses it (its context belongs to
// that thread) and used there alone. The container must outlive it; the
// rendering, when given, must too. Each export run makes its own.
class ExportReader {
public:
    // Without `rendering` no attachment has a picture or proportions.
    explicit ExportReader(objectstore::ModelContainer& container,
                          const AttachmentRendering* rendering = nullptr);
    ExportReader(const ExportReader&) = delete;
    ExportReader& operator=(const ExportReader&) = delete;

    // The receipts the filter matches; only confirmed ones unless
    // `includesNeedsReview`. Dates in the current calendar.
    objectstore::StoreResult<ExportSet> readFilter(const core::ReceiptFilter& filter,
                                                   bool includesNeedsReview);
    // Every receipt with one of the ids, whatever its review state or scope;
    // any number of ids (they are fetched a few hundred at a time).
    objectstore::StoreResult<ExportSet> readIDs(const QSet<QUuid>& ids);
    // The receipts the predicate selects, ordered by effective date, then by
    // when they were added (a stable sort in memory: the effective date is
    // not stored).
    objectstore::StoreResult<ExportSet> readPredicate(const objectstore::Predicate& predicate);

    // The attachment as the report draws it: a PDF's bytes as they are, or
    // its picture at most `maxPixelSize` on its longer side, re-encoded as
    // JPEG at quality 0.8.
    objectstore::StoreResult<std::optional<ReportPicture>> reportPicture(const QUuid& attachment,
                                                                         int maxPixelSize);
    // Width over height of each page of a PDF (an empty list for one that
    // does not open), or of the picture of an image attachment.
    objectstore::StoreResult<std::optional<QList<double>>> pictureAspects(const QUuid& attachment);
    // The attachment with the id, of this reader's context; null when none.
    objectstore::StoreResult<std::shared_ptr<core::ReceiptAttachment>> attachment(const QUuid& id);
    // The attachment's bytes; none when there is no such attachment, blob or
    // data.
    objectstore::StoreResult<std::optional<QByteArray>> attachmentData(const QUuid& id);

    objectstore::ModelContext& context() { return context_; }

private:
    // The receipts with their category, book and tags.
    objectstore::StoreResult<QList<std::shared_ptr<core::Receipt>>>
    fetchReceipts(const objectstore::Predicate& predicate);
    // The set of the receipts fetched, in the order readPredicate gives.
    objectstore::StoreResult<ExportSet> setOf(QList<std::shared_ptr<core::Receipt>> receipts);

    objectstore::ModelContext context_;
    const AttachmentRendering* rendering_;
};

} // namespace qb::exporting
