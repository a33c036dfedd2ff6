#pragma once

#include "ListColumn.h"
#include "ListMenuItem.h"
#include "MerchantDefaultOffer.h"
#include "ReceiptEdits.h"

#include "Platform/Foundation/Locale.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qb::core {
class CustomField;
class PaymentCard;
class Receipt;
class ReceiptCategory;
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// The receipt table's in-cell editing, column by column: the text an editor
// starts with, the items of a cell's menu, and what a committed text or a
// chosen item does. The text a cell hands over is trimmed, then stored by
// its field's rule through ReceiptEdits (FieldRule: what is read, refused,
// cleared and how it is saved), as the inspector's fields are; a refusal
// plays the refusal sound and changes nothing. No widget is involved; the
// editor (ListCellEditor) and the editing controller (ListCellEditing) call
// this.
//
// Borrows the model, which must outlive it. GUI thread only.
class ListCellCommits : public QObject {
    Q_OBJECT

public:
    // The receipt whose category was changed in a cell and the default the
    // person may keep for its merchant.
    struct MerchantOffer {
        std::shared_ptr<core::Receipt> receipt;
        MerchantDefaultOffer offer;
    };
    // What a text cell's editor starts with.
    struct TextEditor {
        QString text;
        Qt::Alignment alignment = Qt::AlignLeading;
        bool completesMerchants = false;
    };

    explicit ListCellCommits(LibraryModel& model, QObject* parent = nullptr);

    LibraryModel& model() const { return model_; }
    // The list's payment cards (by sortOrder, then createdAt) and its custom
    // fields not archived (by sortOrder, then createdAt).
    const QList<std::shared_ptr<core::PaymentCard>>& cards() const { return cards_; }
    void setCards(QList<std::shared_ptr<core::PaymentCard>> cards) { cards_ = std::move(cards); }
    const QList<std::shared_ptr<core::CustomField>>& customFields() const { return customFields_; }
    void setCustomFields(QList<std::shared_ptr<core::CustomField>> fields)
    {
        customFields_ = std::move(fields);
    }
    // Takes both lists from the library's FilingVocabulary; a failed fetch
    // leaves a list empty.
    void reloadVocabulary();
    std::shared_ptr<core::CustomField> customField(const QUuid& id) const;

    // Called for every refused text; the desktop's alert sound by default.
    void setRefusal(std::function<void()> refuse) { edits_.setRefusal(std::move(refuse)); }
    // The edits the cells make, for a row of another panel that shares them.
    ReceiptEdits& edits() { return edits_; }

    // The pending offer of a merchant default, raised by choosing a category
    // that differs from the merchant's; cleared by the alert that shows it.
    const std::optional<MerchantOffer>& merchantOffer() const { return merchantOffer_; }
    void clearMerchantOffer();

    // The editor a text column's cell gets for the receipt; none for a menu
    // column, a checkbox field, `other` and a custom field not in the list.
    std::optional<TextEditor> textEditor(const ListColumn& column, const core::Receipt& receipt,
                                         const foundation::Locale& locale) const;
    // The menu of a menu column's cell (Category, Book, Paid With, Tags, Type
    // and choice fields); empty for other columns.
    QList<ListMenuItem> menuItems(const ListColumn& column, const std::shared_ptr<core::Receipt>& receipt);
    // A text handed over by a text cell: trimmed, then committed by the
    // rule of the column's field. False when refused (or the column takes
    // no text).
    bool commitText(const ListColumn& column, const std::shared_ptr<core::Receipt>& receipt,
                    const QString& text, const foundation::Locale& locale);

    // The text without white space and line breaks at both ends.
    static QString trimmedCommit(const QString& text);
    // Whether a category or book is listed in a cell's menu: when it is not
    // archived, or it is the receipt's own.
    static bool offersChoice(bool isArchived, const QUuid& id, const std::optional<QUuid>& receiptsOwn);

    // Choosing a category in a cell's menu: ReceiptEdits::setCategory, and
    // the merchant default offer when it answers yes and the receipt has a
    // merchant name.
    void chooseCategory(const std::shared_ptr<core::Receipt>& receipt,
                        const std::shared_ptr<core::ReceiptCategory>& category);
    // A tag of the Tags menu chosen (ReceiptEdits::toggleTag).
    void toggleTag(core::Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag);
    // A checkbox field's cell clicked (ReceiptEdits::toggleCustomCheckbox).
    void toggleCustomCheckbox(const std::shared_ptr<core::CustomField>& field,
                              const std::shared_ptr<core::Receipt>& receipt);

Q_SIGNALS:
    void merchantOfferChanged();

private:
    QList<ListMenuItem> categoryMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> bookMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> paidWithMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> tagsMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> typeMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> choiceMenu(const std::shared_ptr<core::CustomField>& field,
                                   const std::shared_ptr<core::Receipt>& receipt);

    LibraryModel& model_;
    ReceiptEdits edits_;
    QList<std::shared_ptr<core::PaymentCard>> cards_;
    QList<std::shared_ptr<core::CustomField>> customFields_;
    std::optional<MerchantOffer> merchantOffer_;
};

} // namespace qb::ui
