/*
 * Offers the document types in a pop-up and stores the picked one through the receipt edits. Each
 * type's entry carries its id, and chooseType() looks that id up again in the vocabulary, so a
 * type gone in between is noticed before anything is written.
 */
#include "DocumentTypeField.h"

#include "FilingLists.h"
#include "KeyboardPopUp.h"

#include "QBUI/ReceiptEditing/FilingVocabulary.h"
#include "QBUI/Shared/ColorFromHex.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Receipt.h"

#include <QUuid>
#include <QVBoxLayout>

namespace qb::ui {

DocumentTypeField::DocumentTypeField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , popUp_(new KeyboardPopUp(this))
{
    rows()->addWidget(popUp_, 0, Qt::AlignLeading);
}

void DocumentTypeField::chooseType(const QVariant& choice)
{
    if (!receipt())
        return;
    // A value naming nothing that is there any more changes nothing.
    const auto chosen = FilingLists::withValue(FilingVocabulary::of(model()).documentTypes(), choice);
    // Null passes although the lookup finds nothing: it is the value of "Default" and stores no
    // type.
    if (!choice.isNull() && !chosen)
        return;
    edits().setDocumentType(*receipt(), chosen);
    committed();
}

void DocumentTypeField::show(const core::Receipt& receipt)
{
    QList<KeyboardPopUp::Item> items;
    items.append({tr("Default"), std::nullopt, std::nullopt, QVariant()});
    const QColor accent = ScreenStyle::accentColor(this);
    for (const auto& type : FilingVocabulary::of(model()).documentTypes()) {
        // Empty both for a type without a colour text and for a text that yields no colour, so
        // either falls back to the accent below.
        const auto color = type->colorHex() ? colorFromHex(*type->colorHex()) : std::nullopt;
        items.append({type->name(), type->symbolName(), color.value_or(accent), FilingLists::valueOf(*type)});
    }
    const auto own = receipt.documentType();
    popUp_->update(items, own ? FilingLists::valueOf(*own) : QVariant(), tr("Type"),
                   [this](const QVariant& value) { chooseType(value); });
}

} // namespace qb::ui
