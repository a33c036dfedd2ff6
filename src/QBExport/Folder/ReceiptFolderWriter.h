#pragma once

#include "FolderRoot.h"
#include "ReceiptFolderManifest.h"
#include "ReceiptFolderPlan.h"

#include "Platform/Foundation/Result.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QString>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace qb::core {
class Receipt;
} // namespace qb::core

namespace qb::exporting {

// One run of the folder of copies: reads every receipt through a context of
// its own, plans against the manifest what has to happen in the folder,
// writes, moves, adopts and removes copies, places "Receipts.csv" and saves
// the manifest (after every fiftieth action too, so a cut-off run loses
// little). The folder is never listed; only the paths the plan, the manifest
// and the index name are looked at, beside the folder's own descriptor, with
// no link followed.
//
// Made for one run on the thread that runs it (a worker: it reads and
// writes the disk), and used there alone. The container must outlive it.
class ReceiptFolderWriter {
public:
    struct Outcome {
        // Copies recorded in the manifest at the end (not the index).
        qint64 files = 0;
        qint64 written = 0;
        qint64 moved = 0;
        qint64 removed = 0;
        // Files that could not be written, moved or removed, and one when the
        // index could not be placed.
        qint64 failed = 0;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    enum class Failure {
        // The folder cannot be opened.
        unreachable,
        // The library's receipts cannot be read.
        fetch,
        // The manifest cannot be saved at the end.
        save,
    };

    explicit ReceiptFolderWriter(objectstore::ModelContainer& container);
    ReceiptFolderWriter(const ReceiptFolderWriter&) = delete;
    ReceiptFolderWriter& operator=(const ReceiptFolderWriter&) = delete;

    // Brings the folder at `folder` in line with the library, keeping its
    // records in the manifest file at `manifestPath`. A failed file counts
    // in `failed`; the run fails only as Failure says.
    foundation::Result<Outcome, Failure> sync(const QString& folder, const QString& manifestPath);

    // The regular file at the relative path, or nothing.
    static std::optional<ReceiptFolder::FileState> fileState(const QString& relative,
                                                             const ReceiptFolder::FolderRoot& root);

    // Places the index of `receipts` (those not in Recently Deleted) in the
    // folder and records it in `manifest`: rewritten only while it is the
    // file the writer left; a file the person changed stays and the index
    // goes to "Receipts (2).csv" and on. False when that failed.
    bool writeIndex(const QList<std::shared_ptr<core::Receipt>>& receipts, ReceiptFolder::Manifest& manifest,
                    const ReceiptFolder::FolderRoot& root);

    // Told the number of the action after which the manifest was saved
    // during the run (49, 99, ...), on the run's thread.
    void setSavedDuringRun(std::function<void(qsizetype action)> told) { savedDuringRun_ = std::move(told); }

    // The standardized form of a folder path, as the manifest records it.
    static QString standardized(const QString& folder);

private:
    // One run's plan, actions and saves during the run.
    struct Run;
    // The receipts, Recently Deleted included, each kind of object they
    // lead to read whole and kept in `held` for the run; none when a read
    // failed.
    std::optional<QList<std::shared_ptr<core::Receipt>>>
    readReceipts(std::vector<std::shared_ptr<objectstore::PersistentModel>>& held);

    struct IndexRows;
    // The receipts of the index in its order, their rows not made yet.
    static IndexRows startIndex(const QList<std::shared_ptr<core::Receipt>>& receipts);
    // Makes the rows of up to `count` more receipts; false once all are made
    // or the card names could not be read.
    bool makeIndexRows(IndexRows& rows, qsizetype count);
    // writeIndex() with the rows, made to the end first.
    bool placeIndex(IndexRows& rows, ReceiptFolder::Manifest& manifest,
                    const ReceiptFolder::FolderRoot& root);

    objectstore::ModelContext context_;
    std::function<void(qsizetype)> savedDuringRun_;
};

} // namespace qb::exporting
