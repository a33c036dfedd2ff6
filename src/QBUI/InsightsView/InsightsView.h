#pragma once

#include "QBCore/Insights/InsightsReport.h"
#include "QBCore/Insights/ReceiptFact.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/Foundation/Locale.h"

#include <QMap>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qb::core {
class Book;
}

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;

// The Insights screen: the spending of one calendar year of the window's
// library, for all books or one, all, business or personal receipts,
// narrowed by the window's search. Made each time the window shows
// Insights, so that its choices last for one showing.
//
// Two pieces of work run off the GUI thread, each with a generation that
// drops a result nobody waits for any more: reading the facts (a new reader
// with a context of its own for each read; every read of a showing but the
// first waits 150 ms of quiet, so typing reads once), and computing the
// report from the stored facts (for a change of year, kind or the Needs
// Review choice, without reading). The report shown stays until the next
// one is stored, so the screen never shows parts of two reports and never
// goes back to waiting once it has shown one.
//
// Files pasted or dropped here go to the window's intake (no merchant),
// through the window's own paste command and drop target, which the screen
// leaves to them; the window then shows its receipt list.
class InsightsView : public QWidget {
    Q_OBJECT

public:
    enum class CategoryOrder { amount, name };

    // How long a read after the first waits for quiet.
    static constexpr std::chrono::milliseconds readDelay{150};

    InsightsView(LibraryModel& model, CaptureCoordinator* capture, QWidget* parent = nullptr);
    ~InsightsView() override;

    // == state, for tests and the screens tool ==
    const std::optional<QUuid>& bookID() const { return bookID_; }
    void setBookID(std::optional<QUuid> id);
    const std::optional<int>& chosenYear() const { return chosenYear_; }
    void setChosenYear(std::optional<int> year);
    core::InsightsReport::Kind kind() const { return kind_; }
    void setKind(core::InsightsReport::Kind kind);
    bool includesNeedsReview() const { return includesNeedsReview_; }
    void setIncludesNeedsReview(bool includes);
    CategoryOrder categoryOrder() const { return categoryOrder_; }
    void setCategoryOrder(CategoryOrder order);
    const std::optional<core::InsightsSnapshot>& snapshot() const { return snapshot_; }
    const std::optional<core::InsightsReport>& report() const { return report_; }
    qint64 snapshotVersion() const { return snapshotVersion_; }
    // Reads and computations started, for tests that count them.
    quint64 readsStarted() const { return readsStarted_; }
    quint64 reportsStarted() const { return reportsStarted_; }
    bool isWaiting() const { return !snapshot_ || !report_; }
    // A read or computation is due or under way whose result will be shown.
    bool isBusy() const { return readTimer_.isActive() || awaitingRead_ || awaitingReport_; }

    // == derived values ==
    std::shared_ptr<core::Book> selectedBook() const;
    // The year of the first year, month or quarter token of the search.
    std::optional<int> searchYear() const;
    bool effectiveIncludesNeedsReview() const;
    // The scope of the chosen book (or all), the window's text, its tokens
    // without year tokens, card references resolved.
    core::ReceiptFilter fetchFilter() const;
    int effectiveYear() const;
    QList<int> yearChoices() const;

    // The report of the options' year: in the library's currency, or, when
    // that year holds no receipt in it but holds some in others, in the
    // currency most of them are in (the first code of equal counts), so
    // that a year with receipts always shows them in their own currency.
    static core::InsightsReport yearReport(const QList<core::ReceiptFact>& facts, const QString& baseCurrency,
                                           const core::InsightsReport::Options& options);

    // The sentences above the figures.
    QString summaryText() const;
    struct SummaryInputs {
        int year = 0;
        std::optional<QString> bookName;
        core::InsightsReport::Kind kind = core::InsightsReport::Kind::all;
        qint64 count = 0;
        QString currencyCode;
        bool matchesSearch = false;
        QMap<QString, qint64> otherCurrencies;
        qint64 undatedCount = 0;
        qint64 needsReviewCount = 0;
        bool includesNeedsReview = false;
    };
    static QString summaryText(const SummaryInputs& inputs, const foundation::Locale& locale);

    // The category groups in the list's order.
    QList<core::InsightsReport::Group> listedCategories() const;
    // The share of a category ("0.42"), a merchant's bar fraction.
    static double share(const foundation::Decimal& part, const foundation::Decimal& whole);
    static double merchantFraction(const foundation::Decimal& total, const foundation::Decimal& largest);
    // "+12%", "-5%", "+0%".
    static QString changeText(double change, const foundation::Locale& locale);

Q_SIGNALS:
    // A report was stored and shown.
    void reportShown();

private:
    // The constructor's parts. The page shown while the facts are read.
    QWidget* makeWaitingPage();
    // The report's page: the choices, the summary and the report's cards.
    void makeReportPage();
    // A search, scope or data change reads again; targets show again.
    void followModel();
    struct FetchKey {
        core::ReceiptFilter filter;
        qint64 dataVersion = 0;
        friend bool operator==(const FetchKey&, const FetchKey&) = default;
    };
    struct ReportKey {
        qint64 snapshotVersion = 0;
        int year = 0;
        core::InsightsReport::Kind kind = core::InsightsReport::Kind::all;
        bool includesNeedsReview = false;
        friend bool operator==(const ReportKey&, const ReportKey&) = default;
    };
    struct Loaded {
        core::InsightsSnapshot snapshot;
        QList<int> years;
    };

    void buildChoicesRow(QVBoxLayout* column);
    void refreshBooks();
    void refreshChoices();
    // Starts what the keys ask for: a read when the fetch key changed, a
    // computation when the report key did.
    void keysMayHaveChanged();
    void startRead();
    void read();
    void startReport();
    void showReport();
    QWidget* makeSections();
    QWidget* makeFigureTiles();
    QWidget* makeCategorySection();
    QWidget* makeCategoryList();
    QWidget* makeMerchantList();
    QWidget* makePaymentList();
    QWidget* makeEmptyState();
    bool showsTargets() const;

    LibraryModel& model_;
    CaptureCoordinator* capture_;
    foundation::Locale locale_;
    QList<std::shared_ptr<core::Book>> books_;
    std::optional<QUuid> bookID_;
    std::optional<int> chosenYear_;
    core::InsightsReport::Kind kind_ = core::InsightsReport::Kind::all;
    std::optional<core::InsightsSnapshot> snapshot_;
    QList<int> snapshotYears_;
    std::optional<core::InsightsReport> report_;
    qint64 snapshotVersion_ = 0;
    CategoryOrder categoryOrder_ = CategoryOrder::amount;
    bool includesNeedsReview_ = false;

    std::optional<FetchKey> fetchKey_;
    std::optional<ReportKey> reportKey_;
    bool reportKeySet_ = false;
    quint64 fetchGeneration_ = 0;
    quint64 reportGeneration_ = 0;
    quint64 readsStarted_ = 0;
    quint64 reportsStarted_ = 0;
    bool awaitingRead_ = false;
    bool awaitingReport_ = false;
    QTimer readTimer_;

    QStackedWidget* pages_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QComboBox* bookPicker_ = nullptr;
    QComboBox* yearPicker_ = nullptr;
    QButtonGroup* kindButtons_ = nullptr;
    QLabel* summary_ = nullptr;
    QCheckBox* needsReview_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* sections_ = nullptr;
    QWidget* categoryList_ = nullptr;
    QVBoxLayout* categoryListHolder_ = nullptr;
};

} // namespace qb::ui
