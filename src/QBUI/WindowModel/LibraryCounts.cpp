/*
 * Reads counts, totals, searches and list orders on background threads and brings the answers back
 * to the thread of LibraryCounts. Each lane has one thread and one worker, and a new request
 * raises the lane's generation, interrupts the run in progress and queues its own work.
 * CountsWorker::run() gives the work a model context and drops its answer when a newer request has
 * come. Answers return through queued signals to the take methods, which compare the generation
 * once more before they store or emit anything. The fetch methods do the reading and use only
 * their arguments, never the object's members, because they run on the lanes' threads.
 */
#include "LibraryCounts.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/ReceiptSortKeys.h"
#include "QBCore/Reader/LibraryReader.h"
#include "QBCore/Reader/ReceiptPaging.h"
#include "QBCore/Reader/RecurringBills.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <optional>

namespace qb::ui {

using core::ReceiptFilter;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using Scope = ReceiptFilter::Scope;

namespace detail {

class CountsWorker;

// One kind of work: its thread, the generation of the newest request, and
// the context of the run in progress, for interrupting it.
struct CountsLane {
    // Must have ended before the lane is destroyed, since destroying a running QThread aborts the
    // program. The destructor of LibraryCounts waits for it.
    QThread thread;
    CountsWorker* worker = nullptr; // lives on `thread`; deleted once it ended
    // Written on the GUI thread, read by the worker to skip outdated runs.
    std::atomic<quint64> generation{0};
    // Guards `running` against the run ending while it is interrupted.
    std::mutex mutex;
    // Null between runs. run() sets it before the reading and clears it before the context can be
    // let go, so outdate() never interrupts a destroyed context.
    ModelContext* running = nullptr; // guarded by `mutex`
    // Whether the worker keeps its context from one request to the next.
    // Fixed before the thread starts.
    bool keepsContext = false;
};

// Runs the requests of one lane on its thread and hands the answers back
// through queued signals.
class CountsWorker : public QObject {
    Q_OBJECT

public:
    // Keeps plain references: the container and the lane must outlive the worker. LibraryCounts
    // ensures this by holding the container and deleting the workers before its lanes go.
    CountsWorker(objectstore::ModelContainer& container, CountsLane& lane)
        : container_(container)
        , lane_(lane)
    {}

    // `compute`'s answer in the lane's context, or nothing when a newer
    // request came before or while it ran. A lane that keeps its context
    // reads through the connection, statements and page cache the last
    // request warmed (a fresh connection reads every page it needs from the
    // file again: tens of milliseconds over a large library); one that was
    // interrupted, and every context of the other lanes, is new.
    template <typename Compute>
    auto run(quint64 generation, const Compute& compute)
        -> std::optional<decltype(compute(std::declval<ModelContext&>()))>
    {
        // Lets a backlog drain cheaply. With requests 1, 2 and 3 in quick succession, 1 is
        // interrupted, 2 ends here without making a context, and 3 does the reading.
        if (lane_.generation.load() != generation)
            return std::nullopt;
        // Holds the context only when this run had to make one; otherwise the run borrows `kept_`.
        // The steps after the reading use this difference to decide which context to let go.
        std::unique_ptr<ModelContext> made;
        if (!lane_.keepsContext || !kept_)
            made = std::make_unique<ModelContext>(container_);
        ModelContext& context = made ? *made : *kept_;
        {
            // The generation is checked again under the lock that publishes `running`. outdate()
            // raises the generation before it takes the same lock, so either the new value is seen
            // here or outdate() finds `running` and interrupts it. Without the lock, a request
            // arriving between the check and the assignment would leave an outdated run reading to
            // its end.
            const std::lock_guard guard(lane_.mutex);
            if (lane_.generation.load() != generation)
                return std::nullopt;
            lane_.running = &context;
        }
        // Runs without the lock, so that outdate() can take it at once to interrupt the reading
        // and the GUI thread does not wait for the run to end.
        auto answer = compute(context);
        {
            // Taking the lock waits for an interrupt() still under way; only after that may the
            // context be destroyed.
            const std::lock_guard guard(lane_.mutex);
            lane_.running = nullptr;
        }
        // Only an outdated run is interrupted, and an interrupted
        // connection stays so: the context is let go.
        if (lane_.generation.load() != generation) {
            // A context made for this run goes by itself on return, but a kept one must be reset.
            // A request that arrives after `running` was cleared interrupts nothing, yet it drops
            // the context as well, because the two cases look the same here.
            if (!made)
                kept_.reset();
            return std::nullopt;
        }
        // Only a run that is still current gets its context kept, so `kept_` never holds an
        // interrupted one.
        if (lane_.keepsContext && made)
            kept_ = std::move(made);
        // Where `compute` itself returns an optional, the result is nested: an empty outer one
        // means outdated and sends no signal, while an empty inner one means the reading failed
        // and is sent on.
        return answer;
    }

