#pragma once

#include "QBCore/Reader/RecurringBills.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Locale.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMimeData;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace qb::core {
class Merchant;
}

namespace qb::ui {

class AddBillReceiptSheet;
class BillRow;
class CaptureCoordinator;
class TemplatesPanel;
class LibraryModel;
class ReceiptActions;

// The month's checklist of recurring bills: which bills came, which are
// skipped, missing or not due yet, the bills of the three months before
// still missing, and the Quillbin 2 templates offered as bills. Made each
// time the window shows it, so it opens on the current month.
//
// It reads on the GUI thread through the window's main context (two
// fetches: the recurring merchants, then the receipts near the month), on a
// change of month and again after every save, which every change it makes
// ends with: the window's actions save at once. The reading queue's count
// and state are shown in place, without reading again.
//
// A line whose menu is open or that a drag hovers over is never made anew
// under it: the lines are rebuilt once it ends. The templates panel stays
// as long as it is shown, with the person's ticks.
class RecurringBillsView : public QWidget {
    Q_OBJECT

public:
    RecurringBillsView(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                       QWidget* parent = nullptr);
    ~RecurringBillsView() override;

    foundation::Date month() const { return month_; }
    // Moves by whole months; no bound either way.
    void moveMonths(int months);
    void showThisMonth();
    bool showsThisMonth() const;

    const std::optional<core::RecurringBills::Checklist>& checklist() const { return checklist_; }
    const QString& currency() const { return currency_; }
    bool showsStillMissing() const { return showsStillMissing_; }
    void setShowsStillMissing(bool shows);
    // "%1 of %2 received"; empty without due lines.
    QString countText() const;
    QString monthTitle() const;
    QList<BillRow*> rows() const;
    AddBillReceiptSheet* addSheet() const;
    TemplatesPanel* templatesPanel() const;
    // The checklist reads done, for tests that count them.
    quint64 loadsDone() const { return loadsDone_; }
    // The currency a line's amounts are shown in: that of its first receipt;
    // else of its expected amount; else of the merchant's latest receipt not
    // in Recently Deleted, the currency the bill comes in; else `library`.
    static QString lineCurrency(const core::RecurringBills::Line& line, const QString& library);

    // == what the lines ask for ==
    void skipAll();
    void openAddSheet(const core::RecurringBills::Line& line);
    void confirmRemoval(const std::shared_ptr<core::Merchant>& merchant);
    bool dropOnLine(const QMimeData& data, const core::RecurringBills::Line& line);

    // Reads the checklist again now (the screen does so after saves by itself).
    void load();

private:
    void scheduleLoad();
    void rebuild();
    // Rebuilds when a rebuild waits and no line holds on any more.
    void rebuildIfReleased();
    bool rowsHoldOn() const;
    void showTemplates();
    void refreshReading();
    void refreshPreparing();
    QWidget* makeHeader();
    QWidget* makeBody();
    QWidget* makeFooter();
    BillRow* makeRow(const core::RecurringBills::Line& line, bool showsMonth);
    QString lineCurrency(const core::RecurringBills::Line& line) const;

    LibraryModel& model_;
    ReceiptActions& actions_;
    QPointer<CaptureCoordinator> capture_;
    foundation::Locale locale_;
    foundation::Date month_;
    std::optional<core::RecurringBills::Checklist> checklist_;
    QString currency_ = QStringLiteral("USD");
    bool showsStillMissing_ = true;
    QList<std::shared_ptr<core::Merchant>> templates_;
    bool templatesLater_ = false;
    bool loadScheduled_ = false;
    bool rebuildPending_ = false;
    quint64 loadsDone_ = 0;
    QPointer<QWidget> sheet_;
    QVBoxLayout* layout_ = nullptr;
    // The templates panel and its divider, above the content.
    QWidget* templatesHolder_ = nullptr;
    QPointer<TemplatesPanel> panel_;
    QWidget* content_ = nullptr;
    QWidget* reading_ = nullptr;
    QLabel* readingText_ = nullptr;
    QList<BillRow*> rows_;
};

} // namespace qb::ui
