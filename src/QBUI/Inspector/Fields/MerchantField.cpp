#include "MerchantField.h"

#include "QBUI/ReceiptEditing/ListCellEditor.h"
#include "QBUI/ReceiptEditing/MerchantCompletion.h"
#include "QBUI/ReceiptEditing/MerchantOfferAlert.h"
#include "QBUI/ReceiptEditing/ReceiptEdits.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/TextMatching.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qb::ui {

namespace {

// Remembered merchants fetched for the suggestions, one more than shown so
// that the name already typed can drop out.
constexpr int suggestionFetchLimit = 9;

// A suggestion list opening or closing, or the window losing and regaining
// activation, leaves the field focused as far as the person can tell.
bool movesFocus(const QFocusEvent& event)
{
    return event.reason() != Qt::PopupFocusReason && event.reason() != Qt::ActiveWindowFocusReason;
}

// The name the merchant's rule stores for what is typed: blank text (white
// space and line breaks) is no name, anything else is kept as typed.
std::optional<QString> storedText(const QString& text)
{
    return FieldRule::of(EditedField::merchant).storedText(text);
}

} // namespace

MerchantField::MerchantField(LibraryModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , edits_(model)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    line_ = new QLineEdit(this);
    line_->setObjectName(QStringLiteral("merchantField"));
    line_->setAccessibleName(tr("Merchant"));
    layout->addWidget(line_);
    setFocusProxy(line_);

    suggestions_ = new QStringListModel(this);
    completer_ = new QCompleter(suggestions_, this);
    // The list arrives already matched and ordered by merchantSuggestions(); the completer's own
    // prefix filter would drop names that only contain the text.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // Only setWidget(), not the line's setCompleter(), so that updateSuggestions() alone decides
    // when the list opens.
    completer_->setWidget(line_);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, [this](const QString& name) {
        // setText() does not emit textEdited, so the chosen name has to be stored by hand.
        line_->setText(name);
        setMerchantText(name);
    });

    // textEdited rather than textChanged: names shown by setReceipt() or refresh() must not be
    // stored as edits.
    connect(line_, &QLineEdit::textEdited, this, &MerchantField::setMerchantText);
    connect(line_, &QLineEdit::returnPressed, this, &MerchantField::submit);
    line_->installEventFilter(this);
    setEnabled(false);
}

void MerchantField::setReceipt(std::shared_ptr<core::Receipt> receipt)
{
    receipt_ = std::move(receipt);
    nameWhenFocused_.reset();
    // With no receipt id here, leaving a field that kept its focus neither fills nor links the new
    // receipt.
    merchantFocusedOn_.reset();
    autofilledName_.reset();
    merchantCompletion_.reset();
    merchantTypedLength_ = 0;
    setEnabled(receipt_ != nullptr);
    line_->setText(merchantName().value_or(QString()));
    line_->setCursorPosition(0); // a long name shows its beginning
    suggestions_->setStringList({});
    completer_->popup()->hide();
}

void MerchantField::refresh()
{
    if (!receipt_)
        return;
    // Typing that the receipt already holds stays as it is (with its
    // selection and blank text, which is stored as no name).
    if (storedText(line_->text()) == merchantName())
        return;
    line_->setText(merchantName().value_or(QString()));
    if (!line_->hasFocus())
        line_->setCursorPosition(0);
}

std::optional<QString> MerchantField::merchantName() const
{
    return receipt_ ? receipt_->merchantName() : std::nullopt;
}

QStringList MerchantField::merchantSuggestions(const QString& text, objectstore::ModelContext& context)
{
    if (isBlankAfterSpacesAndTabs(text))
        return {};
    const auto merchants = merchantsContaining(text, context, suggestionFetchLimit);
    const QString typed = core::foldForMatching(text);
    QStringList beginning;
    QStringList inside;
    for (const auto& merchant : merchants) {
        const QString name = merchant->name();
        const QString folded = core::foldForMatching(name);
        if (folded == typed)
            continue;
        (folded.startsWith(typed) ? beginning : inside).append(name);
    }
    return (beginning + inside).mid(0, suggestionLimit);
}