    // Lets the kept context go, on the lane's thread, where it was made.
    void dropContext() { kept_.reset(); }

Q_SIGNALS:
    // The signals are emitted on the lane's thread by the queued request lambdas. Each carries the
    // generation its request was given, so that the receiver can tell a late answer from the
    // current one.
    void sidebarCountsReady(quint64 generation, const qb::ui::LibraryCounts::SidebarCounts& counts);
    void totalsReady(quint64 generation, const qb::ui::LibraryCounts::TotalsAnswer& answer);
    void missingBillsReady(quint64 generation, qint64 count);
    void searchReady(quint64 generation, const std::optional<qb::ui::LibraryCounts::SearchAnswer>& answer);
    void matchingCountReady(quint64 generation, const std::optional<qint64>& count);
    void restReady(quint64 generation, const std::optional<QList<qint64>>& keys);
    void orderReady(quint64 generation, const std::optional<qb::ui::LibraryCounts::OrderAnswer>& answer);
    void specialCountsReady(quint64 generation,
                            const std::optional<qb::ui::LibraryCounts::SpecialCounts>& counts);

private:
    objectstore::ModelContainer& container_;
    CountsLane& lane_;
    // Used on the lane's thread only.
    std::unique_ptr<ModelContext> kept_;
};

} // namespace detail

namespace {

// Sets up the lane completely before its thread starts, since the worker reads `keepsContext`
// without a lock. The thread then runs its event loop, which carries out the queued requests one
// after another.
std::unique_ptr<detail::CountsLane> startLane(objectstore::ModelContainer& container, const QString& name,
                                              QThread::Priority priority, bool keepsContext = false)
{
    auto lane = std::make_unique<detail::CountsLane>();
    lane->thread.setObjectName(name);
    lane->keepsContext = keepsContext;
    // Made without a parent, because an object that has one cannot be moved to another thread. The
    // destructor of LibraryCounts deletes it.
    lane->worker = new detail::CountsWorker(container, *lane);
    lane->worker->moveToThread(&lane->thread);
    // Emitted on the lane's thread as it ends: its context goes there.
    QObject::connect(&lane->thread, &QThread::finished, lane->worker, &detail::CountsWorker::dropContext,
                     Qt::DirectConnection);
    lane->thread.start(priority);
    return lane;
}

} // namespace

// The lanes take the container from the member, as the parameter has been moved from by then.
// Their threads already run when the body connects the signals, but no answer is lost: a worker
// emits only after a request, and none can be made before the constructor ends.
LibraryCounts::LibraryCounts(std::shared_ptr<objectstore::ModelContainer> container,
                             foundation::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , container_(std::move(container))
    , defaults_(defaults)
    // Counting is the least urgent: the totals and the search come first.
    , countsLane_(startLane(*container_, QStringLiteral("SidebarCounts"), QThread::LowPriority))
    , totalsLane_(startLane(*container_, QStringLiteral("LibraryTotals"), QThread::NormalPriority))
    , billsLane_(startLane(*container_, QStringLiteral("MissingBills"), QThread::NormalPriority))
    // What the person is typing for comes before everything else.
    , searchLane_(startLane(*container_, QStringLiteral("ReceiptSearch"), QThread::HighPriority))
    , specialLane_(startLane(*container_, QStringLiteral("SpecialCounts"), QThread::NormalPriority))
    // The list's own count: its scroll bar waits for it.
    , matchingLane_(startLane(*container_, QStringLiteral("MatchingCount"), QThread::HighPriority))
    // The list's next page and every new order of it: the person is
    // scrolling towards it or has clicked a header, and each request reads
    // most of the same pages again, so its context stays.
    , pageLane_(startLane(*container_, QStringLiteral("NextPage"), QThread::HighPriority, true))
{
    // This lane answers two kinds of request, findRest() and findOrder(). They share one
    // generation, so either kind outdates the other. The queued connections make the take methods
    // run on this object's thread, where the stored results are used without locks.
    connect(pageLane_->worker, &detail::CountsWorker::restReady, this, &LibraryCounts::takeRest,
            Qt::QueuedConnection);
    connect(pageLane_->worker, &detail::CountsWorker::orderReady, this, &LibraryCounts::takeOrder,
            Qt::QueuedConnection);
    connect(countsLane_->worker, &detail::CountsWorker::sidebarCountsReady, this,
            &LibraryCounts::takeSidebarCounts, Qt::QueuedConnection);
    connect(totalsLane_->worker, &detail::CountsWorker::totalsReady, this, &LibraryCounts::takeTotals,
            Qt::QueuedConnection);
    connect(billsLane_->worker, &detail::CountsWorker::missingBillsReady, this,
            &LibraryCounts::takeMissingBills, Qt::QueuedConnection);
    connect(searchLane_->worker, &detail::CountsWorker::searchReady, this, &LibraryCounts::takeSearch,
            Qt::QueuedConnection);
    connect(specialLane_->worker, &detail::CountsWorker::specialCountsReady, this,
            &LibraryCounts::takeSpecialCounts, Qt::QueuedConnection);
    connect(matchingLane_->worker, &detail::CountsWorker::matchingCountReady, this,
            &LibraryCounts::takeMatchingCount, Qt::QueuedConnection);

    // Single-shot, so one wait leads to one recount; scheduleMissingBills() starts the wait anew.
    billsTimer_.setSingleShot(true);
    billsTimer_.setInterval(missingBillsDelayAfterSave);
    connect(&billsTimer_, &QTimer::timeout, this, &LibraryCounts::refreshMissingBills);
}

LibraryCounts::~LibraryCounts()
{
    // Interrupt everything first, so that the threads end together.
    for (Lane* lane : {countsLane_.get(), totalsLane_.get(), billsLane_.get(), searchLane_.get(),
                       specialLane_.get(), matchingLane_.get(), pageLane_.get()}) {
        // The raised generation also makes requests still queued on the lane return at once if
        // they are reached before the event loop ends.
        outdate(*lane);
        lane->thread.quit();
    }
    for (Lane* lane : {countsLane_.get(), totalsLane_.get(), billsLane_.get(), searchLane_.get(),
                       specialLane_.get(), matchingLane_.get(), pageLane_.get()}) {
        // Once the thread has ended, the worker can be deleted from here: no code of its own is
        // running, and its kept context was already dropped on the lane's thread.
        lane->thread.wait();
        delete lane->worker;
    }
}

// Makes earlier requests of the lane void and returns the number for the next one. With run 4 in
// progress, the generation becomes 5, the run is interrupted and its answer no longer matches. The
// cancel methods need nothing more than this.
quint64 LibraryCounts::outdate(Lane& lane)
{
    const quint64 generation = ++lane.generation;
    const std::lock_guard guard(lane.mutex);
    if (lane.running)
        lane.running->interrupt();
    return generation;
}

void LibraryCounts::refreshSidebarCounts()
{
    // Done before the setting is looked at: with the counts switched off, a run still in progress
    // must not bring them back after they were cleared.
    const quint64 generation = outdate(*countsLane_);
    if (!core::AppSettings::flag(core::AppSettings::showsSidebarCountsKey, defaults_)) {
        if (!sidebarCounts_.isEmpty()) {
            sidebarCounts_.clear();
            Q_EMIT sidebarCountsChanged();
        }
        // No `refreshed` signal follows on this path, as that signal is sent only when an answer
        // arrives.
        return;
    }
    detail::CountsWorker* worker = countsLane_->worker;
    // With the worker as context object, the lambda runs on the lane's thread. It holds copies and
    // never `this`, so it touches no state of the GUI thread.
    QMetaObject::invokeMethod(
        worker,
        [worker, generation] {
            if (auto counts = worker->run(generation, &LibraryCounts::fetchSidebarCounts))
                Q_EMIT worker->sidebarCountsReady(generation, *counts);
        },
        Qt::QueuedConnection);
}

// A failed reading is still sent back as an empty optional, so that takeSpecialCounts() can report
// the work as finished.
void LibraryCounts::refreshSpecialCounts()
{
    const quint64 generation = outdate(*specialLane_);
    detail::CountsWorker* worker = specialLane_->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation] {
            if (auto counts = worker->run(generation, &LibraryCounts::fetchSpecialCounts))
                Q_EMIT worker->specialCountsReady(generation, *counts);
        },
        Qt::QueuedConnection);
}

