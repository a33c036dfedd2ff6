#pragma once

#include "QBExport/CsvImport/CSVImportPlan.h"

#include <QAbstractScrollArea>
#include <QList>

#include <optional>

class QComboBox;
class QLabel;

namespace qb::ui {

// A cell's text as one line of at most `longest` characters: line breaks
// and tabs become spaces, control characters go, and a longer text ends
// in "…". For labels that must keep their height whatever a file holds.
QString csvShownLine(QStringView text, qsizetype longest);

// The sideways strip of column cards of the CSV import sheet, one card per
// column of the plan (header text, a picker of the field it feeds, the
// first data row's value), each 140 wide and 10 apart. Only the cards in
// view exist, made as the strip scrolls, so a file of any width shows
// every column at the cost of a screenful of cards. The plan is the
// sheet's and must outlive the strip; the strip only reads it. GUI thread
// only.
class CSVColumnStrip : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 140;
    static constexpr int kSpacing = 10;

    explicit CSVColumnStrip(const exporting::CSVImportPlan& plan, QWidget* parent = nullptr);
    ~CSVColumnStrip() override;

    qsizetype columnCount() const { return count_; }
    // Builds the cards again after the plan's columns changed.
    void reload();
    // Sets each card's picker to the plan's mapping.
    void showChoices();
    // Scrolls so that the card of column `index` is in view.
    void scrollToColumn(qsizetype index);
    // The columns whose cards exist now, in order.
    QList<qsizetype> shownColumns() const;
    // The picker of column `index` while its card exists, else null.
    QComboBox* pickerOf(qsizetype index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The caption text style of the cards, from `base`.
    static QFont captionFont(QFont base);

Q_SIGNALS:
    // The person chose a field (none is "Ignore") for column `index`.
    void columnChosen(qsizetype index, std::optional<exporting::CSVColumn> column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    // Tab goes from card to card in column order, scrolling to each, and
    // past the first or the last column out of the strip.
    bool focusNextPrevChild(bool next) override;

private:
    struct Card {
        QWidget* widget = nullptr;
        QLabel* title = nullptr;
        QComboBox* picker = nullptr;
        QLabel* sample = nullptr;
        qsizetype index = -1;
    };
    Card makeCard();
    void fill(Card& card, qsizetype index);
    void updateScrollBar();
    void placeCards();
    // Scrolls as little as brings the card of column `index` whole into
    // view.
    void ensureShown(qsizetype index);
    qint64 offset() const;
    int cardHeight() const;

    const exporting::CSVImportPlan& plan_;
    qsizetype count_ = 0;
    // Scroll bar units are pixels divided by this, so that a strip wider
    // than an int counts still scrolls to its last card.
    qint64 scale_ = 1;
    QList<Card> cards_;
};

} // namespace qb::ui
