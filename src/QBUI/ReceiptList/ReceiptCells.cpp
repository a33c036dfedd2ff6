#include "ReceiptCells.h"

#include "QBUI/Shared/DayText.h"

#include "QBCapture/Attachments/AttachmentActions.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/MoneyInput.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"
#include "QBCore/Vocabulary/ReturnsAndRefunds.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/Foundation/Text.h"

#include <QCoreApplication>

#include <algorithm>

namespace qb::ui::ReceiptCells {

namespace {

using Kind = ReceiptColumn::Kind;
using Tone = ReceiptCell::Tone;

// Free functions have no QObject::tr(), so the translation context is spelled out here. It has to
// equal the context in the translation files; with another string the lookups find nothing and the
// source text is shown.
QString tr(const char* text)
{
    return QCoreApplication::translate("qb::ui::ReceiptCells", text);
}

// Cells show one line: line breaks of the library's texts become spaces.
// Texts are shown in the order they are written: a direction override in a
// merchant's name would show "\u202Eexe.txt" as "txt.exe".
QString oneLine(const QString& written)
{
    QString text = foundation::text::withoutBidiControls(written);
    // Each break character is replaced one for one, so the length stays the same and "A\r\nB"
    // comes out with two spaces between the letters. U+2028 and U+2029 are Unicode's line and
    // paragraph separators, which would break the line just as "\n" does.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    }
    return text;
}

ReceiptCell textCell(QString text, Tone tone = Tone::primary)
{
    ReceiptCell cell;
    cell.text = std::move(text);
    cell.tone = tone;
    return cell;
}

QString amount(const foundation::Decimal& value, const QString& currencyCode, const Context& context)
{
    return core::MoneyInput::format(value, currencyCode, context.locale);
}

ReceiptCell merchantCell(const core::Receipt& receipt, const Context& context)
{
    ReceiptCell cell;
    const bool reading = receipt.isBeingRead();
    // Being read wins over needing review, so a receipt in both states shows the reading mark.
    if (reading)
        cell.mark = ReceiptCell::Mark::reading;
    else if (receipt.reviewState() == core::ReviewState::needsReview)
        cell.mark = ReceiptCell::Mark::needsReview;
    const auto name = receipt.merchantName();
    if (reading && !name) {
        cell.text = tr("Reading…");
        cell.tone = Tone::secondary;
    } else if (name) {
        cell.text = oneLine(*name);
    } else {
        cell.text = tr("No merchant");
        cell.tone = Tone::secondary;
    }
    cell.paperclip = context.showsAttachmentIcon && receipt.hasAttachments();
    return cell;
}

// Shows the first attachment in the order orderedAttachments() gives; without attachments, or when
// that one has no original name, the cell is empty. The tooltip keeps line breaks that the cell's
// text loses.
ReceiptCell fileNameCell(const core::Receipt& receipt)
{
    const auto attachments = capture::AttachmentActions::orderedAttachments(receipt);
    if (attachments.isEmpty())
        return {};
    const auto name = attachments.first()->originalFilename();
    if (!name)
        return {};
    ReceiptCell cell = textCell(oneLine(*name), Tone::secondary);
    cell.toolTip = foundation::text::withoutBidiControls(*name);
    // Shortening in the middle keeps both the start of the name and its extension readable.
    cell.elide = ReceiptCell::Elide::middle;
    return cell;
}

ReceiptCell tagsCell(const core::Receipt& receipt)
{
    QStringList names;
    for (const auto& tag : receipt.tags())
        names.append(tag->name());
    // The names are sorted for display only. Being stable, the sort leaves names that compare
    // equal in the order tags() gave them.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return foundation::text::localizedStandardCompare(a, b) < 0;
    });
    return textCell(oneLine(names.join(QStringLiteral(", "))));
}