void LibraryCounts::refreshTotals(const ReceiptFilter& filter)
{
    // The answer replaces totals and book progress together, so a new filter also outdates a book
    // progress that is still being read.
    const quint64 generation = outdate(*totalsLane_);
    // Date tokens count in the person's calendar as of the request.
    const foundation::Calendar calendar = foundation::Calendar::current();
    detail::CountsWorker* worker = totalsLane_->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation, filter, calendar] {
            const auto answer = worker->run(
                generation, [&](ModelContext& context) { return fetchTotals(filter, context, calendar); });
            if (answer)
                Q_EMIT worker->totalsReady(generation, *answer);
        },
        Qt::QueuedConnection);
}

void LibraryCounts::refreshMissingBills()
{
    const quint64 generation = outdate(*billsLane_);
    // Time and calendar are taken now and carried along, so the checklist is made for the moment
    // of the request, however long the lane takes to reach it.
    const foundation::Date now = foundation::Date::now();
    const foundation::Calendar calendar = foundation::Calendar::current().gregorianEquivalent();
    detail::CountsWorker* worker = billsLane_->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation, now, calendar] {
            const auto count = worker->run(
                generation, [&](ModelContext& context) { return fetchMissingBills(context, now, calendar); });
            if (count)
                Q_EMIT worker->missingBillsReady(generation, *count);
        },
        Qt::QueuedConnection);
}

