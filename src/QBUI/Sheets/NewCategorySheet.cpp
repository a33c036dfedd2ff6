#include "NewCategorySheet.h"

#include "NameForm.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/TaxLineTitles.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Vocabulary/CategoriesTagsBooks.h"

#include "Platform/Foundation/RawEnum.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qb::ui {

using core::TaxLine;

NewCategorySheet::NewCategorySheet(LibraryModel& model, OnCreate onCreate, QWidget* parent)
    : QDialog(parent)
    , model_(&model)
    , onCreate_(std::move(onCreate))
    , name_(new QLineEdit(this))
    , taxLine_(new QComboBox(this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("New Category"));
    setFixedWidth(400);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    QLabel* title = ScreenStyle::plainLabel(tr("New Category"), this);
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::title3, QFont::DemiBold);
    column->addWidget(title);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(ScreenStyle::plainLabel(tr("Name"), this), name_);
    // The long titles would take the labels' room: the picker shows what fits.
    taxLine_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    taxLine_->setMinimumContentsLength(16);
    taxLine_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    taxLine_->addItem(tr("None"));
    for (const TaxLine line : foundation::allCases<TaxLine>())
        taxLine_->addItem(titleText(line), foundation::rawValue(line));
    form->addRow(ScreenStyle::plainLabel(tr("Tax form line"), this), taxLine_);
    column->addLayout(form);
    // Under the form, where the column gives the wrapped note its height.
    QLabel* note = ScreenStyle::wrappingLabel(
        tr("Symbol, color and deductible percentage can be changed in Settings > Categories."), this);
    QFont caption = note->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note->setFont(caption);
    ScreenStyle::setSecondary(note);
    column->addWidget(note);

    // The desktop orders the buttons and gives them its icons.
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancel_->setText(tr("Cancel"));
    create_ = buttons->addButton(QDialogButtonBox::Ok);
    create_->setText(tr("Create"));
    column->addWidget(buttons);
    // Return presses "Create" alone, and only while it is enabled; Escape rejects.
    cancel_->setAutoDefault(false);
    create_->setAutoDefault(false);
    create_->setDefault(true);
    create_->setEnabled(false);
    connect(name_, &QLineEdit::textChanged, this,
            [this](const QString& text) { create_->setEnabled(!NameForm::isBlank(text)); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, &NewCategorySheet::create);
}

std::optional<TaxLine> NewCategorySheet::taxLine() const
{
    return foundation::fromRaw<TaxLine>(taxLine_->currentData().toString());
}

void NewCategorySheet::setTaxLine(std::optional<TaxLine> line)
{
    taxLine_->setCurrentIndex(line ? taxLine_->findData(foundation::rawValue(*line)) : 0);
}

NewCategorySheet* NewCategorySheet::openOver(QWidget* parent, LibraryModel& model, OnCreate onCreate,
                                             std::function<void()> onClosed)
{
    auto* sheet = new NewCategorySheet(model, std::move(onCreate), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (onClosed)
        connect(sheet, &QDialog::finished, parent, [onClosed = std::move(onClosed)] { onClosed(); });
    sheet->open();
    return sheet;
}

void NewCategorySheet::create()
{
    if (NameForm::isBlank(name_->text()))
        return;
    if (!model_) {
        reject();
        return;
    }
    const auto found =
        core::LibraryActions::findOrCreateCategory(name_->text(), taxLine(), model_->mainContext());
    // Categories that cannot be read make none: the sheet keeps its input.
    if (!found.ok() || !*found)
        return;
    // A failed save is the save status's to report; the category stays in
    // the context and is handed on all the same.
    (void)model_->saveNow();
    const std::shared_ptr<core::ReceiptCategory> category = *found;
    if (onCreate_)
        onCreate_(category);
    accept();
}

} // namespace qb::ui
