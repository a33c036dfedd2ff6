/*
 * Builds the options of the PDF report and answers what was chosen. Columns and images live in the
 * defaults, not in the form: a click writes the new choice there, and showColumns() or
 * showImages() reads it back and sets the buttons to match. Title and subtitle are not stored; an
 * empty field stands for the placeholder last given to setPlaceholders().
 */
#include "ReportOptionsForm.h"

#include "ExportChoices.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

using exporting::ReportColumn;
using Images = exporting::PDFReport::Images;

const QString columnsKey = QStringLiteral("reportColumns");
const QString imagesKey = QStringLiteral("reportImages");

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = ScreenStyle::wrappingLabel(text, parent);
    ScreenStyle::setTextStyle(label, ScreenStyle::TextStyle::callout);
    ScreenStyle::setSecondary(label);
    return label;
}

} // namespace

// choices_ is made from the customFields_ member, not from the parameter, which has been moved
// from by then. Members are initialised in the order the class declares them, so customFields_
// must stay declared before choices_.
ReportOptionsForm::ReportOptionsForm(foundation::Defaults& defaults,
                                     QList<std::pair<QUuid, QString>> customFields, QWidget* parent)
    : QWidget(parent)
    , defaults_(defaults)
    , customFields_(std::move(customFields))
    , choices_(ExportChoices::columnChoices(customFields_))
{
    setObjectName(QStringLiteral("reportOptions"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("reportTitle"));
    form->addRow(tr("Title"), title_);
    subtitle_ = new QLineEdit(this);
    subtitle_->setObjectName(QStringLiteral("reportSubtitle"));
    form->addRow(tr("Subtitle"), subtitle_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    const QHash<QUuid, QString> names = ExportChoices::fieldNames(customFields_);
    for (qsizetype i = 0; i < choices_.size(); ++i) {
        const ReportColumn column = choices_[i];
        auto* box = new QCheckBox(column.title(names).value_or(QString()), this);
        box->setObjectName(QStringLiteral("column-") + column.rawValue());
        // Three boxes to a row: the fifth, i = 4, lands in row 1, column 1.
        grid->addWidget(box, int(i / 3), int(i % 3), Qt::AlignLeading);
        boxes_.append(box);
        connect(box, &QCheckBox::toggled, this, [this, column](bool on) {
            // The stored text is read at each click rather than remembered, so a change builds on
            // what the defaults hold now.
            const QString stored = defaults_.text(columnsKey).value_or(QString());
            defaults_.setValue(columnsKey, ExportChoices::toggled(stored, column, on, choices_));
            showColumns();
        });
    }
    form->addRow(tr("Columns"), grid);

    auto* images = new QWidget(this);
    auto* imageColumn = new QVBoxLayout(images);
    imageColumn->setContentsMargins(0, 0, 0, 0);
    auto* group = new QButtonGroup(this);
    // Keep these in the order of the enum's values: showImages() and imagesButton() use the value
    // as an index into imageButtons_.
    const std::pair<Images, QString> choices[] = {{Images::none, tr("No receipt images")},
                                                  {Images::onePerPage, tr("One receipt per page")},
                                                  {Images::grid, tr("Four receipts per page")}};
    for (const auto& [value, label] : choices) {
        auto* button = new QRadioButton(label, images);
        button->setObjectName(QStringLiteral("images-") + foundation::rawValue(value));
        group->addButton(button);
        imageColumn->addWidget(button);
        imageButtons_.append(button);
        // Changing the choice signals twice, off for the old button and on for the new. Just the
        // second is acted on, so the defaults are written once.
        connect(button, &QRadioButton::toggled, this, [this, value = value](bool on) {
            if (!on)
                return;
            defaults_.setValue(imagesKey, foundation::rawValue(value));
            showImages();
        });
    }
    form->addRow(tr("Images"), images);
    onePerPageNote_ = caption(
        tr("Each receipt's page shows its picture with the chosen columns and its notes beside it."), this);
    form->addRow(QString(), onePerPageNote_);
    form->addRow(
        QString(),
        caption(tr("A summary per year with category and tax totals, then the list of receipts."), this));
    // Called last, because they need the filled button lists and onePerPageNote_.
    showColumns();
    showImages();
}

void ReportOptionsForm::setPlaceholders(const QString& title, const QString& subtitle)
{
    title_->setPlaceholderText(title);
    subtitle_->setPlaceholderText(subtitle);
}

// Text of nothing but spaces counts as empty and gives the placeholder; other text comes back
// trimmed.
QString ReportOptionsForm::title() const
{
    const QString typed = title_->text().trimmed();
    return typed.isEmpty() ? title_->placeholderText() : typed;
}

QString ReportOptionsForm::subtitle() const
{
    const QString typed = subtitle_->text().trimmed();
    return typed.isEmpty() ? subtitle_->placeholderText() : typed;
}

// A missing or unknown stored value reads as no images.
Images ReportOptionsForm::images() const
{
    return foundation::fromRaw<Images>(defaults_.text(imagesKey).value_or(QString())).value_or(Images::none);
}

QList<ReportColumn> ReportOptionsForm::columns() const
{
    return ReportColumn::list(defaults_.text(columnsKey));
}

QHash<QUuid, QString> ReportOptionsForm::customFieldNames() const
{
    return ExportChoices::fieldNames(customFields_);
}

// Gives null for a value that has no button.
QRadioButton* ReportOptionsForm::imagesButton(Images images) const
{
    return imageButtons_.value(static_cast<qsizetype>(images));
}

// Counts first, then sets the boxes, because whether a box may be unticked depends on the total.
// With two ticked both are enabled; untick one and the other is disabled until a second is chosen
// again.
void ReportOptionsForm::showColumns()
{
    const QList<ReportColumn> chosen = columns();
    qsizetype ticked = 0;
    for (qsizetype i = 0; i < choices_.size(); ++i)
        ticked += chosen.contains(choices_[i]) ? 1 : 0;
    for (qsizetype i = 0; i < choices_.size(); ++i) {
        QCheckBox* box = boxes_[i];
        const bool on = chosen.contains(choices_[i]);
        // Without this, setChecked() would run the toggle handler, which writes the defaults and
        // calls showColumns() again.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
        // At least one column stays chosen.
        box->setEnabled(!(on && ticked == 1));
    }
}

void ReportOptionsForm::showImages()
{
    const Images current = images();
    for (qsizetype i = 0; i < imageButtons_.size(); ++i) {
        const QSignalBlocker quiet(imageButtons_[i]);
        // The group is exclusive, so checking the current button is what clears the old one. The
        // old button may still signal off, which its handler ignores.
        imageButtons_[i]->setChecked(i == static_cast<qsizetype>(current));
    }
    onePerPageNote_->setVisible(current == Images::onePerPage);
}

} // namespace qb::ui