// The returned generation comes back with searchAnswered(), which lets the caller match an answer
// to its request.
quint64 LibraryCounts::search(const ReceiptFilter& filter, core::ReceiptSort sort, core::ReceiptThenBy thenBy,
                              bool reversed, int limit)
{
    const quint64 generation = outdate(*searchLane_);
    detail::CountsWorker* worker = searchLane_->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation, filter, sort, thenBy, reversed, limit] {
            const auto answer = worker->run(generation, [&](ModelContext& context) {
                return fetchSearch(filter, sort, thenBy, reversed, limit, context);
            });
            if (answer)
                Q_EMIT worker->searchReady(generation, *answer);
        },
        Qt::QueuedConnection);
    return generation;
}

// An answer already on its way is dropped too, since takeSearch() finds that its generation no
// longer matches.
void LibraryCounts::cancelSearch()
{
    outdate(*searchLane_);
}

quint64 LibraryCounts::countMatching(const ReceiptFilter& filter)
{
    const quint64 generation = outdate(*matchingLane_);
    detail::CountsWorker* worker = matchingLane_->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation, filter] {
            // The declared return type lets a failed count travel as an empty optional, separate
            // from the empty result run() gives for an outdated request.
            const auto count = worker->run(generation, [&](ModelContext& context) -> std::optional<qint64> {
                const auto counted = core::ReceiptPaging::count(filter, context);
                return counted.ok() ? std::optional<qint64>(*counted) : std::nullopt;
            });
            if (count)
                Q_EMIT worker->matchingCountReady(generation, *count);
        },
        Qt::QueuedConnection);
    return generation;
}

quint64 LibraryCounts::findRest(const ReceiptFilter& filter, core::ReceiptSort sort,
                                core::ReceiptThenBy thenBy, bool reversed, int offset)
{
    const quint64 generation = outdate(*pageLane_);
    detail::CountsWorker* worker = pageLane_->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation, filter, sort, thenBy, reversed, offset] {
            const auto found =
                worker->run(generation, [&](ModelContext& context) -> std::optional<QList<qint64>> {
                    // The descriptor is built for one page and then loses its limit, while the
                    // offset stays. With an offset of 200, the answer holds the keys from the
                    // 201st match to the last.
                    auto rest = core::ReceiptPaging::fetchDescriptor(filter, sort, thenBy, reversed, offset,
                                                                     core::ReceiptPaging::pageSize);
                    rest.fetchLimit.reset();
                    return primaryKeys(context.fetchIdentifiers(rest));
                });
            if (found)
                Q_EMIT worker->restReady(generation, *found);
        },
        Qt::QueuedConnection);
    return generation;
}

// Runs on the page lane, so it also cancels a findRest() in progress, whose keys would continue a
// list in the old order.
quint64 LibraryCounts::findOrder(const OrderRequest& request)
{
    const quint64 generation = outdate(*pageLane_);
    detail::CountsWorker* worker = pageLane_->worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, generation, request] {
            const auto found =
                worker->run(generation, [&](ModelContext& context) { return fetchOrder(request, context); });
            if (found)
                Q_EMIT worker->orderReady(generation, *found);
        },
        Qt::QueuedConnection);
    return generation;
}

void LibraryCounts::takeOrder(quint64 generation, const std::optional<OrderAnswer>& answer)
{
    // Unlike the take methods of the counts and the search, this one and takeRest() emit no
    // `refreshed` signal.
    if (generation != pageLane_->generation.load())
        return;
    Q_EMIT orderFound(generation, answer);
}

