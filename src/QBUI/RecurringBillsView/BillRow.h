#pragma once

#include "QBCore/Reader/RecurringBills.h"

#include "Platform/Foundation/Locale.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QVBoxLayout;

namespace qb::core {
class Receipt;
}

namespace qb::ui {

// One line of the month's checklist: the bill's status, its merchant, a
// summary, notices about reading its receipts and a question about a name
// read on one, the amount, quick buttons, a context menu, and files dropped
// on it. It changes nothing itself: every command is one of its actions,
// which the screen gives it.
class BillRow : public QFrame {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const std::shared_ptr<core::Receipt>&)> readAgain;
        std::function<void(const QString& name, bool same)> answer;
        std::function<void(const QUuid& receipt)> show;
        std::function<void()> add;
        std::function<void()> stop;
        std::function<void()> remove;
        std::function<void(bool skipped)> skip;
        // Whether the drop is taken.
        std::function<bool(const QMimeData&)> drop;
    };

    BillRow(const core::RecurringBills::Line& line, bool showsMonth, const QString& currency,
            const foundation::Locale& locale, std::optional<QString> nameToConfirm, bool preparingRecognition,
            Actions actions, QWidget* parent = nullptr);

    const core::RecurringBills::Line& line() const { return line_; }
    // At least one receipt of the line waits to be read or is being read.
    bool isBeingRead() const;
    // The first receipt whose reading failed.
    std::shared_ptr<core::Receipt> failedReceipt() const;
    QString summaryText() const;
    // What the amount column shows, top line first.
    QStringList amountTexts() const;
    QString statusName() const;
    // The quick buttons, in order.
    QList<QPushButton*> quickButtons() const { return quickButtons_; }
    // The context menu's item texts, "-" for the divider.
    QStringList menuItems() const;
    bool isTargeted() const { return targeted_; }
    // The context menu while it is shown: a popup of its own, never a
    // nested event loop on this line's stack, so whatever the line's actions
    // or a reload do meanwhile, nothing returns into a line that is gone.
    QMenu* openMenu() const;
    // A menu or a drag over the line is under way: the screen keeps the
    // line until it ends.
    bool holdsOn() const;
    bool preparingRecognition() const { return preparingRecognition_; }
    // Shows or hides the notice about preparing text recognition in place.
    void setPreparingRecognition(bool preparing);

    // The month of `start` and its year ("March 2026").
    static QString monthTitle(foundation::Date start, const foundation::Locale& locale);

Q_SIGNALS:
    // The menu closed or the drag left: what holdsOn reported has ended.
    void released();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The constructor's parts, left to right, made in this order.
    // What the bill's status is, or the reading under way.
    QWidget* makeStatusColumn();
    // The name, the summary and the notices under it.
    QVBoxLayout* makeText();
    // Assumes: the reading of `failed` failed. Its notice, with Read Again.
    QWidget* makeFailedNotice(const std::shared_ptr<core::Receipt>& failed);
    // Assumes: a name to confirm. The question whether it counts as this bill.
    QHBoxLayout* makeNameQuestion();
    // The amounts, right-aligned.
    QVBoxLayout* makeAmounts();
    // The buttons of what the line's status allows.
    QWidget* makeQuickButtons();

    QString money(const foundation::Decimal& amount) const;
    void setTargeted(bool targeted);
    void refreshNotices();

    core::RecurringBills::Line line_;
    bool showsMonth_;
    QString currency_;
    foundation::Locale locale_;
    std::optional<QString> nameToConfirm_;
    bool preparingRecognition_;
    Actions actions_;
    QList<QPushButton*> quickButtons_;
    QWidget* preparingNotice_ = nullptr;
    QWidget* failedNotice_ = nullptr;
    QPointer<QMenu> menu_;
    bool targeted_ = false;
};

} // namespace qb::ui
