#pragma once

#include "ListColumn.h"
#include "ListMenuItem.h"
#include "MerchantDefaultOffer.h"

#include "QBCore/Model/PaymentMethod.h"

#include "Platform/Foundation/Locale.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qb::core {
class Book;
class CustomField;
class CustomFieldValue;
class DocumentType;
class PaymentCard;
class Receipt;
class ReceiptCategory;
class ReceiptTag;
} // namespace qb::core

namespace qb::ui {

class LibraryModel;

// What a finished in-cell edit of the receipt table does to its receipt,
// column by column: the text an editor starts with, the items of a cell's
// menu, and the commit of a typed text or a chosen item. Every accepted
// change is made on the receipt in the library's main context and followed
// by the model's debounced save (directly, or inside the model operation
// called). A text that cannot be read (an amount, number or date), and an
// emptied Total or Date, is refused: the refusal sound plays and nothing
// changes. No widget is involved; the editor (ListCellEditor) and the
// editing controller (ListCellEditing) call this.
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
    enum class OptionalDate { payBy, warrantyUntil, returnBy };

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
    // Reads both lists from the library; a failed fetch leaves a list empty.
    void reloadVocabulary();
    std::shared_ptr<core::CustomField> customField(const QUuid& id) const;

    // Called for every refused text; the desktop's alert sound by default.
    void setRefusal(std::function<void()> refuse) { refuse_ = std::move(refuse); }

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
    // column's rule. False when refused (or the column takes no text).
    bool commitText(const ListColumn& column, const std::shared_ptr<core::Receipt>& receipt,
                    const QString& text, const foundation::Locale& locale);

    // The text without white space and line breaks at both ends.
    static QString trimmedCommit(const QString& text);
    // Whether a category or book is listed in a cell's menu: when it is not
    // archived, or it is the receipt's own.
    static bool offersChoice(bool isArchived, const QUuid& id, const std::optional<QUuid>& receiptsOwn);

    // The column rules, each given a trimmed text; false when refused.
    bool commitMerchant(const std::shared_ptr<core::Receipt>& receipt, const QString& text);
    bool commitTotal(core::Receipt& receipt, const QString& text, const foundation::Locale& locale);
    bool commitTax(core::Receipt& receipt, const QString& text, const foundation::Locale& locale);
    bool commitNotes(core::Receipt& receipt, const QString& text);
    bool commitPurchaseDate(core::Receipt& receipt, const QString& text, const foundation::Locale& locale);
    bool commitOptionalDate(core::Receipt& receipt, OptionalDate attribute, const QString& text,
                            const foundation::Locale& locale);
    bool commitCustomText(const std::shared_ptr<core::CustomField>& field,
                          const std::shared_ptr<core::Receipt>& receipt, const QString& text);
    bool commitCustomNumber(const std::shared_ptr<core::CustomField>& field,
                            const std::shared_ptr<core::Receipt>& receipt, const QString& text,
                            const foundation::Locale& locale);
    bool commitCustomMoney(const std::shared_ptr<core::CustomField>& field,
                           const std::shared_ptr<core::Receipt>& receipt, const QString& text,
                           const foundation::Locale& locale);
    bool commitCustomDate(const std::shared_ptr<core::CustomField>& field,
                          const std::shared_ptr<core::Receipt>& receipt, const QString& text,
                          const foundation::Locale& locale);

    // The menu choices.
    void chooseCategory(const std::shared_ptr<core::Receipt>& receipt,
                        const std::shared_ptr<core::ReceiptCategory>& category);
    void chooseBook(core::Receipt& receipt, const std::shared_ptr<core::Book>& book);
    void choosePaymentMethod(core::Receipt& receipt, core::PaymentMethod method);
    void chooseCard(core::Receipt& receipt, const core::PaymentCard& card);
    void toggleTag(core::Receipt& receipt, const std::shared_ptr<core::ReceiptTag>& tag);
    void chooseDocumentType(core::Receipt& receipt, const std::shared_ptr<core::DocumentType>& type);
    void chooseCustomChoice(const std::shared_ptr<core::CustomField>& field,
                            const std::shared_ptr<core::Receipt>& receipt,
                            const std::optional<QString>& text);
    // A checkbox field's cell clicked: set when it was not, else cleared
    // (which deletes the value).
    void toggleCustomCheckbox(const std::shared_ptr<core::CustomField>& field,
                              const std::shared_ptr<core::Receipt>& receipt);

Q_SIGNALS:
    void merchantOfferChanged();

private:
    bool refuse();
    // Edits the receipt's value of the field (creating, stamping, deleting
    // it when left empty) and asks for the save.
    bool editCustom(const std::shared_ptr<core::CustomField>& field,
                    const std::shared_ptr<core::Receipt>& receipt,
                    const std::function<void(core::CustomFieldValue&)>& edit);
    QList<ListMenuItem> categoryMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> bookMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> paidWithMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> tagsMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> typeMenu(const std::shared_ptr<core::Receipt>& receipt);
    QList<ListMenuItem> choiceMenu(const std::shared_ptr<core::CustomField>& field,
                                   const std::shared_ptr<core::Receipt>& receipt);

    LibraryModel& model_;
    QList<std::shared_ptr<core::PaymentCard>> cards_;
    QList<std::shared_ptr<core::CustomField>> customFields_;
    std::function<void()> refuse_;
    std::optional<MerchantOffer> merchantOffer_;
};

} // namespace qb::ui
