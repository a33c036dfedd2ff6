#include "ReceiptFolderWriter.h"

#include "ReceiptFolderIndex.h"
#include "ReceiptFolderManifestSaver.h"
#include "ReceiptFolderNaming.h"

#include "QBExport/Records/ExportReceipt.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Transfer/PaymentCards.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

namespace qb::exporting {

namespace {

using ReceiptFolder::Action;
using ReceiptFolder::FileState;
using ReceiptFolder::FolderRoot;
using ReceiptFolder::Manifest;

// Threads that copy a run's files at once.
constexpr std::size_t copyThreads = 4;
// Writes whose files are looked up (and open) ahead of their turn, at most.
constexpr std::size_t filesAhead = 128;

// An index or copy larger than this is not read back for comparison.
constexpr qint64 maxIndexBytes = 1024LL * 1024 * 1024;

std::optional<Manifest::Entry> entryAt(const QString& path, const FolderRoot& root,
                                       std::optional<QString> sha256 = std::nullopt)
{
    const std::optional<FolderRoot::Stat> stat = root.stat(path);
    if (!stat || !stat->regular)
        return std::nullopt;
    return Manifest::Entry{path, stat->size, stat->modified, std::move(sha256)};
}

// Every object of `Model` fetched and kept in `held`; false when the fetch
// failed.
template <typename Model>
bool holdAll(objectstore::ModelContext& context,
             std::vector<std::shared_ptr<objectstore::PersistentModel>>& held)
{
    auto fetched = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>());
    if (!fetched.ok())
        return false;
    held.insert(held.end(), fetched->cbegin(), fetched->cend());
    return true;
}

// A few threads that run numbered jobs, each once, in the order they are
// started; the run waits for a job's end by its number. Without a thread to
// be had, a job runs as it is started. Jobs started and not yet run when it
// goes are run first.
class CopyThreads {
public:
    CopyThreads(std::size_t threads, std::size_t jobs, std::function<void(std::size_t)> job)
        : job_(std::move(job))
        , finished_(jobs, false)
    {
        try {
            for (std::size_t i = 0; i < threads; ++i)
                threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads copy at once.
        }
    }
    CopyThreads(const CopyThreads&) = delete;
    CopyThreads& operator=(const CopyThreads&) = delete;
    ~CopyThreads()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    void start(std::size_t n)
    {
        if (threads_.empty()) {
            job_(n);
            finished_[n] = true;
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            waiting_.push_back(n);
        }
        wake_.notify_one();
    }
    bool finished(std::size_t n)
    {
        const std::lock_guard lock(mutex_);
        return finished_[n];
    }
    void wait(std::size_t n)
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return bool(finished_[n]); });
    }

private:
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty())
                return;
            const std::size_t n = waiting_.front();
            waiting_.pop_front();
            lock.unlock();
            job_(n);
            lock.lock();
            finished_[n] = true;
            ended_.notify_all();
        }
    }

    const std::function<void(std::size_t)> job_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::size_t> waiting_; // guarded by mutex_
    std::vector<bool> finished_;      // guarded by mutex_
    bool stopping_ = false;           // guarded by mutex_
    std::vector<std::thread> threads_;
};

QString numberedIndexName(int n)
{
    const QString name = ReceiptFolder::indexFileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return name.left(dot) + QStringLiteral(" (%1).").arg(n) + name.mid(dot + 1);
}

} // namespace

struct ReceiptFolderWriter::IndexRows {
    // The receipts not in Recently Deleted, in the index's order.
    QList<std::shared_ptr<core::Receipt>> live;
    // Of live[0 .. made): its record and its attachments in their order.
    QList<ExportReceipt> records;
    QList<QList<QUuid>> attachments;
    qsizetype made = 0;
    std::optional<QHash<QString, QString>> cardNames;
    bool failed = false;
    foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
};

ReceiptFolderWriter::ReceiptFolderWriter(objectstore::ModelContainer& container)
    : context_(container)
{
    context_.setAutosaveEnabled(false);
}

