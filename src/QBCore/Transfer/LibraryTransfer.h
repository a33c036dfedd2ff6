#pragma once

#include "QBCore/Transfer/TransferLookup.h"

#include "Platform/Foundation/Date.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::core {

class Book;
class Receipt;

// Copying receipts of one open library into another: each copy is a new
// receipt of the target with the source's values, its own copy of every
// file's bytes, new custom values, and links to the target's own vocabulary,
// matched by name or made (TransferLookup.h). The source is only read.
//
// Runs on the thread that owns both contexts. Nothing is saved, deleted or
// queued for reading: the caller saves the target (and, for a move, puts the
// sources into Recently Deleted).
namespace LibraryTransfer {

// The folders of kept originals (the files of marked-up attachments as they
// came in, named by the attachment's `id`) of the source and target library.
struct OriginalsFolders {
    QString source;
    QString target;
};

// Copies `receipts`, in order, into the library of `context` and reports
// what was made. Receipts in Recently Deleted are skipped. With `book` (a
// book of the target) every copy goes into it; otherwise each source book is
// matched or made. A `legacyID` is carried over only while no receipt of the
// target (Recently Deleted included) nor an earlier copy holds it. A refund
// keeps its link only when the refunded receipt is copied by the same call.
// A receipt still waiting to be read, or being read, arrives as pending
// reading: no reader of the target is working on it. With `originals`, each
// attachment's kept original is copied on disk at once (failures are passed
// over). Only the fetches of the target's vocabulary and legacy identifiers
// fail; they come before anything is made. `copied`, when given, is told
// after each copy how many are made.
objectstore::StoreResult<Report> copyReceipts(const QList<std::shared_ptr<Receipt>>& receipts,
                                              objectstore::ModelContext& context,
                                              const std::shared_ptr<Book>& book,
                                              const std::optional<OriginalsFolders>& originals,
                                              foundation::Date now,
                                              const std::function<void(qsizetype copied)>& copied = {});

} // namespace LibraryTransfer

} // namespace qb::core
