#pragma once

#include "QBUI/WindowModel/CSVImportRequest.h"

#include "QBCore/Model/RegionProfile.h"

#include <QDialog>
#include <QPointer>
#include <QUuid>

#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace qb::ui {

class CSVColumnStrip;
class LibraryModel;

// The sheet in which the person sees how a chosen CSV file will come into
// the library, adjusts it and imports it: the recognised layout, the book
// the receipts go to, the encoding, date order and decimal separator of
// files that are not our own, what each column of a spreadsheet holds
// (every column, and what to do while no column feeds the total or the
// date), a preview of at most 100 ready receipts, at most 50 lines of
// problems and of characters taken out, and the counts. Whatever the file
// holds, every text is shown on one line and the sheet stays within the
// screen. The rows are read again on a worker whenever the encoding,
// the mapping, the date order or the decimal separator changes (a newer
// reading replaces an older one still running); the import runs on a
// worker through the model (LibraryModel::startCSVImport). While it runs
// the Cancel button reads "Close": the sheet may go, and the window then
// reports how the import ended. Window-modal over the library window, which
// presents it for the model's csvImport. GUI thread only.
class CSVImportSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr qsizetype kPreviewRows = 100;
    static constexpr qsizetype kProblemLines = 50;

    CSVImportSheet(const CSVImportRequest& request, LibraryModel& model, QWidget* parent = nullptr);
    ~CSVImportSheet() override;

    const CSVImportRequest& request() const { return request_; }
    const exporting::CSVImportPlan& plan() const { return plan_; }
    const QList<exporting::CSVImportPlan::Row>& rows() const { return rows_; }
    QList<exporting::ExportReceipt> readyReceipts() const;
    QList<exporting::CSVImportPlan::Row> problemRows() const;
    bool isValidating() const { return validating_; }
    bool isImporting() const { return importing_; }
    core::RegionProfile region() const { return region_; }
    const QString& currency() const { return currency_; }

    const std::optional<QUuid>& bookID() const { return bookID_; }
    void setBookID(const std::optional<QUuid>& id);
    // Reads the file again in `encoding` (on a worker); a reading that
    // gives no plan changes nothing.
    void setEncoding(exporting::CSVReader::Encoding encoding);
    void setDateOrder(exporting::CSVImportPlan::DateOrder order);
    // The person's choice of the amounts' format: from now on it is theirs,
    // and mapping a column no longer guesses it.
    void setDecimalSeparator(QChar separator);
    // The field column `index` feeds; none is "Ignore".
    std::optional<exporting::CSVColumn> columnChoice(qsizetype index) const;
    // Maps column `index` to `column`, unmapping every other column that
    // fed it: a field is fed by one column at most. Mapping an amount
    // guesses the amounts' format again from the values of the amount
    // columns, unless the person chose it.
    void setColumnChoice(qsizetype index, std::optional<exporting::CSVColumn> column);
    // The Import button.
    void startImport();

    // The texts of the sheet, for the alerts and the problem list.
    static QString formatDescription(exporting::CSVImportPlan::Format format);
    static QString resultMessage(const exporting::CSVImportResult& result);
    static QString problemText(const exporting::CSVImportPlan::Problem& problem);
    static QString noteText(const exporting::CSVImportPlan::Note& note);
    // A row's line of the problem list: its problems, then its notes.
    static QString problemLine(const exporting::CSVImportPlan::Row& row);
    // True when most ready receipts of an own file have a negative total.
    bool warnsOfNegativeTotals() const;

    // The footer's count: of the rows with problems when there are any,
    // else of the receipts ready.
    QLabel* footer() const;
    QLabel* negativeWarning() const { return negativeWarning_; }
    // What to do while no column feeds the total or the date.
    QLabel* mappingHint() const { return mappingHint_; }
    // What mapping a column did to, or found about, the amounts' format.
    QLabel* amountsNote() const { return amountsNote_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* cancelButton() const { return cancel_; }
    QTableWidget* preview() const { return preview_; }
    QListWidget* problemList() const { return problems_; }
    // The strip of column cards; null unless the file is a spreadsheet.
    CSVColumnStrip* mappingStrip() const;
    QComboBox* bookPicker() const { return bookPicker_; }
    QComboBox* encodingPicker() const { return encodingPicker_; }
    QComboBox* datesPicker() const { return datesPicker_; }
    QComboBox* amountsPicker() const { return amountsPicker_; }
    // The alert over the sheet while one is shown.
    QMessageBox* alert() const { return alert_; }

Q_SIGNALS:
    // A validation finished for the current reading inputs.
    void validated();

private:
    // The constructor's parts, top to bottom, made in this order.
    // The file's name, what it holds and the warning about negative totals.
    QVBoxLayout* makeTitleBlock();
    // What scrolls between the title and the buttons.
    QScrollArea* makeBody();
    // The book, encoding, dates and amounts pickers.
    QWidget* makeOptions();
    // The first rows as they would be imported.
    QTableWidget* makePreview();
    QListWidget* makeProblemList();
    // The counts, Cancel, the busy bar and Import.
    QHBoxLayout* makeFooter();
    // Assumes: every control made.
    void connectControls(LibraryModel& model);
    // The library's books that are not archived, in the sidebar's order.
    void listBooks(LibraryModel& model);

    struct ReadingKey {
        exporting::CSVReader::Encoding encoding;
        QList<std::optional<exporting::CSVColumn>> mapping;
        exporting::CSVImportPlan::DateOrder dateOrder;
        QChar decimalSeparator;
        friend bool operator==(const ReadingKey&, const ReadingKey&) = default;
    };
    ReadingKey key() const;
    void validateIfChanged();
    void validate();
    void takeRows(quint64 generation, QList<exporting::CSVImportPlan::Row> rows);
    void buildOptions();
    void buildMapping();
    void refreshPickers();
    void refreshHints();
    void guessAmountsAfterMapping(qsizetype index);
    void refresh();
    void fitToScreen();
    void importEnded(const CSVImportOutcome& outcome);
    void showAlert(const QString& title, const QString& message, bool closesSheet);

    CSVImportRequest request_;
    QPointer<LibraryModel> model_;
    core::RegionProfile region_ = core::RegionProfile::unitedStates;
    QString currency_;

    // GUI thread only.
    exporting::CSVImportPlan plan_;
    std::optional<QUuid> bookID_;
    QList<exporting::CSVImportPlan::Row> rows_;
    bool validating_ = true;
    bool importing_ = false;
    // The person chose the amounts' format; mapping leaves it be.
    bool amountsChosen_ = false;
    std::optional<ReadingKey> lastKey_;
    quint64 generation_ = 0;
    quint64 readGeneration_ = 0;
    QList<QUuid> bookIDs_;

    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* negativeWarning_ = nullptr;
    QLabel* mappingHint_ = nullptr;
    QLabel* amountsNote_ = nullptr;
    QWidget* options_ = nullptr;
    QComboBox* bookPicker_ = nullptr;
    QComboBox* encodingPicker_ = nullptr;
    QComboBox* datesPicker_ = nullptr;
    QComboBox* amountsPicker_ = nullptr;
    QScrollArea* body_ = nullptr;
    CSVColumnStrip* strip_ = nullptr;
    QTableWidget* preview_ = nullptr;
    QListWidget* problems_ = nullptr;
    QLabel* footer_ = nullptr;
    QLabel* problemFooter_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* import_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace qb::ui