namespace {

// factsOf() reads the values by position, so the order here and the indexes there must change
// together.
const QStringList factFields{QStringLiteral("id"), QStringLiteral("currencyCode"), QStringLiteral("total")};

LibraryCounts::ReceiptFacts factsOf(const objectstore::FieldValues& row)
{
    LibraryCounts::ReceiptFacts fact;
    // A value that is null or of another type leaves the member as it was made, so one odd field
    // does not lose the row.
    if (const auto* id = std::get_if<QUuid>(&row.values[0]))
        fact.id = *id;
    if (const auto* code = std::get_if<QString>(&row.values[1]))
        fact.currencyCode = *code;
    if (const auto* total = std::get_if<foundation::Decimal>(&row.values[2]))
        fact.total = *total;
    return fact;
}

// The facts of `keys`, in their order, from the rows read.
LibraryCounts::MatchFacts matchFacts(const QList<qint64>& keys,
                                     const QHash<qint64, LibraryCounts::ReceiptFacts>& read)
{
    // The four parts describe the same keys. For amounts of EUR 5, USD 3 and EUR 2, `counts` holds
    // EUR 2 and USD 1, and `totals` holds EUR 7 and USD 3: sums are never mixed across currencies.
    LibraryCounts::MatchFacts made;
    made.facts.reserve(keys.size());
    made.ids.reserve(keys.size());
    made.positionOfID.reserve(keys.size());
    for (const qint64 key : keys) {
        // A key without a row read gives default facts. They still take a place, so the facts stay
        // parallel to the keys.
        LibraryCounts::ReceiptFacts fact = read.value(key);
        made.ids.insert(fact.id);
        // The size before the append is the fact's own index, 0 for the first, so this must come
        // before the append.
        made.positionOfID.insert(fact.id, made.facts.size());
        ++made.counts[fact.currencyCode];
        auto sum = made.totals.find(fact.currencyCode);
        if (sum == made.totals.end())
            made.totals.insert(fact.currencyCode, fact.total);
        else
            *sum = *sum + fact.total;
        // Moved last, because the id and the currency are still needed above.
        made.facts.append(std::move(fact));
    }
    return made;
}

} // namespace

// Finds the keys in one of four ways: by a custom field's values, by an order worked out outside
// the store, by the store's order together with the facts, or by the store's order alone. A failed
// reading of the keys or facts gives none rather than a partial answer.
std::optional<LibraryCounts::OrderAnswer> LibraryCounts::fetchOrder(const OrderRequest& request,
                                                                    ModelContext& context)
{
    // A limit of 0 asks for the whole list. The descriptor gets a page's limit even then, and
    // `every` is used where all rows are needed.
    const int limit = request.limit > 0 ? request.limit : core::ReceiptPaging::pageSize;
    FetchDescriptor descriptor = core::ReceiptPaging::fetchDescriptor(
        request.filter, request.sort, request.thenBy, request.reversed, 0, limit);
    FetchDescriptor every = descriptor;
    every.fetchLimit.reset();
    every.fetchOffset = 0;
    OrderAnswer answer;
    std::optional<QHash<qint64, ReceiptFacts>> read;
    if (request.sort == core::ReceiptSort::customField) {
        // The then-by's order, then the field's values: what
        // LibraryModel::orderFetchedRows() gives the loaded receipts (the
        // store's order while there is no such field).
        const auto fields = request.sortField ? context.fetchCount(FetchDescriptor::of<core::CustomField>(
                                                    core::identityPredicate(*request.sortField)))
                                              : objectstore::StoreResult<qint64>(qint64{0});
        // A failed count is not the same as no field: going on in the store's order would pass a
        // wrong order off as the requested one.
        if (!fields.ok())
            return std::nullopt;
        // The count is 0 both when no field was asked for and when the field is gone. Any other
        // count means that `sortField` is set, which the step below relies on when it reads its
        // value.
        std::optional<QList<qint64>> keys =
            *fields == 0
                ? primaryKeys(context.fetchIdentifiers(every))
                : primaryKeys(core::ReceiptSortKeys::orderedIdentifiers(
                      context, descriptor, {}, request.thenBy, false, core::ReceiptSort::customField));
        if (!keys)
            return std::nullopt;
        if (*fields != 0) {
            // Takes the keys already in the then-by's order. The direction comes from
            // `sortAscending`, which is why `reversed` was passed as false above.
            auto ordered = core::CustomFields::orderKeysByValue(context, *keys, *request.sortField,
                                                                request.sortAscending);
            if (!ordered.ok())
                return std::nullopt;
            keys = std::move(*ordered);
        }
        answer.keys = std::move(*keys);
        // The keys stand for the whole list here, whatever limit the request had.
        answer.complete = true;
    } else if (core::ReceiptSortKeys::ordersList(request.sort, request.thenBy, request.reversed)) {
        QHash<QString, QString> names;
        // The names only help with the order. If the cards cannot be read, the map stays empty and
        // the order is worked out without them.
        if (auto cards = core::PaymentCards::allCards(context); cards.ok())
            names = core::PaymentCards::namesByDigits(*cards);
        auto keys = primaryKeys(core::ReceiptSortKeys::orderedIdentifiers(
            context, descriptor, names, request.thenBy, request.reversed, request.sort));
        if (!keys)
            return std::nullopt;
        answer.keys = std::move(*keys);
        answer.complete = true;
    } else if (request.withFacts && request.limit == 0) {
        // The store's order and the facts in one read.
        const auto values = context.fetchFieldValues(every, factFields);
        if (!values.ok())
            return std::nullopt;
        read.emplace();
        read->reserve(static_cast<qsizetype>(values->size()));
        answer.keys.reserve(static_cast<qsizetype>(values->size()));
        for (const auto& row : *values) {
            // Keys are collected in the order of the rows, which is the list's order; the hash
            // beside them serves only for lookup by key.
            answer.keys.append(row.id.primaryKey);
            read->insert(row.id.primaryKey, factsOf(row));
        }
        answer.complete = true;
    } else {
        auto keys = primaryKeys(context.fetchIdentifiers(request.limit == 0 ? every : descriptor));
        if (!keys)
            return std::nullopt;
        // Fewer keys than the limit prove that the list has ended: with a limit of 50, 49 keys are
        // complete, while 50 may have more behind them. The size must be read before the keys are
        // moved away.
        answer.complete = request.limit == 0 || keys->size() < limit;
        answer.keys = std::move(*keys);
    }
    if (request.withFacts) {
        // Already filled when the keys and facts came from one read. Otherwise the facts of all
        // matching rows are read, even for a limited request, and matchFacts() picks those of the
        // keys found.
        if (!read) {
            const auto values = context.fetchFieldValues(every, factFields);
            if (!values.ok())
                return std::nullopt;
            read.emplace();
            read->reserve(static_cast<qsizetype>(values->size()));
            for (const auto& row : *values)
                read->insert(row.id.primaryKey, factsOf(row));
        }
        answer.facts = matchFacts(answer.keys, *read);
    }
    return answer;
}