ReceiptCell returnByCell(const core::Receipt& receipt, const Context& context)
{
    // The returned state is checked before the date, so such a receipt reads "Awaiting Refund"
    // with or without a deadline and is not shown as overdue.
    if (receipt.returnState() == core::ReturnState::returned)
        return textCell(tr("Awaiting Refund"), Tone::secondary);
    const auto returnBy = receipt.returnBy();
    if (!returnBy)
        return {};
    if (core::LibraryActions::isReturnOverdue(context.now, receipt)) {
        ReceiptCell cell = textCell(listDate(*returnBy, context), Tone::orange);
        cell.toolTip = tr("The return deadline has passed");
        return cell;
    }
    return textCell(listDate(*returnBy, context));
}

ReceiptCell payByCell(const core::Receipt& receipt, const Context& context)
{
    const auto payBy = receipt.payBy();
    if (!payBy)
        return {};
    ReceiptCell cell = textCell(listDate(*payBy, context));
    // Payment is checked before the deadline, so a bill paid late reads "Paid", not "Overdue".
    if (receipt.paidAt()) {
        cell.badge = tr("Paid");
        cell.tone = Tone::secondary;
    } else if (core::LibraryActions::isPaymentOverdue(context.now, context.calendar.gregorianEquivalent(),
                                                      receipt)) {
        cell.badge = tr("Overdue");
        cell.badgeIsMedium = true;
        cell.tone = Tone::orange;
    }
    // The badge's words are also part of the text, always at its end after one space: "Mar 3" with
    // the badge "Overdue" becomes "Mar 3 Overdue". Code that treats the badge separately can rely
    // on that ending.
    if (!cell.badge.isEmpty())
        cell.text += u' ' + cell.badge;
    return cell;
}

ReceiptCell labelCell(const QString& name, const QString& symbol, const QString& colorHex)
{
    ReceiptCell cell = textCell(oneLine(name));
    cell.symbolName = symbol;
    cell.symbolColorHex = colorHex;
    return cell;
}

} // namespace

QString listDate(foundation::Date date, const Context& context)
{
    return DayText::text(date, context.numericDates, context.locale, context.calendar.timeZone());
}

QString paymentLabel(const core::Receipt& receipt, const QList<std::shared_ptr<core::PaymentCard>>& cards)
{
    const core::PaymentMethod method = receipt.paymentMethod();
    if (method == core::PaymentMethod::unknown)
        return QString();
    if (method == core::PaymentMethod::card) {
        // With digits 4242, a saved card named "Travel" gives "Travel •4242" and no matching card
        // gives "•4242". A card payment without digits falls through to the switch and reads
        // "Card".
        if (const auto digits = receipt.cardLastFour()) {
            static const QString bullet = QStringLiteral("\u2022");
            if (const auto card = core::PaymentCards::card(digits, cards))
                return card->name() + u' ' + bullet + *digits;
            return bullet + *digits;
        }
    }
    switch (method) {
    case core::PaymentMethod::cash:
        return tr("Cash");
    case core::PaymentMethod::card:
        return tr("Card");
    case core::PaymentMethod::bankTransfer:
        return tr("Bank Transfer");
    case core::PaymentMethod::other:
        return tr("Other");
    // Already answered by the early return; listed so that the switch names this value too and
    // needs no default.
    case core::PaymentMethod::unknown:
        break;
    }
    return QString();
}

std::optional<QString> customValueText(const core::CustomField& field, const core::Receipt& receipt,
                                       const Context& context)
{
    const auto value = core::CustomFields::valueOf(field, receipt);
    if (!value)
        return std::nullopt;
    switch (field.kind()) {
    case core::CustomFieldKind::text:
    case core::CustomFieldKind::choice:
        // Returned as stored, line breaks included; cell() flattens it, and other callers that
        // need one line must do so themselves.
        return value->text();
    case core::CustomFieldKind::number:
        if (const auto number = value->number())
            return core::MoneyInput::formatNumber(*number, context.locale);
        return std::nullopt;
    case core::CustomFieldKind::money:
        // The receipt's currency: a value entered in another one is shown
        // as the receipt's amount.
        if (const auto number = value->number())
            return amount(*number, receipt.currencyCode(), context);
        return std::nullopt;
    case core::CustomFieldKind::date:
        if (const auto date = value->date())
            return listDate(*date, context);
        return std::nullopt;
    case core::CustomFieldKind::checkbox:
        // A flag that is missing and one that is false both give no text.
        if (value->flag().value_or(false))
            return QStringLiteral("\u2713");
        return std::nullopt;
    }
    return std::nullopt;
}

