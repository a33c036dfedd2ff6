#pragma once

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptSort.h"
#include "QBCore/Reader/BookProgress.h"
#include "QBCore/Reader/ReceiptTotals.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/PersistentIdentifier.h"
#include "Platform/ObjectStore/StoreError.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContainer;
class ModelContext;
} // namespace qb::objectstore

namespace qb::ui {

namespace detail {
struct CountsLane;
}

// The numbers a library window shows beside its lists: the counts of the
// special lists, a count per book and folder for the sidebar, the totals of the window's query with every
// book's progress, and how many of this month's bills are still missing.
// Owned by the window's LibraryModel, which calls the refresh operations
// and forwards the fields.
//
// Each kind of work runs on a thread of its own, in a context of its own on
// the library's container, so it reads only what has been saved: a new one
// for each run, but for the list's pages and orders, whose context stays
// from one run to the next (until a run is interrupted) and so reads through
// the pages the last one warmed. Results
// come back to the GUI thread as plain values through queued signals; the
// fields are written only there and announce only real changes. A newer
// request of a kind outdates the older one: the older run's store query is
// interrupted and whatever it answers is dropped (a generation counter per
// kind decides).
//
// Lives on the GUI thread. Destroying it interrupts what runs and waits for
// the threads to end; the container must outlive it (it holds a share).
class LibraryCounts : public QObject {
    Q_OBJECT

public:
    using SidebarCounts = QHash<core::ReceiptFilter::Scope, qint64>;
    using BookProgressMap = QHash<QUuid, core::BookProgress>;

    // The kinds of work, each with its own thread and generation.
    enum class Work { sidebarCounts, totals, missingBills, search, specialCounts, matchingCount };
    Q_ENUM(Work)

    // What a totals run answers: nothing when either read failed.
    struct TotalsAnswer {
        bool ok = false;
        core::ReceiptTotals totals;
        BookProgressMap bookProgress;
    };

    // The live receipts of the special lists.
    struct SpecialCounts {
        qint64 needsReview = 0;
        qint64 uncategorized = 0;
        qint64 warranties = 0;
        qint64 openReturns = 0;
        friend bool operator==(const SpecialCounts&, const SpecialCounts&) = default;
    };

    // What a search answers: the ids of the first page in fetched order,
    // and how many receipts match when the page holds them all (a larger
    // count is asked for with countMatching(), so the page comes first).
    // For an order found from stored fields (ReceiptSortKeys::ordersList)
    // the answer holds instead every match's primary key in order.
    struct SearchAnswer {
        std::optional<qint64> count;
        QList<QUuid> ids;
        std::optional<QList<qint64>> orderedKeys;
    };

    // What the page lane is asked for the list's order: the window's query
    // (its card references resolved) and sort, how many of the first matches
    // an order the store pages needs (0: every match), and whether each
    // match's id, currency and total come too (for a selection of every
    // match, which needs no receipt loaded).
    struct OrderRequest {
        core::ReceiptFilter filter;
        core::ReceiptSort sort = core::ReceiptSort::dateNewest;
        core::ReceiptThenBy thenBy = core::ReceiptThenBy::dateNewest;
        bool reversed = false;
        // The custom field of a customField sort, and its direction.
        std::optional<QUuid> sortField;
        bool sortAscending = true;
        int limit = 0;
        bool withFacts = false;
    };

    // One match's id, currency and total, as saved.
    struct ReceiptFacts {
        QUuid id;
        QString currencyCode;
        foundation::Decimal total;
    };

    // The facts of every match: each key's at its position, and, made on the
    // worker so that the GUI thread takes them as they are, the set of ids,
    // each id's position, and the count and totals per currency.
    struct MatchFacts {
        QList<ReceiptFacts> facts;
        QSet<QUuid> ids;
        QHash<QUuid, qsizetype> positionOfID;
        QHash<QString, qint64> counts;
        QHash<QString, foundation::Decimal> totals;
    };

    // The order found: the primary keys of the matches in list order, every
    // one when `complete` (always for an order worked out in memory), else
    // the first `limit`; with facts, those of every key.
    struct OrderAnswer {
        QList<qint64> keys;
        bool complete = false;
        std::optional<MatchFacts> facts;
    };