// Keeps the order of the identifiers. A failed fetch gives none and a fetch without matches gives
// an empty list, which callers must not confuse.
std::optional<QList<qint64>> LibraryCounts::primaryKeys(
    const objectstore::StoreResult<std::vector<objectstore::PersistentIdentifier>>& ids)
{
    if (!ids.ok())
        return std::nullopt;
    QList<qint64> keys;
    keys.reserve(static_cast<qsizetype>(ids->size()));
    for (const auto& id : *ids)
        keys.append(id.primaryKey);
    return keys;
}

// Drops a pending findRest() or findOrder() alike. If a run is using the kept context, that
// context goes with it and the next request starts with a new one; an idle lane keeps its context.
void LibraryCounts::cancelPage()
{
    outdate(*pageLane_);
}

void LibraryCounts::takeRest(quint64 generation, const std::optional<QList<qint64>>& keys)
{
    // The worker's own check is not enough: a newer request may come while this answer waits in
    // the event queue.
    if (generation != pageLane_->generation.load())
        return;
    Q_EMIT restFound(generation, keys);
}

void LibraryCounts::cancelMatchingCount()
{
    outdate(*matchingLane_);
}

void LibraryCounts::takeMatchingCount(quint64 generation, const std::optional<qint64>& count)
{
    if (generation != matchingLane_->generation.load())
        return;
    // The answer goes out before `refreshed`, so whoever waits for the work to finish finds it
    // already delivered. An empty count, from a failed reading, is passed on as well.
    Q_EMIT matchingCounted(generation, count);
    Q_EMIT refreshed(Work::matchingCount);
}

void LibraryCounts::takeSearch(quint64 generation, const std::optional<SearchAnswer>& answer)
{
    if (generation != searchLane_->generation.load())
        return;
    Q_EMIT searchAnswered(generation, answer);
    Q_EMIT refreshed(Work::search);
}

// Answers in one of two forms: `orderedKeys` with the full count when the order is worked out
// outside the store, or else the `ids` of the first matches in the store's order.
std::optional<LibraryCounts::SearchAnswer>
LibraryCounts::fetchSearch(const ReceiptFilter& filter, core::ReceiptSort sort, core::ReceiptThenBy thenBy,
                           bool reversed, int limit, ModelContext& context)
{
    FetchDescriptor descriptor =
        core::ReceiptPaging::fetchDescriptor(filter, sort, thenBy, reversed, 0, limit);
    if (core::ReceiptSortKeys::ordersList(sort, thenBy, reversed)) {
        QHash<QString, QString> names;
        if (auto cards = core::PaymentCards::allCards(context); cards.ok())
            names = core::PaymentCards::namesByDigits(*cards);
        auto keys = primaryKeys(
            core::ReceiptSortKeys::orderedIdentifiers(context, descriptor, names, thenBy, reversed, sort));
        if (!keys)
            return std::nullopt;
        SearchAnswer answer;
        // The ordered keys are taken as the whole result, so their number is the count and no
        // separate counting is needed.
        answer.count = keys->size();
        answer.orderedKeys = std::move(keys);
        return answer;
    }
    // Only the id is read from each receipt, so the other properties need not be loaded for the
    // search.
    descriptor.propertiesToFetch = QStringList{QStringLiteral("id")};
    const auto receipts = context.fetch<core::Receipt>(descriptor);
    if (!receipts.ok())
        return std::nullopt;
    SearchAnswer answer;
    // A page that was not filled gives the count for free: with a limit of 100, 40 receipts mean
    // 40 matches. A full page says nothing about the rest, so `count` is not set then.
    if (!descriptor.fetchLimit || receipts->size() < *descriptor.fetchLimit)
        answer.count = receipts->size();
    answer.ids.reserve(receipts->size());
    for (const auto& receipt : *receipts)
        answer.ids.append(receipt->id());
    return answer;
}

