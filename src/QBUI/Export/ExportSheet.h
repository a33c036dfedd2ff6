#pragma once

#include "ExportChoices.h"
#include "ExportRun.h"

#include "QBUI/WindowModel/ExportKind.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace qb::ui {

class LibraryModel;
class ReportOptionsForm;

// Where the person exports receipts from a library window: the selected
// receipts or those the window shows (optionally narrowed to a period,
// with or without those still in Needs Review), the options of the kind,
// then a place to save; the export runs on a worker (ExportRun) with its
// progress shown for original files, a failure told in an alert, and the
// sheet closes once the file is written. Window-modal over the library
// window, which presents it for the model's export request. GUI thread
// only.
class ExportSheet : public QDialog {
    Q_OBJECT

public:
    // Asked where to write: a file for `kind` (a folder with `folder`),
    // proposed as `proposedName`; none when the person chose nothing. The
    // sheet's own asks with the system's panels; tests put theirs here.
    using DestinationChooser = std::function<std::optional<QString>(
        QWidget* parent, ExportKind kind, bool folder, const QString& proposedName)>;

    ExportSheet(ExportKind kind, LibraryModel& model, QWidget* parent = nullptr);
    ~ExportSheet() override;

    static void setDestinationChooser(DestinationChooser chooser);

    ExportKind kind() const { return kind_; }
    bool onlySelected() const { return onlySelected_; }
    void setOnlySelected(bool only);
    ExportChoices::Period period() const { return period_; }
    void setPeriod(ExportChoices::Period period);
    qint64 shownCount() const { return shownCount_; }
    qint64 waitingInShown() const { return waitingInShown_; }
    qint64 exportCount() const;
    bool includesWaiting() const;
    bool offersWaiting() const;
    // The counts of the receipts shown are being read.
    bool isCounting() const { return countGeneration_ != countedGeneration_; }
    // The file name an export of one attachment saves alone, with its
    // extension; none when the export is not of one such file.
    std::optional<QString> singleFileName() const;

    // The filter of the receipts shown narrowed to the period.
    core::ReceiptFilter exportFilter() const;
    // What "Export…" takes, with `destination`.
    ExportRun::Snapshot snapshot(const QString& destination) const;
    exporting::PDFReport::Options reportOptions() const;
    QString defaultTitle() const;
    QString defaultSubtitle() const;

    // "Export…": asks where, then runs the export.
    void startExport();
    // Runs the export to `destination` without asking.
    void exportTo(const QString& destination);
    ExportRun* run() const { return run_; }
    // The alert over the sheet while one is shown.
    QMessageBox* alert() const { return alert_; }
    // Shows a progress of original files, as a run reports it.
    void showProgress(std::optional<std::pair<qsizetype, qsizetype>> progress);

    QRadioButton* shownButton() const { return shownButton_; }
    QRadioButton* selectedButton() const { return selectedButton_; }
    QComboBox* periodPicker() const { return periodPicker_; }
    QCheckBox* waitingToggle() const { return waitingToggle_; }
    QCheckBox* perBookToggle() const { return perBook_; }
    QCheckBox* negativeToggle() const { return negative_; }
    QRadioButton* folderButton() const { return folderButton_; }
    ReportOptionsForm* reportOptionsForm() const { return reportOptions_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* progressLabel() const { return progressLabel_; }
    QPushButton* exportButton() const { return exportButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The alert's sentence for missing files.
    static QString missingFilesText(qsizetype missing);

Q_SIGNALS:
    // The counts of the receipts shown arrived.
    void counted();

public Q_SLOTS:
    // Cancel: stops a running export and closes the sheet.
    void reject() override;

private:
    void prepare();
    void recount();
    void refresh();
    void finishRun(const ExportRun::Outcome& outcome);
    void showFailure(const QString& text);
    QWidget* makeKindOptions();

    ExportKind kind_;
    LibraryModel& model_;
    bool onlySelected_ = false;
    ExportChoices::Period period_ = ExportChoices::Period::shown;
    bool includesNeedsReview_ = false;
    qint64 shownCount_ = 0;
    qint64 waitingInShown_ = 0;
    quint64 countGeneration_ = 0;
    quint64 countedGeneration_ = 0;
    std::optional<std::pair<qsizetype, qsizetype>> progress_;

    QRadioButton* shownButton_ = nullptr;
    QRadioButton* selectedButton_ = nullptr;
    QComboBox* periodPicker_ = nullptr;
    QCheckBox* waitingToggle_ = nullptr;
    QCheckBox* perBook_ = nullptr;
    QCheckBox* negative_ = nullptr;
    QRadioButton* zipButton_ = nullptr;
    QRadioButton* folderButton_ = nullptr;
    QLabel* singleFileCaption_ = nullptr;
    QWidget* saveAsRow_ = nullptr;
    ReportOptionsForm* reportOptions_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPointer<ExportRun> run_;
    QPointer<QMessageBox> alert_;
};

} // namespace qb::ui