    // The wait between the last save and the missing-bills recount.
    static constexpr std::chrono::milliseconds missingBillsDelayAfterSave{500};

    // `defaults` holds "showsSidebarCounts"; it must outlive this object.
    explicit LibraryCounts(std::shared_ptr<objectstore::ModelContainer> container,
                           foundation::Defaults& defaults = foundation::Defaults::standard(),
                           QObject* parent = nullptr);
    ~LibraryCounts() override;
    LibraryCounts(const LibraryCounts&) = delete;
    LibraryCounts& operator=(const LibraryCounts&) = delete;

    // Book and folder scopes only; a scope without a key shows no number.
    const SidebarCounts& sidebarCounts() const { return sidebarCounts_; }
    qint64 missingBillsCount() const { return missingBillsCount_; }
    const SpecialCounts& specialCounts() const { return specialCounts_; }
    const core::ReceiptTotals& totals() const { return totals_; }
    const BookProgressMap& bookProgress() const { return bookProgress_; }

    // With "showsSidebarCounts" on, recounts every book and folder in the
    // background; with it off, outdates any recount and empties the counts.
    void refreshSidebarCounts();
    // Recounts the special lists in the background; a failed count leaves
    // the counts as they are.
    void refreshSpecialCounts();
    // Computes the totals of `filter` (the window's query, its card
    // references resolved by the caller; any left are resolved against the
    // saved cards) and the progress of every book. A failed read leaves both
    // fields as they are.
    void refreshTotals(const core::ReceiptFilter& filter);
    // Counts the receipts `filter` matches and fetches the ids of its first
    // page (`limit` rows, or every match for a sort the store cannot page)
    // in the background; the answer, or nothing when a read failed, comes
    // through searchAnswered() with the generation returned here. A newer
    // search or cancelSearch() outdates it.
    quint64 search(const core::ReceiptFilter& filter, core::ReceiptSort sort, core::ReceiptThenBy thenBy,
                   bool reversed, int limit);
    void cancelSearch();
    // Counts the receipts `filter` matches in the background; the answer,
    // or nothing when the count failed, comes through matchingCounted()
    // with the generation returned here. A newer count or
    // cancelMatchingCount() outdates it.
    quint64 countMatching(const core::ReceiptFilter& filter);
    void cancelMatchingCount();
    // Finds the receipts of the list from `offset` to its end in the
    // background (the store walks every row before a page to find it, which
    // takes long deep in a large library, so it walks once for every page
    // after); their primary keys in list order, or nothing when the read
    // failed, come through restFound() with the generation returned here. A
    // newer request or cancelPage() outdates it.
    quint64 findRest(const core::ReceiptFilter& filter, core::ReceiptSort sort, core::ReceiptThenBy thenBy,
                     bool reversed, int offset);
    void cancelPage();
    // Finds the list's order on the page lane (the lane of findRest(), which
    // it outdates, as a newer findRest() or cancelPage() outdates it); the
    // answer, or nothing when a read failed, comes through orderFound() with
    // the generation returned here. Only saved changes count.
    quint64 findOrder(const OrderRequest& request);
    // Recounts the missing bills of the current month now (at construction
    // of the window, when changes arrive from another device).
    void refreshMissingBills();
    // Called for every save: recounts the missing bills once the saves have
    // been quiet for the delay (missingBillsDelayAfterSave unless set).
    void scheduleMissingBills();
    bool missingBillsScheduled() const { return billsTimer_.isActive(); }

    std::chrono::milliseconds missingBillsDelay() const { return billsTimer_.intervalAsDuration(); }
    // Tests shorten the delay so that they never wait for real time.
    void setMissingBillsDelay(std::chrono::milliseconds delay);