void LibraryCounts::scheduleMissingBills()
{
    // Starting a running timer begins its wait again, so a burst of saves leads to one recount
    // after the last of them.
    billsTimer_.start();
}

void LibraryCounts::setMissingBillsDelay(std::chrono::milliseconds delay)
{
    billsTimer_.setInterval(delay);
}

void LibraryCounts::takeSidebarCounts(quint64 generation, const SidebarCounts& counts)
{
    if (generation != countsLane_->generation.load())
        return;
    // The change signal is sent only for different counts, which spares the views a needless
    // update, while `refreshed` follows every current answer.
    if (counts != sidebarCounts_) {
        sidebarCounts_ = counts;
        Q_EMIT sidebarCountsChanged();
    }
    Q_EMIT refreshed(Work::sidebarCounts);
}

void LibraryCounts::takeSpecialCounts(quint64 generation, const std::optional<SpecialCounts>& counts)
{
    if (generation != specialLane_->generation.load())
        return;
    // After a failed reading the previous counts stay in place instead of falling to zero.
    if (counts && *counts != specialCounts_) {
        specialCounts_ = *counts;
        Q_EMIT specialCountsChanged();
    }
    Q_EMIT refreshed(Work::specialCounts);
}

void LibraryCounts::takeTotals(quint64 generation, const TotalsAnswer& answer)
{
    if (generation != totalsLane_->generation.load())
        return;
    // A failed reading leaves both stored values alone. Otherwise each is compared on its own, so
    // a changed book progress does not also announce new totals.
    if (answer.ok) {
        if (answer.totals != totals_) {
            totals_ = answer.totals;
            Q_EMIT totalsChanged();
        }
        if (answer.bookProgress != bookProgress_) {
            bookProgress_ = answer.bookProgress;
            Q_EMIT bookProgressChanged();
        }
    }
    Q_EMIT refreshed(Work::totals);
}

void LibraryCounts::takeMissingBills(quint64 generation, qint64 count)
{
    if (generation != billsLane_->generation.load())
        return;
    if (count != missingBillsCount_) {
        missingBillsCount_ = count;
        Q_EMIT missingBillsCountChanged();
    }
    Q_EMIT refreshed(Work::missingBills);
}

// Uses grouped reads where it can and falls back to one count per book or folder when a grouped
// read fails. The result is keyed by scope, and the books and folders share one map.
LibraryCounts::SidebarCounts LibraryCounts::fetchSidebarCounts(ModelContext& context)
{
    SidebarCounts counts;
    // A failed count adds no entry, so the scope is missing from the map rather than shown as 0.
    const auto count = [&](const ReceiptFilter& query, const Scope& key) {
        if (const auto counted = core::ReceiptPaging::count(query, context); counted.ok())
            counts.insert(key, *counted);
    };
    // The live receipts of every book and every plain folder in one pass
    // each, rather than a count per book and folder that reads the same
    // receipts again and again.
    const auto live = FetchDescriptor::of<core::Receipt>(core::ReceiptPredicates::predicate(
        ReceiptFilter(Scope::all(), QString(), {}), foundation::Calendar::current().gregorianEquivalent()));
    if (const auto books = context.fetch<core::Book>(FetchDescriptor::of<core::Book>()); books.ok()) {
        // Only the number of receipts in each group is used; the sums themselves are left aside.
        const auto sums = context.fetchSums(live, QStringLiteral("total"), QStringLiteral("book"));
        QHash<qint64, qint64> perBook;
        if (sums.ok()) {
            for (const auto& group : *sums) {
                // A group whose key is not a primary key belongs to no book and is passed over.
                if (const auto* key = std::get_if<qint64>(&group.group))
                    perBook.insert(*key, group.count);
            }
        }
        for (const auto& book : *books) {
            // A book without live receipts has no group, and value() then gives 0. With 4 receipts
            // in book A, 1 in B and none in C, there are two groups but three entries: 4, 1 and 0.
            if (sums.ok())
                counts.insert(Scope::book(book->id()), perBook.value(book->persistentModelID().primaryKey));
            else
                count(ReceiptFilter(Scope::book(book->id()), QString(), {}), Scope::book(book->id()));
        }
    }
    const auto lookup = [&context](const QUuid& cardID) { return fetchCardNumbers(cardID, context); };
    if (const auto folders = context.fetch<core::Folder>(FetchDescriptor::of<core::Folder>()); folders.ok()) {
        // Read when the first plain folder comes up, so a library with only smart folders does
        // without it. The result is kept even if it failed, so the read is not tried again for
        // each folder.
        std::optional<objectstore::StoreResult<QHash<qint64, qint64>>> perFolder;
        for (const auto& folder : *folders) {
            // A folder without filter data is a plain one, whose receipts are linked to it
            // directly.
            if (!folder->filterData()) {
                if (!perFolder)
                    perFolder = context.fetchCountsPerRelated(live, QStringLiteral("folders"));
                if (perFolder->ok())
                    counts.insert(Scope::folder(folder->id()),
                                  (*perFolder)->value(folder->persistentModelID().primaryKey));
                else
                    count(ReceiptFilter(Scope::folder(folder->id()), QString(), {}),
                          Scope::folder(folder->id()));
                continue;
            }
            // A smart folder counts by its own stored filter, as stored.
            std::optional<ReceiptFilter> stored = folder->filter();
            // A stored filter that cannot be read leaves the folder without a count; the other
            // folders still get theirs.
            if (!stored)
                continue;
            ReceiptFilter query = std::move(*stored);
            // Card tokens hold the card's id, so they are first resolved to the numbers stored
            // with the card. Filters without cards skip the lookup.
            if (query.mentionsCards())
                query = query.resolvingCards(lookup);
            count(query, Scope::folder(folder->id()));
        }
    }
    return counts;
}

