#pragma once

#include "QBLegacyImport/Predecessor/ImportReport.h"

#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace qb::app {

// The window's content when the predecessor's library has been brought
// over: whether every book's count and total match, a row per book, what
// else the import did, and the way on. "Continue" runs `onContinue` with
// false; when the old library held images no receipt used, a second button
// runs it with true, to import those images as well. Shows its inputs and
// nothing else. GUI thread only.
class ImportReportView : public QWidget {
    Q_OBJECT

public:
    ImportReportView(legacyimport::ImportReport report,
                     std::function<void(bool importOrphanImages)> onContinue, QWidget* parent = nullptr);

    QLabel* title() const { return title_; }
    QTableWidget* books() const { return books_; }
    // The summary lines shown, in order.
    const QList<QLabel*>& summaryLines() const { return summary_; }
    // Absent when the report has no orphan images.
    QPushButton* importImagesButton() const { return importImages_; }
    QPushButton* continueButton() const { return continue_; }

private:
    // The constructor's parts, top to bottom, made in this order, each
    // into `content`.
    QHBoxLayout* makeTitle(QWidget& content);
    QTableWidget* makeBooksTable(QWidget& content);
    // Assumes: the table made. A row per book: its counts, total and mark.
    void fillBooks();
    QVBoxLayout* makeSummary(QWidget& content);
    // Import Images (with images not attached to any receipt) and Continue.
    QHBoxLayout* makeButtons(QWidget& content, qint64 orphanCount);
    legacyimport::ImportReport report_;
    std::function<void(bool)> onContinue_;
    QLabel* title_ = nullptr;
    QTableWidget* books_ = nullptr;
    QList<QLabel*> summary_;
    QPushButton* importImages_ = nullptr;
    QPushButton* continue_ = nullptr;
};

} // namespace qb::app