    // The background steps, on the caller's thread and `context`.
    //
    // One entry per book and per folder whose count succeeded: a book's
    // receipts, a plain folder's receipts, a smart folder's stored filter
    // (its own scope, text and tokens, card references resolved in
    // `context`). A failed fetch of books or folders gives no entries of that
    // kind; a smart folder whose filter does not decode gives none.
    static SidebarCounts fetchSidebarCounts(objectstore::ModelContext& context);
    // Nothing when a count failed.
    static std::optional<SpecialCounts> fetchSpecialCounts(objectstore::ModelContext& context);
    // The last-four strings of the card `cardID`; empty when there is no
    // such card or the fetch fails.
    static QStringList fetchCardNumbers(const QUuid& cardID, objectstore::ModelContext& context);
    // The primary keys of fetched identifiers, in order; none when the
    // fetch failed.
    static std::optional<QList<qint64>>
    primaryKeys(const objectstore::StoreResult<std::vector<objectstore::PersistentIdentifier>>& ids);
    // The totals of `filter` and every book's progress.
    static TotalsAnswer fetchTotals(const core::ReceiptFilter& filter, objectstore::ModelContext& context,
                                    const foundation::Calendar& calendar);
    // The first-page ids of a search, with the count when the page holds
    // every match; nothing when a read failed.
    static std::optional<SearchAnswer> fetchSearch(const core::ReceiptFilter& filter, core::ReceiptSort sort,
                                                   core::ReceiptThenBy thenBy, bool reversed, int limit,
                                                   objectstore::ModelContext& context);
    // The order of fetchOrder()'s request; nothing when a read failed.
    static std::optional<OrderAnswer> fetchOrder(const OrderRequest& request,
                                                 objectstore::ModelContext& context);
    // Still-missing bills of the month holding `now`; 0 when the checklist
    // fails. Without recurring merchants no receipt is read.
    static qint64 fetchMissingBills(objectstore::ModelContext& context, foundation::Date now,
                                    const foundation::Calendar& calendar);

Q_SIGNALS:
    void sidebarCountsChanged();
    void specialCountsChanged();
    void missingBillsCountChanged();
    void totalsChanged();
    void bookProgressChanged();
    // A current (not outdated) answer of `work` arrived and was taken,
    // whether it changed anything or not; a failed totals read included.
    void refreshed(qb::ui::LibraryCounts::Work work);
    // The answer of the search of `generation`; only the current one arrives.
    void searchAnswered(quint64 generation, const std::optional<qb::ui::LibraryCounts::SearchAnswer>& answer);
    // The count of the request of `generation`; only the current one arrives.
    void matchingCounted(quint64 generation, const std::optional<qint64>& count);
    // The rest of the list of the request of `generation`; only the current
    // one arrives.
    void restFound(quint64 generation, const std::optional<QList<qint64>>& keys);
    // The order of the request of `generation`; only the current one arrives.
    void orderFound(quint64 generation, const std::optional<qb::ui::LibraryCounts::OrderAnswer>& answer);

private:
    using Lane = detail::CountsLane;

    // Outdates what runs in `lane` and returns the new generation.
    static quint64 outdate(Lane& lane);
    void takeSidebarCounts(quint64 generation, const SidebarCounts& counts);
    void takeSpecialCounts(quint64 generation, const std::optional<SpecialCounts>& counts);
    void takeMatchingCount(quint64 generation, const std::optional<qint64>& count);
    void takeRest(quint64 generation, const std::optional<QList<qint64>>& keys);
    void takeOrder(quint64 generation, const std::optional<OrderAnswer>& answer);
    void takeTotals(quint64 generation, const TotalsAnswer& answer);
    void takeMissingBills(quint64 generation, qint64 count);
    void takeSearch(quint64 generation, const std::optional<SearchAnswer>& answer);

    // Fixed after construction.
    std::shared_ptr<objectstore::ModelContainer> container_;
    foundation::Defaults& defaults_;
    std::unique_ptr<Lane> countsLane_;
    std::unique_ptr<Lane> totalsLane_;
    std::unique_ptr<Lane> billsLane_;
    std::unique_ptr<Lane> searchLane_;
    std::unique_ptr<Lane> specialLane_;
    std::unique_ptr<Lane> matchingLane_;
    std::unique_ptr<Lane> pageLane_;

    // GUI thread only.
    QTimer billsTimer_;
    SidebarCounts sidebarCounts_;
    SpecialCounts specialCounts_;
    qint64 missingBillsCount_ = 0;
    core::ReceiptTotals totals_;
    BookProgressMap bookProgress_;
};

} // namespace qb::ui