// Gives all four counts or none, so that counts from a partly failed reading are never shown
// beside each other.
std::optional<LibraryCounts::SpecialCounts> LibraryCounts::fetchSpecialCounts(ModelContext& context)
{
    using objectstore::Expression;
    const auto field = [](const char* name) { return Expression::root().member(QLatin1String(name)); };
    const auto live = Expression::isNil(field("deletedAt"));
    bool ok = true;
    const auto count = [&](const Expression& predicate) -> qint64 {
        const auto counted = context.fetchCount(FetchDescriptor::of<core::Receipt>(predicate));
        // Once false, `ok` stays false, whatever the later counts return.
        ok = ok && counted.ok();
        return counted.ok() ? *counted : 0;
    };
    SpecialCounts counts;
    counts.needsReview =
        count(Expression::both(live, Expression::compare(Expression::Comparison::equal,
                                                         field("reviewStateRaw"), Expression::constant(1))));
    counts.uncategorized = count(Expression::both(live, Expression::isNil(field("category"))));
    counts.warranties = count(Expression::both(live, Expression::notNil(field("warrantyUntil"))));
    // Counted through the filter's own scope rather than a predicate written here, so the number
    // follows the same rule as a list with that scope.
    const auto openReturns =
        core::ReceiptPaging::count(ReceiptFilter(Scope::returns(), QString(), {}), context);
    ok = ok && openReturns.ok();
    counts.openReturns = openReturns.ok() ? *openReturns : 0;
    if (!ok)
        return std::nullopt;
    return counts;
}

// Gives an empty list both when the card is gone and when the reading fails. It takes the context
// of the calling run, so the lookup stays on that lane's thread.
QStringList LibraryCounts::fetchCardNumbers(const QUuid& cardID, ModelContext& context)
{
    const auto cards = context.fetch<core::PaymentCard>(
        FetchDescriptor::of<core::PaymentCard>(core::identityPredicate(cardID)));
    if (!cards.ok() || cards->empty())
        return {};
    return cards->front()->lastFours();
}

LibraryCounts::TotalsAnswer LibraryCounts::fetchTotals(const ReceiptFilter& filter, ModelContext& context,
                                                       const foundation::Calendar& calendar)
{
    // A copy, since resolving the cards replaces the filter while the caller's must stay
    // unchanged.
    ReceiptFilter query = filter;
    if (query.mentionsCards())
        query = query.resolvingCards(
            [&context](const QUuid& cardID) { return fetchCardNumbers(cardID, context); });
    auto totals = core::LibraryReader::totals(query, context, calendar);
    if (!totals.ok())
        return {};
    // Read in the same context and with the same calendar as the totals. If either reading fails,
    // the other is given up too, so both always come from one request.
    auto progress = core::LibraryReader::bookProgress(context, calendar);
    if (!progress.ok())
        return {};
    return {true, std::move(*totals), std::move(*progress)};
}

qint64 LibraryCounts::fetchMissingBills(ModelContext& context, foundation::Date now,
                                        const foundation::Calendar& calendar)
{
    // `now` and the calendar come from refreshMissingBills(); reading the clock here could give
    // another day if the run was delayed past midnight.
    const auto checklist = core::RecurringBills::checklist(now, context, now, calendar);
    return checklist.ok() ? static_cast<qint64>(checklist->missingCount()) : 0;
}

} // namespace qb::ui

#include "LibraryCounts.moc"
