#pragma once

#include "QBExport/Report/PDFReport.h"
#include "QBExport/Report/ReportColumn.h"

#include <QCheckBox>
#include <QList>
#include <QRadioButton>
#include <QWidget>

#include <utility>

class QLabel;
class QLineEdit;

namespace qb::foundation {
class Defaults;
} // namespace qb::foundation

namespace qb::ui {

// The options of a PDF report in the export sheet: a title and subtitle
// (their placeholders the words the window's view gives), the columns of
// the receipt table as checkboxes in rows of three, and how pictures are
// drawn. The column and picture choices are the settings "reportColumns"
// and "reportImages" and carry over to the next export; the texts start
// empty. GUI thread only.
class ReportOptionsForm : public QWidget {
    Q_OBJECT

public:
    // `customFields` (id, name) are the library's custom fields that are
    // not archived, in their order.
    ReportOptionsForm(foundation::Defaults& defaults, QList<std::pair<QUuid, QString>> customFields,
                      QWidget* parent = nullptr);

    // The words used when nothing is typed.
    void setPlaceholders(const QString& title, const QString& subtitle);

    // The typed texts trimmed, or the placeholders.
    QString title() const;
    QString subtitle() const;
    exporting::PDFReport::Images images() const;
    QList<exporting::ReportColumn> columns() const;
    QHash<QUuid, QString> customFieldNames() const;

    QLineEdit* titleField() const { return title_; }
    QLineEdit* subtitleField() const { return subtitle_; }
    const QList<QCheckBox*>& columnBoxes() const { return boxes_; }
    QRadioButton* imagesButton(exporting::PDFReport::Images images) const;

private:
    void showColumns();
    void showImages();

    foundation::Defaults& defaults_;
    QList<std::pair<QUuid, QString>> customFields_;
    QList<exporting::ReportColumn> choices_;
    QLineEdit* title_ = nullptr;
    QLineEdit* subtitle_ = nullptr;
    QList<QCheckBox*> boxes_;
    QList<QRadioButton*> imageButtons_;
    QLabel* onePerPageNote_ = nullptr;
};

} // namespace qb::ui