QString ReceiptFolderWriter::standardized(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

std::optional<FileState> ReceiptFolderWriter::fileState(const QString& relative, const FolderRoot& root)
{
    const std::optional<FolderRoot::Stat> stat = root.stat(relative);
    if (!stat || !stat->regular)
        return std::nullopt;
    return FileState{stat->size, stat->modified, [&root, relative] { return root.sha256(relative); }};
}

// One sync, from the plan on: what the plan's actions and the saves during
// the run share.
struct ReceiptFolderWriter::Run {
    Run(ReceiptFolderWriter& writer, const FolderRoot& root, const QString& manifestPath, Manifest& manifest)
        : writer(writer)
        , root(root)
        , manifestPath(manifestPath)
        , manifest(manifest)
        , saver(manifestPath)
    {}

    // The copies the receipts ask for, each attachment's first path, and
    // their attachments by identifier.
    void collectWanted(const QList<std::shared_ptr<core::Receipt>>& receipts,
                       const foundation::Calendar& calendar)
    {
        const QList<ReceiptFolder::CopyPath> paths = ReceiptFolder::copyPaths(receipts, calendar);
        wanted.reserve(paths.size());
        attachments.reserve(paths.size());
        for (const auto& [attachment, relative] : paths) {
            wanted.append(
                ReceiptFolder::Wanted{attachment->id(), relative, std::nullopt, attachment->sha256()});
            attachments.insert(attachment->id(), attachment); // the first stays
        }
    }

    // What is at each path asked about, looked at once: until the plan is
    // made nothing changes on disk but the removals of dropEditedCopies(),
    // which drop their path from it.
    const std::optional<FolderRoot::Stat>& statOf(const QString& relative)
    {
        auto it = seen.find(relative);
        if (it == seen.end())
            it = seen.insert(relative, root.stat(relative));
        return *it;
    }
    std::optional<FileState> state(const QString& relative)
    {
        const std::optional<FolderRoot::Stat>& stat = statOf(relative);
        if (!stat || !stat->regular)
            return std::nullopt;
        const FolderRoot& at = root;
        return FileState{stat->size, stat->modified, [&at, relative] { return at.sha256(relative); }};
    }

    // A copy whose date alone moved (a drive that keeps local times, after
    // the time zone changed) is still ours when its bytes are: record the
    // new date rather than copy it all again.
    void keepMovedDates()
    {
        for (auto it = manifest.files.begin(); it != manifest.files.end(); ++it) {
            if (!it->sha256)
                continue;
            const std::optional<FileState> now = state(it->path);
            if (now && now->size == it->size && !ReceiptFolder::isUnchanged(*it, now) &&
                now->sha256() == *it->sha256)
                it->modified = now->modified;
        }
    }

    // Edited attachments: an unchanged copy goes, to be written again from
    // the new bytes; a copy the person changed stays.
    void dropEditedCopies()
    {
        for (const QUuid& id : std::as_const(manifest.edited)) {
            const auto entry = manifest.files.constFind(id);
            if (entry == manifest.files.cend())
                continue;
            if (ReceiptFolder::isUnchanged(*entry, state(entry->path)) && root.remove(entry->path) == 0) {
                seen.remove(entry->path);
                manifest.files.remove(id);
            }
        }
        manifest.edited.clear();
    }

    // Assumes: the wanted copies collected and the manifest mended.
    std::vector<Action> plan()
    {
        std::vector<Action> actions = ReceiptFolder::plan(
            wanted, manifest, [this](const QString& relative) { return state(relative); },
            [this](const QString& relative) { return statOf(relative).has_value(); });
        seen.clear();
        return actions;
    }

    // Runs the actions in order, the index's rows made while copies are
    // written.
    void runActions(const std::vector<Action>& actions, IndexRows& index);

    // The writes are copied by a few threads of their own, as copying many
    // files is bound by the kernel's work per file; this thread meanwhile
    // looks up the files of the writes ahead (the context is its alone) and
    // takes the results in the plan's order, with the other actions between.
    // Every write goes to a path free and taken for it alone, and no other
    // action touches such a path, so the folder ends as it would one write
    // after the other.
    struct Copy {
        std::optional<objectstore::StoredFile> file;
        std::optional<QByteArray> bytes;
        // The bytes could be had, what writing them gave, and what was at
        // the path right after.
        bool found = false;
        int error = 0;
        std::optional<FolderRoot::Stat> written;
    };
    // On a copying thread: writes the copy of action `n`.
    void copy(const Action& action, Copy& copy) const
    {
        copy.error = root.makeParents(action.to);
        if (copy.error == 0)
            copy.error = copy.file ? root.writeNewFrom(action.to, copy.file->descriptor(), copy.file->size())
                                   : root.writeNew(action.to, *copy.bytes);
        if (copy.error == 0)
            copy.written = root.stat(action.to);
        copy.file.reset();
        copy.bytes.reset();
    }
    // The attachment's bytes for a write; false when there are none.
    bool lookUp(const Action& action, Copy& copy)
    {
        const auto attachment = attachments.value(action.attachmentID);
        const auto blob = attachment ? attachment->blob() : nullptr;
        // Straight from the store's own file where it has one, so the bytes
        // never pass through (or stay in) this process.
        copy.file =
            blob ? writer.context_.storedFile(*blob, core::AttachmentBlob::Field::data) : std::nullopt;
        copy.bytes = blob && !copy.file ? blob->data() : std::nullopt;
        copy.found = copy.file || copy.bytes;
        return copy.found;
    }
    // Assumes: the copy's write ended.
    void recordWrite(const Action& action, const Copy& copy)
    {
        if (copy.error != 0) {
            ++outcome.failed;
            return;
        }
        ++outcome.written;
        if (copy.written && copy.written->regular) {
            manifest.files.insert(action.attachmentID,
                                  Manifest::Entry{action.to, copy.written->size, copy.written->modified,
                                                  attachments.value(action.attachmentID)->sha256()});
            touched.insert(action.attachmentID);
        }
    }
    // A move, an adoption, a removal or a forgetting.
    void runOther(const Action& action)
    {
        switch (action.kind) {
        case Action::Kind::write:
            break;
        case Action::Kind::move:
            if (root.makeParents(action.to) != 0 || root.move(action.from, action.to) != 0) {
                ++outcome.failed;
                break;
            }
            ++outcome.moved;
            record(action.attachmentID, action.to, manifest.files.value(action.attachmentID).sha256);
            break;
        case Action::Kind::adopt: {
            const auto attachment = attachments.value(action.attachmentID);
            record(action.attachmentID, action.to, attachment ? attachment->sha256() : std::nullopt);
            break;
        }
        case Action::Kind::remove:
            if (root.remove(action.to) != 0) {
                ++outcome.failed;
                break;
            }
            manifest.files.remove(action.attachmentID);
            manifest.purged.remove(action.attachmentID);
            touched.insert(action.attachmentID);
            ++outcome.removed;
            break;
        case Action::Kind::forget:
            manifest.files.remove(action.attachmentID);
            touched.insert(action.attachmentID);
            break;
        }
    }
    void record(const QUuid& id, const QString& at, std::optional<QString> sha256)
    {
        if (std::optional<Manifest::Entry> entry = entryAt(at, root, std::move(sha256))) {
            manifest.files.insert(id, *entry);
            touched.insert(id);
        }
    }

    // Saved every fifty actions: only what changed is encoded again, and the
    // file is written beside the next actions, one save at a time. The bytes
    // are taken at the save's turn; the end waits for the last of them.
    void saveAfter(std::size_t n)
    {
        settleSave();
        const auto write = [parts = saver.encodedParts(manifest, &touched), path = manifestPath] {
            return Manifest::saveEncoded(parts.joined(), path, Manifest::Replacing::swapping);
        };
        try {
            saving = std::async(std::launch::async, write);
        } catch (const std::system_error&) {
            // No thread to be had: written here and now.
            std::promise<bool> done;
            done.set_value(write());
            saving = done.get_future();
        }
        savingAfter = static_cast<qsizetype>(n);
        touched.clear();
    }
    void settleSave()
    {
        if (saving.valid() && saving.get() && writer.savedDuringRun_)
            writer.savedDuringRun_(savingAfter);
    }

    ReceiptFolderWriter& writer;
    const FolderRoot& root;
    const QString& manifestPath;
    Manifest& manifest;
    QList<ReceiptFolder::Wanted> wanted;
    QHash<QUuid, std::shared_ptr<core::ReceiptAttachment>> attachments;
    QHash<QString, std::optional<FolderRoot::Stat>> seen;
    ReceiptFolder::ManifestSaver saver;
    std::future<bool> saving;
    qsizetype savingAfter = -1;
    Outcome outcome;
    // The entries changed since the last save, which alone it encodes anew.
    QSet<QUuid> touched;
};

void ReceiptFolderWriter::Run::runActions(const std::vector<Action>& actions, IndexRows& index)
{
    std::vector<Copy> copies(actions.size());
    CopyThreads copying(copyThreads, actions.size(), [&](std::size_t n) { copy(actions[n], copies[n]); });
    std::size_t lookedUp = 0;
    const auto lookUpNext = [&] {
        const std::size_t n = lookedUp++;
        if (actions[n].kind == Action::Kind::write && lookUp(actions[n], copies[n]))
            copying.start(n);
    };
    for (std::size_t n = 0; n < actions.size(); ++n) {
        const Action& action = actions[n];
        // The files of the writes up to `filesAhead` actions on are open for
        // the threads; the wait for a write's end is spent looking up more.
        while (lookedUp < actions.size() && lookedUp <= n)
            lookUpNext();
        if (action.kind == Action::Kind::write) {
            if (!copies[n].found) {
                ++outcome.failed;
                continue; // no save at this turn
            }
            while (lookedUp < actions.size() && lookedUp <= n + filesAhead && !copying.finished(n))
                lookUpNext();
            // The rest of the wait goes into the index's rows.
            while (!copying.finished(n) && writer.makeIndexRows(index, 25)) {
            }
            copying.wait(n);
            recordWrite(action, copies[n]);
        } else {
            runOther(action);
        }
        if (n % 50 == 49)
            saveAfter(n);
    }
}

std::optional<QList<std::shared_ptr<core::Receipt>>>
ReceiptFolderWriter::readReceipts(std::vector<std::shared_ptr<objectstore::PersistentModel>>& held)
{
    // What the receipts link to and naming and the index read, each kind in
    // one read and held for the run: links hold their objects weakly, so
    // objects loaded only ahead of use would go at once and then be read
    // again one row at a time.
    if (!holdAll<core::ReceiptAttachment>(context_, held) ||
        !holdAll<core::ReceiptCategory>(context_, held) || !holdAll<core::Book>(context_, held) ||
        !holdAll<core::ReceiptTag>(context_, held) || !holdAll<core::Folder>(context_, held) ||
        !holdAll<core::DocumentType>(context_, held) || !holdAll<core::CustomField>(context_, held) ||
        !holdAll<core::CustomFieldValue>(context_, held))
        return std::nullopt;

    // Every receipt, Recently Deleted included, with the lists that lead to
    // the objects above, a few hundred receipts at a time.
    objectstore::FetchDescriptor everything = objectstore::FetchDescriptor::of<core::Receipt>();
    everything.relationshipKeyPathsForPrefetching = {
        QStringLiteral("attachments"), QStringLiteral("category"), QStringLiteral("book"),
        QStringLiteral("tags"),        QStringLiteral("folders"),  QStringLiteral("documentType"),
        QStringLiteral("customValues")};
    auto fetched = context_.fetch<core::Receipt>(everything);
    if (!fetched.ok())
        return std::nullopt;
    return *fetched;
}

foundation::Result<ReceiptFolderWriter::Outcome, ReceiptFolderWriter::Failure>
ReceiptFolderWriter::sync(const QString& folder, const QString& manifestPath)
{
    QByteArray loadedBytes;
    Manifest manifest = Manifest::load(manifestPath, &loadedBytes);
    const QString path = standardized(folder);
    if (manifest.folder != path) {
        manifest = Manifest(path);
        loadedBytes.clear();
    }
    // A run that leaves the manifest as it found it saves the bytes it read
    // (they are this very manifest) rather than encoding it all again.
    const Manifest loaded = manifest;

    std::optional<FolderRoot> opened = FolderRoot::open(path);
    if (!opened)
        return Failure::unreachable;
    const FolderRoot& root = *opened;

    std::vector<std::shared_ptr<objectstore::PersistentModel>> held;
    const std::optional<QList<std::shared_ptr<core::Receipt>>> fetched = readReceipts(held);
    if (!fetched)
        return Failure::fetch;
    const QList<std::shared_ptr<core::Receipt>>& receipts = *fetched;
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();

    Run run(*this, root, manifestPath, manifest);
    run.collectWanted(receipts, calendar);
    run.keepMovedDates();
    run.dropEditedCopies();
    const std::vector<Action> actions = run.plan();
    // The index's rows need nothing of the actions but the copies' paths, so
    // they are made while copies are written.
    IndexRows index = startIndex(receipts);
    run.runActions(actions, index);
    run.settleSave();

    Outcome& outcome = run.outcome;
    if (!placeIndex(index, manifest, root))
        ++outcome.failed;

    for (auto it = manifest.purged.begin(); it != manifest.purged.end();)
        it = manifest.files.contains(*it) ? std::next(it) : manifest.purged.erase(it);

    const bool saved = !loadedBytes.isEmpty() && manifest == loaded
                           ? Manifest::saveEncoded(loadedBytes, manifestPath, Manifest::Replacing::swapping)
                           : run.saver.save(manifest, Manifest::Replacing::swapping, &run.touched);
    if (!saved)
        return Failure::save;
    outcome.files = manifest.files.size();
    return outcome;
}

ReceiptFolderWriter::IndexRows
ReceiptFolderWriter::startIndex(const QList<std::shared_ptr<core::Receipt>>& receipts)
{
    // Each receipt's order key read once, not at every comparison.
    struct Keyed {
        foundation::Date effective;
        foundation::Date created;
        QUuid id;
        const std::shared_ptr<core::Receipt>* receipt;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(receipts.size()));
    for (const auto& receipt : receipts)
        if (!receipt->deletedAt())
            keyed.push_back({receipt->effectiveDate(), receipt->createdAt(), receipt->id(), &receipt});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.effective != b.effective)
            return a.effective < b.effective;
        if (a.created != b.created)
            return a.created < b.created;
        return ReceiptFolder::plainLess(foundation::uuid::toString(a.id), foundation::uuid::toString(b.id));
    });
    IndexRows rows;
    rows.live.reserve(static_cast<qsizetype>(keyed.size()));
    for (const Keyed& entry : keyed)
        rows.live.append(*entry.receipt);
    rows.records.reserve(rows.live.size());
    rows.attachments.reserve(rows.live.size());
    return rows;
}

