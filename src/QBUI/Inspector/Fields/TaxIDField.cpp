/*
 * Writes the typed tax identifier to the receipt on every edit and shows the check digit warning
 * for what is stored. An edit goes through typing_ to commitText(), and finished() leads back to
 * show(), which leaves the text alone where it already stands for the stored value.
 */
#include "TaxIDField.h"

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/TaxIDValidator.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qb::ui {

TaxIDField::TaxIDField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , text_(new QLineEdit(this))
    , warning_(warningLabel(tr("This AFM does not pass the check digit test.")))
{
    text_->setAccessibleName(tr("Tax ID"));
    rows()->addWidget(text_);
    rows()->addWidget(warning_);
    // textEdited comes from the person's editing only, so the setText() in show() does not start
    // another commit.
    connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!receipt())
            return;
        typing_.write(this->model().mainContext().undoManager(), receipt().get(), [&] {
            finished(edits().commitText(EditedField::taxID, *receipt(), text, foundation::Locale::current()));
        });
    });
}

void TaxIDField::setRegion(core::RegionProfile region)
{
    region_ = region;
    refresh();
}

std::optional<QString> TaxIDField::checkMessage(const std::optional<QString>& taxID,
                                                core::RegionProfile region)
{
    if (!taxID || taxID->isEmpty())
        return std::nullopt;
    // Only a failed Greek AFM gives a message; any other result, invalid ones of another kind
    // included, passes silently.
    const auto result = core::TaxIDValidator::validate(*taxID, region);
    if (result == core::TaxIDValidator::Result::invalid(core::TaxIDValidator::Kind::greekAFM))
        return tr("This AFM does not pass the check digit test.");
    return std::nullopt;
}

void TaxIDField::show(const core::Receipt& receipt)
{
    // A typed blank stores nothing: storedText() then equals the receipt's absent value, so the
    // blank and the cursor stay.
    const std::optional<QString> stored = receipt.merchantTaxID();
    // While typing, the text stays as typed: blanks store nothing yet show.
    if (FieldRule::of(EditedField::taxID).storedText(text_->text()) != stored)
        text_->setText(stored.value_or(QString()));
    warning_->setVisible(checkMessage(stored, region_).has_value());
}

} // namespace qb::ui
