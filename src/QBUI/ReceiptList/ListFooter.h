#pragma once

#include "QBCore/Reader/ReceiptTotals.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace qb::ui {

class AmountStrip;
class LibraryModel;

// The strip under the receipt table: how many receipts the list holds (or
// that a search runs), what is being read and imported, the sums of a
// selection of two or more, and the list's sums, one per currency. Shows
// only what it is given. In a narrow pane the words stay whole and the sums
// give way, whole sums first and "+N more" for the rest (AmountStrip), so a
// figure is never cut. GUI thread only.
class ListFooter : public QWidget {
    Q_OBJECT

public:
    struct Values {
        // All that match the window's query, loaded or not.
        qint64 count = 0;
        core::ReceiptTotals totals;
        // None hides the selection part.
        std::optional<core::ReceiptTotals> selected;
        // Receipts waiting to be read automatically.
        qint64 reading = 0;
        // (done, total) while an import runs.
        std::optional<std::pair<qint64, qint64>> importing;
        bool searching = false;

        friend bool operator==(const Values&, const Values&) = default;
    };
    // The model's count, totals, selection sums and search state, with what
    // the window knows of reading and importing.
    static Values valuesOf(const LibraryModel& model, qint64 reading,
                           std::optional<std::pair<qint64, qint64>> importing);

    explicit ListFooter(QWidget* parent = nullptr);

    const Values& values() const { return values_; }
    void setValues(const Values& values);

    // What the footer reads out, left to right, as one line.
    QString accessibleText() const;

private:
    void rebuildAmounts();

    Values values_;
    QLabel* count_;
    QLabel* reading_;
    QLabel* importing_;
    QLabel* selectedCount_;
    AmountStrip* selectedAmounts_;
    QWidget* divider_;
    AmountStrip* totalAmounts_;
};

} // namespace qb::ui