bool ReceiptFolderWriter::makeIndexRows(IndexRows& rows, qsizetype count)
{
    if (rows.failed)
        return false;
    if (!rows.cardNames) {
        auto cards = core::PaymentCards::allCards(context_);
        if (!cards.ok()) {
            rows.failed = true;
            return false;
        }
        rows.cardNames = core::PaymentCards::namesByDigits(*cards);
    }
    const qsizetype end = std::min(rows.live.size(), rows.made + count);
    for (; rows.made < end; ++rows.made) {
        const core::Receipt& receipt = *rows.live[rows.made];
        rows.records.append(ExportReceipt::of(receipt, *rows.cardNames, rows.calendar));
        QList<std::shared_ptr<core::ReceiptAttachment>> attachments = receipt.attachments();
        std::stable_sort(attachments.begin(), attachments.end(), [](const auto& a, const auto& b) {
            if (a->sortOrder() != b->sortOrder())
                return a->sortOrder() < b->sortOrder();
            return a->createdAt() < b->createdAt();
        });
        QList<QUuid> ids;
        ids.reserve(attachments.size());
        for (const auto& attachment : std::as_const(attachments))
            ids.append(attachment->id());
        rows.attachments.append(ids);
    }
    return rows.made < rows.live.size();
}

bool ReceiptFolderWriter::writeIndex(const QList<std::shared_ptr<core::Receipt>>& receipts,
                                     Manifest& manifest, const FolderRoot& root)
{
    IndexRows rows = startIndex(receipts);
    return placeIndex(rows, manifest, root);
}

