/*
 * Lists the books in a pop-up, turns the picked value back into a book and hands it to the receipt
 * edits, then calls committed(). The vocabulary is read to fill the menu and again on a pick, so a
 * value can outlast its book.
 */
#include "BookField.h"

#include "FilingLists.h"
#include "KeyboardPopUp.h"

#include "QBUI/ReceiptEditing/FilingVocabulary.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"

#include <QUuid>
#include <QVBoxLayout>

namespace qb::ui {

BookField::BookField(LibraryModel& model, QWidget* parent)
    : ReceiptFieldWidget(model, parent)
    , popUp_(new KeyboardPopUp(this))
{
    rows()->addWidget(popUp_, 0, Qt::AlignLeading);
}

void BookField::chooseBook(const QVariant& choice)
{
    if (!receipt())
        return;
    // A value naming nothing that is there any more changes nothing.
    const auto chosen = FilingLists::withValue(FilingVocabulary::of(model()).books(), choice);
    if (!choice.isNull() && !chosen)
        return;
    // A null choice arrives here with chosen empty, so the edit receives no book.
    edits().setBook(*receipt(), chosen);
    committed();
}

void BookField::show(const core::Receipt& receipt)
{
    QList<KeyboardPopUp::Item> items;
    for (const auto& book : FilingVocabulary::of(model()).books())
        items.append({book->name(), std::nullopt, std::nullopt, FilingLists::valueOf(*book)});
    const auto own = receipt.book();
    // Null equals the selection passed below when there is no book, so this entry is the one
    // selected.
    if (!own)
        items.append({tr("None"), std::nullopt, std::nullopt, QVariant()});
    popUp_->update(items, own ? FilingLists::valueOf(*own) : QVariant(), tr("Book"),
                   [this](const QVariant& value) { chooseBook(value); });
}

} // namespace qb::ui