// Has to agree with the branches of cell() that use Context::now: the warranty compares with it
// directly, the other two through their overdue checks. A new column that reads the time must be
// added here, since the default answers false and its cells could then be kept past the moment
// they change.
bool readsTimeOfDay(const ReceiptColumn& column)
{
    switch (column.kind) {
    case ReceiptColumn::Kind::returnBy:
    case ReceiptColumn::Kind::payBy:
    case ReceiptColumn::Kind::warrantyUntil:
        return true;
    default:
        return false;
    }
}

ReceiptCell cell(const ReceiptColumn& column, const core::Receipt& receipt, const Context& context)
{
    switch (column.kind) {
    case Kind::merchant:
        return merchantCell(receipt, context);
    case Kind::date: {
        // Without a purchase date the cell still shows effectiveDate(), and the secondary tone
        // tells it from a date the receipt really has.
        const bool stoodIn = !receipt.purchaseDate();
        return textCell(listDate(receipt.effectiveDate(), context),
                        stoodIn ? Tone::secondary : Tone::primary);
    }
    case Kind::category:
        if (const auto category = receipt.category())
            return labelCell(category->name(), category->symbolName(), category->colorHex());
        return {};
    case Kind::book:
        if (const auto book = receipt.book())
            return textCell(oneLine(book->name()));
        return {};
    case Kind::warrantyUntil:
        // The comparison is strict: a warranty ending exactly at `now` still counts as running.
        if (const auto until = receipt.warrantyUntil())
            return textCell(listDate(*until, context),
                            *until < context.now ? Tone::secondary : Tone::primary);
        return {};
    case Kind::paidWith:
        return textCell(oneLine(paymentLabel(receipt, context.cards)), Tone::secondary);
    case Kind::tax: {
        const foundation::Decimal tax = receipt.taxAmount();
        if (tax.isZero())
            return {};
        const QString code = receipt.currencyCode();
        // Tax is rounded for its currency before formatting, whereas totals and custom money
        // values are handed to amount() as stored.
        return textCell(amount(core::Money::rounded(tax, code), code, context));
    }
    case Kind::notes: {
        const auto notes = receipt.notes();
        if (!notes || notes->isEmpty())
            return {};
        ReceiptCell cell = textCell(oneLine(*notes), Tone::secondary);
        cell.toolTip = *notes;
        return cell;
    }
    case Kind::tags:
        return tagsCell(receipt);
    case Kind::fileName:
        return fileNameCell(receipt);
    case Kind::documentType:
        if (const auto type = receipt.documentType())
            return labelCell(type->name(), type->symbolName(), type->colorHex().value_or(QString()));
        return {};
    case Kind::custom:
        // A custom column without its field, or a field without text for this receipt, leaves the
        // cell empty.
        if (column.field) {
            if (auto text = customValueText(*column.field, receipt, context))
                return textCell(oneLine(*text), Tone::secondary);
        }
        return {};
    case Kind::returnBy:
        return returnByCell(receipt, context);
    case Kind::payBy:
        return payByCell(receipt, context);
    case Kind::dateAdded:
        // The time is added to the list's date skeleton: "j" asks for the hour in the locale's own
        // 12 or 24 hour form, "m" for minutes.
        return textCell(
            foundation::formatDate(receipt.createdAt().toDateTime(),
                                   core::listDateStyle(context.numericDates).skeleton + QStringLiteral("jm"),
                                   context.locale, context.calendar.timeZone()));
    case Kind::total:
        // A zero total is left out only while the receipt is being read. Once reading ends zero is
        // shown as an amount, and a nonzero total appears even during reading.
        if (receipt.isBeingRead() && receipt.total().isZero())
            return {};
        return textCell(amount(receipt.total(), receipt.currencyCode(), context));
    }
    return {};
}

} // namespace qb::ui::ReceiptCells
