/*
 * Answers two kinds of library query, currency totals and book progress, on a thread of its own
 * and hands each answer back on the receiver's thread. The public methods wrap a request in a job,
 * enqueue() posts it to the worker, and the job calls the overload that takes a ModelContext and
 * passes its result to deliver(). One context, made by the first job, serves the later ones. The
 * destructor raises the stopping flag, interrupts the context, lets the queue run dry and joins
 * the thread before deleting the worker.
 */
#include "LibraryReader.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/PaymentMethod.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/RegionProfile.h"
#include "QBCore/Model/TargetRule.h"
#include "QBCore/Queries/ReceiptDatePredicates.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include "Platform/Foundation/RawEnum.h"

#include <QMap>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>

namespace qb::core {

using objectstore::Expression;
using objectstore::FetchDescriptor;
using objectstore::GroupedSum;
using objectstore::ModelContext;
using objectstore::Predicate;

// Owned by the reader but living on its thread: queued calls that name this object run there one
// after another in the order posted, so jobs need no lock against each other.
struct LibraryReader::Worker : QObject {
    explicit Worker(objectstore::ModelContainer& c)
        : container(c)
    {}
    objectstore::ModelContainer& container;
    // Set when the reader goes: no request runs or answers after it.
    std::atomic<bool> stopping{false};
    // Guards `context` being made or ended against the interruption from
    // the reader's destructor.
    std::mutex mutex;
    // Made on the reader's thread by the first request, ended there too.
    std::unique_ptr<ModelContext> context;
};

LibraryReader::LibraryReader(objectstore::ModelContainer& container)
    : container_(container)
    , thread_(std::make_unique<QThread>())
    , worker_(new Worker(container))
{
    thread_->setObjectName(QStringLiteral("LibraryReader"));
    // The worker has no parent, which moveToThread requires, and it moves before any job can be
    // queued, so the jobs run on the reader's thread.
    worker_->moveToThread(thread_.get());
    thread_->start();
}

LibraryReader::~LibraryReader()
{
    Worker* worker = worker_;
    {
        // Either a job has already made the context, which is then interrupted, or it takes the
        // lock later, finds the flag set and makes none.
        const std::lock_guard guard(worker->mutex);
        worker->stopping = true;
        if (worker->context)
            worker->context->interrupt();
    }
    // The requests still queued return at once; the context ends on its own
    // thread.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            {
                const std::lock_guard guard(worker->mutex);
                worker->context.reset();
            }
            // Queued behind the earlier jobs, so the event loop ends only after they have
            // returned.
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread_->wait();
    // The thread has finished by now, so no job can still be using the worker or its flag.
    delete worker_;
}

void LibraryReader::enqueue(std::function<void(ModelContext&)> job)
{
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker,
        [worker, job = std::move(job)] {
            if (worker->stopping)
                return;
            // Read without the lock because only this thread assigns `context`; the lock is for
            // the assignment, which must not overlap the destructor's look at it.
            if (!worker->context) {
                const std::lock_guard guard(worker->mutex);
                if (worker->stopping)
                    return;
                worker->context = std::make_unique<ModelContext>(worker->container);
            }
            // Runs outside the lock, as the destructor needs the lock to interrupt a job in
            // progress.
            job(*worker->context);
        },
        Qt::QueuedConnection);
}

namespace {

// Hands `result` to `done` on the receiver's thread, unless the receiver or
// the reader is gone (an interrupted request answers nothing).
template <typename Result>
void deliver(const std::atomic<bool>& stopping, const QPointer<QObject>& receiver,
             const std::function<void(Result)>& done, Result result)
{
    if (!receiver || stopping)
        return;
    QMetaObject::invokeMethod(
        receiver.data(), [done, result = std::move(result)] { done(result); }, Qt::QueuedConnection);
}

Expression field(const char* name)
{
    return Expression::root().member(QString::fromLatin1(name));
}

} // namespace

void LibraryReader::totals(const ReceiptFilter& filter, QObject* receiver,
                           std::function<void(TotalsResult)> done)
{
    const foundation::Calendar calendar = foundation::Calendar::current();
    // The job captures the address of the flag and not the reader; the address stays valid because
    // the worker is deleted only after its thread has ended.
    enqueue([filter, calendar, stopping = &worker_->stopping, receiver = QPointer<QObject>(receiver),
             done = std::move(done)](ModelContext& context) {
        deliver<TotalsResult>(*stopping, receiver, done, totals(filter, context, calendar));
    });
}

void LibraryReader::bookProgress(QObject* receiver, std::function<void(BookProgressResult)> done)
{
    const foundation::Calendar calendar = foundation::Calendar::current();
    enqueue([calendar, stopping = &worker_->stopping, receiver = QPointer<QObject>(receiver),
             done = std::move(done)](ModelContext& context) {
        deliver<BookProgressResult>(*stopping, receiver, done, bookProgress(context, calendar));
    });
}