bool ReceiptFolderWriter::placeIndex(IndexRows& rows, Manifest& manifest, const FolderRoot& root)
{
    while (makeIndexRows(rows, rows.live.size())) {
    }
    if (rows.failed)
        return false;
    // The paths are where the run's actions left the copies.
    QHash<QUuid, QStringList> pathsByReceipt;
    pathsByReceipt.reserve(rows.live.size());
    for (qsizetype i = 0; i < rows.live.size(); ++i) {
        QStringList list;
        for (const QUuid& id : std::as_const(rows.attachments[i])) {
            const auto entry = manifest.files.constFind(id);
            if (entry != manifest.files.cend())
                list.append(entry->path);
        }
        pathsByReceipt.insert(rows.records[i].id, list);
    }
    const QByteArray bytes = ReceiptFolder::indexData(rows.records, pathsByReceipt, rows.calendar);

    const auto same = [&](const QString& path) {
        const std::optional<QByteArray> there = root.read(path, maxIndexBytes);
        return there && *there == bytes;
    };
    const auto recordAt = [&](const QString& path) { manifest.index = entryAt(path, root); };

    if (manifest.index) {
        const Manifest::Entry recorded = *manifest.index;
        const std::optional<FileState> now = fileState(recorded.path, root);
        if (now) {
            if (same(recorded.path)) {
                recordAt(recorded.path);
                return true;
            }
            if (ReceiptFolder::isUnchanged(recorded, now)) {
                // The one replacement the folder of copies makes: its own index.
                if (root.makeParents(recorded.path) != 0 || root.replace(recorded.path, bytes) != 0)
                    return false;
                recordAt(recorded.path);
                return true;
            }
            manifest.index.reset();
        }
    }
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? ReceiptFolder::indexFileName() : numberedIndexName(n);
        // Anything at a name, a folder too, keeps it from the index.
        if (!root.exists(candidate)) {
            if (root.makeParents(candidate) != 0 || root.writeNew(candidate, bytes) != 0)
                return false;
            recordAt(candidate);
            return true;
        }
        if (!manifest.index && fileState(candidate, root) && same(candidate)) {
            recordAt(candidate);
            return true;
        }
    }
}

} // namespace qb::exporting