void MerchantField::setMerchantText(const QString& text)
{
    if (!receipt_)
        return;
    typing_.write(model_.mainContext().undoManager(), receipt_.get(), [&] {
        (void)edits_.commitText(EditedField::merchant, *receipt_, text, foundation::Locale::current());
    });
    updateSuggestions();
    if (merchantCompletion_ && (text == merchantCompletion_->typed || text == merchantCompletion_->completed))
        return;
    merchantCompletion_.reset();
    const qsizetype length = text.size();
    if (length > merchantTypedLength_ && !isBlankAfterSpacesAndTabs(text)) {
        const auto name = completeMerchantName(text, model_.mainContext());
        const auto matched = name ? ListCellEditor::matchedPrefixLength(text, *name) : std::nullopt;
        if (name && matched && *matched < name->size()) {
            merchantCompletion_ = Completion{text, *name};
            // After the edit that found it, as the field has taken the keystroke.
            QTimer::singleShot(0, this, [this, text, completed = *name, prefix = *matched] {
                insertCompletion(text, completed, prefix);
            });
        }
    }
    merchantTypedLength_ = length;
}

void MerchantField::insertCompletion(const QString& typed, const QString& name, qsizetype matched)
{
    // Dropped when the person has typed on or left the field.
    if (!merchantFocused_ || line_->text() != typed)
        return;
    // The line comes first, as updateSuggestions() reads it rather than the text passed on.
    line_->setText(name);
    // The receipt holds the completed name from now on, accepted or not; deleting the selected
    // part stores the shorter text again.
    setMerchantText(name);
    // "Al" completed to "Aldi" selects 2 characters from position 2, so the next key replaces
    // them. It comes last because setText() drops the selection.
    line_->setSelection(int(matched), int(name.size() - matched));
}

void MerchantField::submit()
{
    // What the finished name fills in or links belongs to the edit's step.
    typing_.write(model_.mainContext().undoManager(), receipt_.get(), [this] {
        autofillMerchant();
        relinkMerchant();
    });
    typing_.finish();
}

void MerchantField::focusDidChange(bool focused)
{
    merchantFocused_ = focused;
    if (!receipt_ || focused) {
        typing_.finish();
        if (!receipt_)
            return;
        merchantTypedLength_ = merchantName().value_or(QString()).size();
        nameWhenFocused_ = merchantName();
        merchantFocusedOn_ = receipt_->id();
        return;
    }
    // Leaving ends the edit; what the name fills in or links joins its step.
    typing_.write(model_.mainContext().undoManager(), receipt_.get(), [this] {
        if (merchantFocusedOn_ == receipt_->id() && merchantName() != nameWhenFocused_)
            autofillMerchant();
        relinkMerchant();
    });
    typing_.finish();
}

void MerchantField::autofillMerchant()
{
    // Return followed by leaving the field fills once. Only the latest name is remembered, so
    // going from one name to another and back fills again.
    if (!receipt_ || merchantName() == autofilledName_)
        return;
    autofilledName_ = merchantName();
    edits_.fillFromMerchant(*receipt_, receipt_->merchant());
}

void MerchantField::relinkMerchant()
{
    // Links only a confirmed receipt, still the one the field was focused on, whose name has
    // changed and is not blank.
    if (!receipt_ || merchantFocusedOn_ != receipt_->id() ||
        receipt_->reviewState() != core::ReviewState::confirmed || merchantName() == nameWhenFocused_ ||
        isBlankAfterSpacesAndTabs(merchantName().value_or(QString())))
        return;
    // The new name becomes the baseline, so leaving the field after Return does not link a second
    // time.
    nameWhenFocused_ = merchantName();
    edits_.linkMerchant(receipt_);
}

void MerchantField::updateSuggestions()
{
    suggestions_->setStringList(receipt_ ? merchantSuggestions(line_->text(), model_.mainContext())
                                         : QStringList());
    // Without the focus the list stays shut, even when there are names to suggest.
    if (merchantFocused_ && suggestions_->rowCount() > 0)
        completer_->complete();
    else
        completer_->popup()->hide();
}

void MerchantField::offerDefault(const MerchantDefaultOffer& offer)
{
    // One offer at a time: another one raised while the alert is open is dropped.
    if (!receipt_ || offering_)
        return;
    offering_ = offer;
    offerAlert_ =
        MerchantOfferAlert::present(model_, receipt_, offer, this, [self = QPointer<MerchantField>(this)] {
            // The field may be gone by the time the alert closes.
            if (!self)
                return;
            // Cleared before the signal, so a slot may already make the next offer.
            self->offering_.reset();
            Q_EMIT self->offerClosed();
        });
}

bool MerchantField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == line_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // Skipped focus changes leave nameWhenFocused_ alone, so an opening list does not reset
        // what the name is compared with.
        if (movesFocus(*static_cast<QFocusEvent*>(event)))
            focusDidChange(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qb::ui