LibraryReader::TotalsResult LibraryReader::totals(const ReceiptFilter& filter, ModelContext& context,
                                                  const foundation::Calendar& calendar)
{
    // Every receipt the filter admits counts, in Needs Review too.
    const auto sums = context.fetchSums(
        FetchDescriptor::of<Receipt>(ReceiptPredicates::predicate(filter, calendar.gregorianEquivalent())),
        QStringLiteral("total"), QStringLiteral("currencyCode"));
    if (!sums)
        return sums.error();
    ReceiptTotals result;
    for (const GroupedSum& group : *sums) {
        const auto* code = std::get_if<QString>(&group.group);
        // A group whose key is not a string falls under the empty code, and is added to any group
        // stored with an empty code instead of replacing it.
        result.byCurrency[code ? *code : QString()] += group.sum;
        result.count += group.count;
    }
    return result;
}

// Works in two steps: picks the books that have a target, then looks each one up in sums grouped
// by book, so the number of sum queries grows with the distinct rules and years and not with the
// books.
LibraryReader::BookProgressResult LibraryReader::bookProgress(ModelContext& context,
                                                              const foundation::Calendar& calendar)
{
    const foundation::Calendar gregorian = calendar.gregorianEquivalent();
    // The reader never saves, so a settings row made here is never stored.
    const auto settings = LibrarySettings::fetchOrCreate(context, RegionProfile::unitedStates);
    if (!settings)
        return settings.error();
    const QString base = (*settings)->baseCurrencyCode();
    const auto books = context.fetch<Book>(FetchDescriptor::of<Book>());
    if (!books)
        return books.error();

    struct Target {
        std::shared_ptr<Book> book;
        qint64 key;
        bool electronicOnly;
    };
    std::vector<Target> targets;
    for (const auto& book : *books) {
        const std::optional<foundation::Decimal> amount = book->targetAmount();
        // A book with no target, or with one of zero or less, gets no entry in the result.
        if (!amount || !(*amount > foundation::Decimal(0)))
            continue;
        const bool electronicOnly =
            book->targetRuleRaw() == foundation::rawValue(TargetRule::electronicPaymentsOnly);
        targets.push_back({book, book->persistentModelID().primaryKey, electronicOnly});
    }
    if (targets.empty())
        return QHash<QUuid, BookProgress>();

    // Live receipts of a book in the base currency; other currencies are
    // never converted. For the electronic rule, paid by card or transfer.
    const Predicate counting = Expression::both(
        Expression::both(Expression::isNil(field("deletedAt")), Expression::notNil(field("book"))),
        Expression::compare(Expression::Comparison::equal, field("currencyCode"),
                            Expression::constant(base)));
    const Predicate electronic = Expression::both(
        counting,
        Expression::listContains(Expression::list({foundation::rawValue(PaymentMethod::card),
                                                   foundation::rawValue(PaymentMethod::bankTransfer)}),
                                 field("paymentMethodRaw")));

    // One grouped sum per rule, and per rule and book year, for all books.
    using Sums = QHash<qint64, foundation::Decimal>;
    // Set by `sums` just before it returns null, so it may be read only after a null result.
    std::optional<objectstore::StoreError> failure;
    // A key without a year stands for all years. Ten books of 2024 under one rule take two
    // fetches, one for the whole and one for the year.
    QMap<std::pair<bool, std::optional<qint64>>, Sums> cache;
    const auto sums = [&](bool electronicOnly, std::optional<qint64> year) -> const Sums* {
        const auto key = std::make_pair(electronicOnly, year);
        if (const auto it = cache.constFind(key); it != cache.cend())
            return &it.value();
        Predicate predicate = electronicOnly ? electronic : counting;
        if (year) {
            const auto start = gregorian.date(*year);
            const auto end = gregorian.date(*year + 1);
            if (!start || !end)
                return &cache.insert(key, Sums()).value(); // a year the calendar cannot form holds nothing
            predicate = Expression::both(predicate, ReceiptPredicates::dateIn(*start, *end));
        }
        const auto groups = context.fetchSums(FetchDescriptor::of<Receipt>(predicate),
                                              QStringLiteral("total"), QStringLiteral("book"));
        if (!groups) {
            failure = groups.error();
            return nullptr;
        }
        Sums byBook;
        for (const GroupedSum& group : *groups) {
            // The group key is the book's primary key, the same number as Target::key; a group
            // with another kind of key is dropped.
            if (const auto* key = std::get_if<qint64>(&group.group))
                byBook.insert(*key, group.sum);
        }
        return &cache.insert(key, byBook).value();
    };

    QHash<QUuid, BookProgress> progress;
    for (const Target& target : targets) {
        const Sums* all = sums(target.electronicOnly, std::nullopt);
        // One failed sum ends the whole request with its error; no partial progress is returned.
        if (!all)
            return *failure;
        BookProgress entry;
        // A book without a counting receipt has no group and gets zero. For a book of 2024 with
        // receipts of 30 in 2023 and 120 in 2024, `spent` is 150 and `spentInYear` is 120.
        entry.spent = all->value(target.key, foundation::Decimal(0));
        entry.target = *target.book->targetAmount();
        entry.year = target.book->year();
        if (entry.year) {
            const Sums* inYear = sums(target.electronicOnly, entry.year);
            if (!inYear)
                return *failure;
            entry.spentInYear = inYear->value(target.key, foundation::Decimal(0));
        }
        progress.insert(target.book->id(), entry);
    }
    return progress;
}

} // namespace qb::core
