// The receipt table's data side against a real store: the cells of every
// column, the shared field names that retitle columns, the rows following
// the window model (paging, reloads, scope, custom fields), header clicks
// turned into the model's sorts, and column layouts stored per list area.

#include "QBUI/ReceiptList/ColumnSorting.h"
#include "QBUI/ReceiptList/HeaderLayout.h"
#include "QBUI/ReceiptList/ReceiptCells.h"
#include "QBUI/ReceiptList/ReceiptColumn.h"
#include "QBUI/ReceiptList/ReceiptColumnLayout.h"
#include "QBUI/ReceiptList/ReceiptTableModel.h"
#include "QBUI/Shared/ColumnTitles.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Model/AttachmentBlob.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/CustomFieldValue.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/ColumnLayouts.h"
#include "QBCore/Transfer/PaymentCards.h"
#include "QBCore/Vocabulary/CustomFields.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "ScopedLocale.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace qb::ui {
namespace {

using core::CustomField;
using core::CustomFieldKind;
using core::Receipt;
using core::ReceiptSort;
using foundation::Date;
using foundation::Decimal;
using Scope = core::ReceiptFilter::Scope;
using Tone = ReceiptCell::Tone;

// Takes a UTC calendar day and gives the moment at 12:00 on it unless a time is passed. Noon UTC
// falls on the same calendar day in zones from UTC-12 up to just under UTC+12, so a test that only
// cares about the day need not name an hour.
Date day(int year, int month, int dayOfMonth, int hour = 12, int minute = 0)
{
    return Date::fromDateTime(
        QDateTime(QDate(year, month, dayOfMonth), QTime(hour, minute), QTimeZone::utc()));
}

Decimal dec(const char* text)
{
    // Reads the amount from text so that it stays exact: 1.225 has no exact binary form, and a
    // cell case below depends on its last digit. The text must be a valid number, because the
    // result is unwrapped right here.
    return Decimal::fromString(std::string_view(text)).value();
}

// ICU writes a narrow no-break space before the day period.
QString normalSpaces(QString text)
{
    // Both kinds of no-break space become plain ones, so the expected texts can be typed with an
    // ordinary space, as in "Mar 5, 2024, 2:30 PM". Text without them comes back unchanged.
    return text.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
}

// Runs what is already queued on this thread. It does not wait for work still going on in the
// background: tests that need such a result wait on a signal spy or with qWaitFor() instead.
void settle()
{
    // Handling one event may post another, so a single pass could stop halfway through a chain of
    // queued notices. Three passes give follow-up events a chance to arrive before the test looks.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Helpers shared by the tests: they build receipts and fields in the main context and list columns
// in a form that is easy to compare. The container, the settings and makeModel() are inherited.
// What the add helpers make is only inserted, so a test decides for itself when to call save().
class ReceiptTableModelTest : public testsupport::LibraryFixture {
protected:
    // The container's main context. A test that needs a change coming from elsewhere opens another
    // ModelContext on the same container.
    objectstore::ModelContext& context() { return container_->mainContext(); }

    // Inserts a receipt without saving it. Every receipt gets the same purchase date, 5 March
    // 2024, so a test that relies on row order has to give its receipts dates of their own.
    std::shared_ptr<Receipt> addReceipt(const QString& merchant, const char* total = "10",
                                        const QString& currency = QStringLiteral("USD"))
    {
        auto receipt = Receipt::make(dec(total), currency);
        receipt->setMerchantName(merchant);
        receipt->setPurchaseDate(day(2024, 3, 5));
        context().insert(receipt);
        return receipt;
    }

    // The sort order, not the order of these calls, decides where the field's column stands among
    // the custom ones.
    std::shared_ptr<CustomField> addField(const QString& name, CustomFieldKind kind, qint64 order)
    {
        auto field = CustomField::make(name, kind);
        field->setSortOrder(order);
        context().insert(field);
        return field;
    }

    // A failed ASSERT returns only from this helper. The calling test is marked as failed but goes
    // on with its next line.
    void save() { ASSERT_TRUE(context().save().ok()); }

    QList<std::shared_ptr<CustomField>> liveFields()
    {
        QList<std::shared_ptr<CustomField>> live;
        // The list of all fields includes archived ones, which get no column, so they are left out
        // below in the same order. The result is held in a named variable so that it lives through
        // the loop.
        const auto all = core::CustomFields::allFields(context());
        for (const auto& field : all.value()) {
            if (!field->isArchived())
                live.append(field);
        }
        return live;
    }

    static QStringList identifiers(const QList<ReceiptColumn>& columns)
    {
        QStringList ids;
        for (const auto& column : columns)
            ids.append(column.identifier);
        return ids;
    }

    // Titles in the table's own column order. A view's moved or hidden sections have no influence
    // on it.
    static QStringList headerTitles(const ReceiptTableModel& table)
    {
        QStringList titles;
        for (int i = 0; i < table.columnCount(); ++i)
            titles.append(table.headerData(i, Qt::Horizontal).toString());
        return titles;
    }
};

// --- The catalogue ---

TEST_F(ReceiptTableModelTest, catalogueHasItsColumnsInOrderWithCustomFieldsAndReturnByOnlyInReturns)
{
    // Inserted in the opposite order to their sort orders (Project 2, Km 1), so finding Km before
    // Project shows that the sort order is used and not the order of insertion.
    auto second = addField(QStringLiteral("Project"), CustomFieldKind::text, 2);
    auto first = addField(QStringLiteral("Km"), CustomFieldKind::number, 1);
    save();
    const QString firstID = foundation::uuid::toString(first->id());
    const QString secondID = foundation::uuid::toString(second->id());

    const auto columns = ReceiptColumn::catalogue(liveFields(), false);
    EXPECT_EQ(identifiers(columns),
              (QStringList{u"merchant"_s, u"date"_s, u"category"_s, u"book"_s, u"warrantyUntil"_s,
                           u"payment"_s, u"tax"_s, u"notes"_s, u"tags"_s, u"fileName"_s, u"documentType"_s,
                           u"custom-"_s + firstID, u"custom-"_s + secondID, u"payBy"_s, u"dateAdded"_s,
                           u"total"_s}));
    // Return By goes in at position 13, after the 11 fixed columns (0 to 10) and the two custom
    // ones (11 and 12). Pay By and the columns after it each move one place to the right.
    const auto inReturns = ReceiptColumn::catalogue(liveFields(), true);
    EXPECT_EQ(inReturns.size(), columns.size() + 1);
    EXPECT_EQ(inReturns[13].identifier, QStringLiteral("returnBy"));
    EXPECT_TRUE(inReturns[13].shownByDefault);

    // Custom columns: hidden, titled by the field, keyed u"custom."_s for titles.
    EXPECT_EQ(columns[11].defaultTitle, QStringLiteral("Km"));
    // The title key joins with a dot where the identifier joins with a hyphen. They are two
    // separate strings for one field: the identifier is for layouts and lookups, the title key for
    // shared names.
    EXPECT_EQ(columns[11].titleKey, QStringLiteral("custom.") + firstID);
    EXPECT_FALSE(columns[11].shownByDefault);
    EXPECT_EQ(columns[11].sortKey, ReceiptSortKey::fieldTag(first->id(), true));
    EXPECT_EQ(columns[11].sortKey.tagText(), QStringLiteral("field:") + firstID);

    // Widths, visibility, alignment and the title keys of a few columns.
    struct Expect {
        QString identifier;
        int minimum;
        int ideal;
        bool shown;
        bool trailing;
        std::optional<QString> titleKey;
    };
    // Paid With shows why identifier and title key are checked apart: its identifier is "payment"
    // but its title key is "paidWith". Columns without a title key keep their own title whatever
    // names the document types give.
    const std::vector<Expect> cases{
        {u"merchant"_s, 140, 240, true, false, QStringLiteral("merchant")},
        {u"payment"_s, 70, 120, true, false, QStringLiteral("paidWith")},
        {u"tax"_s, 60, 80, false, true, QStringLiteral("tax")},
        {u"warrantyUntil"_s, 90, 110, false, false, std::nullopt},
        {u"fileName"_s, 90, 170, false, false, std::nullopt},
        {u"dateAdded"_s, 110, 150, false, false, std::nullopt},
        {u"total"_s, 80, 100, true, true, QStringLiteral("total")},
    };
    for (const auto& expect : cases) {
        const auto found = std::find_if(columns.begin(), columns.end(), [&](const ReceiptColumn& column) {
            return column.identifier == expect.identifier;
        });
        // Stops the test before the end iterator is dereferenced, and names the identifier that
        // was not found.
        ASSERT_NE(found, columns.end()) << qPrintable(expect.identifier);
        EXPECT_EQ(found->minimumWidth, expect.minimum) << qPrintable(expect.identifier);
        EXPECT_EQ(found->idealWidth, expect.ideal) << qPrintable(expect.identifier);
        EXPECT_EQ(found->shownByDefault, expect.shown) << qPrintable(expect.identifier);
        EXPECT_EQ(bool(found->alignment & Qt::AlignTrailing), expect.trailing)
            << qPrintable(expect.identifier);
        EXPECT_EQ(found->titleKey, expect.titleKey) << qPrintable(expect.identifier);
    }
    // Merchant cannot be hidden. A layout that asks for it is overruled when it is applied to a
    // header, as the header test further down checks.
    EXPECT_FALSE(columns[0].canHide);
}

// --- Cells ---

struct CellCase {
    // One cell to check. The set-up step runs on a new "Corner Shop" receipt of 10 USD before it
    // is saved, so a case states just what differs from that. Tone and tooltip are compared even
    // where a case leaves them out: the text must then be primary and the tooltip empty.
    QString what;
    QString column;
    std::function<void(Receipt&, objectstore::ModelContext&)> setUp;
    QString text;
    Tone tone = Tone::primary;
    QString toolTip = {};
};

TEST_F(ReceiptTableModelTest, cellsShowWhatTheirColumnSays)
{
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    // The only saved card. Digits 1234 find it and show its name before them, while 9876 match no
    // card and show alone.
    auto visa = core::PaymentCard::make(QStringLiteral("Visa"), {QStringLiteral("1234")});
    context().insert(visa);
    auto groceries = core::ReceiptCategory::make(QStringLiteral("Groceries"), QStringLiteral("cart"),
                                                 QStringLiteral("#34C759"));
    context().insert(groceries);
    auto book = core::Book::make(QStringLiteral("Household"), std::nullopt);
    context().insert(book);
    auto invoice = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    context().insert(invoice);
    auto text = addField(QStringLiteral("Project"), CustomFieldKind::text, 0);
    auto number = addField(QStringLiteral("Km"), CustomFieldKind::number, 1);
    auto money = addField(QStringLiteral("Deposit"), CustomFieldKind::money, 2);
    auto date = addField(QStringLiteral("Due"), CustomFieldKind::date, 3);
    auto checkbox = addField(QStringLiteral("Signed"), CustomFieldKind::checkbox, 4);
    save();
    const auto customID = [](const std::shared_ptr<CustomField>& field) {
        return u"custom-"_s + foundation::uuid::toString(field->id());
    };
    // Wraps an edit of a custom value as a set-up step. Field and edit are captured by value
    // because the step runs later, from the loop over the cases, long after this call has
    // returned.
    const auto setValue = [](const std::shared_ptr<CustomField>& field,
                             std::function<void(core::CustomFieldValue&)> edit) {
        return [field, edit](Receipt& receipt, objectstore::ModelContext& context) {
            // The step gets a plain reference, but editing a value takes a shared pointer.
            // shared_from_this() works here because addReceipt() already holds the receipt in one;
            // the cast brings it back to the receipt's own type.
            auto shared = std::static_pointer_cast<Receipt>(receipt.shared_from_this());
            core::CustomFields::editValue(field, shared, context, edit);
        };
    };
    const auto attach = [](Receipt& receipt, objectstore::ModelContext& context, const QString& name,
                           qint64 order) {
        auto file = core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), name);
        file->setSortOrder(order);
        context.insert(file);
        // Reads the current files, appends and sets the whole list again, so that attaching twice
        // to one receipt keeps both files.
        auto files = receipt.attachments();
        files.append(file);
        receipt.setAttachments(files);
    };
    const auto nothing = [](Receipt&, objectstore::ModelContext&) {};

    // Dates in these cases are to be read against the fixed moment set below, 15 June 2024 at
    // 09:00 UTC: 1 July lies ahead, 1 June has passed. A tax of 1.225 must show as $1.23, where
    // rounding halves to the even digit would give $1.22.
    const std::vector<CellCase> cases{
        {u"merchant"_s, u"merchant"_s, nothing, u"Corner Shop"_s},
        {u"no merchant"_s, u"merchant"_s, [](Receipt& r, auto&) { r.setMerchantName(std::nullopt); },
         u"No merchant"_s, Tone::secondary},
        {u"being read without a name"_s, u"merchant"_s,
         [](Receipt& r, auto&) {
             // The placeholder needs both conditions, no name and a reading in progress. A receipt
             // that already has a name keeps showing it while it waits to be read, as the next
             // case checks.
             r.setMerchantName(std::nullopt);
             r.setExtractionState(core::ExtractionState::reading);
         },
         u"Reading…"_s, Tone::secondary},
        {u"being read with a name"_s, u"merchant"_s,
         [](Receipt& r, auto&) { r.setExtractionState(core::ExtractionState::pending); }, u"Corner Shop"_s},
        {u"merchant on one line"_s, u"merchant"_s,
         [](Receipt& r, auto&) { r.setMerchantName(u"Corner\nShop"_s); }, u"Corner Shop"_s},
        // Shown as written: an override would turn the name around.
        {u"merchant without direction overrides"_s, u"merchant"_s,
         [](Receipt& r, auto&) { r.setMerchantName(u"\u202Eevil\u2066exe.txt\u2069"_s); }, u"evilexe.txt"_s},
        {u"purchase date"_s, u"date"_s, nothing, u"Mar 5, 2024"_s},
        {u"creation date stands in"_s, u"date"_s,
         [](Receipt& r, auto&) {
             // Without a purchase date the creation date is shown instead, in the secondary tone
             // so that it can be told from a date that was entered.
             r.setPurchaseDate(std::nullopt);
             r.setCreatedAt(day(2024, 1, 2));
         },
         u"Jan 2, 2024"_s, Tone::secondary},
        {u"category"_s, u"category"_s, [&](Receipt& r, auto&) { r.setCategory(groceries); }, u"Groceries"_s},
        {u"no category"_s, u"category"_s, nothing, u""_s},
        {u"book"_s, u"book"_s, [&](Receipt& r, auto&) { r.setBook(book); }, u"Household"_s},
        {u"warranty ahead"_s, u"warrantyUntil"_s,
         [](Receipt& r, auto&) { r.setWarrantyUntil(day(2025, 1, 1)); }, u"Jan 1, 2025"_s},
        {u"warranty passed"_s, u"warrantyUntil"_s,
         [](Receipt& r, auto&) { r.setWarrantyUntil(day(2024, 1, 1)); }, u"Jan 1, 2024"_s, Tone::secondary},
        {u"saved card"_s, u"payment"_s,
         [](Receipt& r, auto&) {
             r.setPaymentMethod(core::PaymentMethod::card);
             r.setCardLastFour(u"1234"_s);
         },
         u"Visa \u20221234"_s, Tone::secondary},
        {u"unknown digits"_s, u"payment"_s,
         [](Receipt& r, auto&) {
             r.setPaymentMethod(core::PaymentMethod::card);
             r.setCardLastFour(u"9876"_s);
         },
         u"\u20229876"_s, Tone::secondary},
        {u"card without digits"_s, u"payment"_s,
         [](Receipt& r, auto&) { r.setPaymentMethod(core::PaymentMethod::card); }, u"Card"_s,
         Tone::secondary},
        {u"method not set"_s, u"payment"_s, nothing, u""_s, Tone::secondary},
        {u"bank transfer"_s, u"payment"_s,
         [](Receipt& r, auto&) { r.setPaymentMethod(core::PaymentMethod::bankTransfer); }, u"Bank Transfer"_s,
         Tone::secondary},
        {u"no tax"_s, u"tax"_s, nothing, u""_s},
        {u"entered tax, rounded plainly"_s, u"tax"_s,
         [](Receipt& r, auto&) { r.setTaxAmountEntered(dec("1.225")); }, u"$1.23"_s},
        {u"tax from the rate"_s, u"tax"_s,
         [](Receipt& r, auto&) {
             // The tax is contained in the total and not added to it: 124 at 24 % is 124 × 24 /
             // 124 = 24.00. Taking 24 % of the total would give 29.76.
             r.setTotal(dec("124"));
             r.setTaxRate(dec("24"));
         },
         u"$24.00"_s},
        {u"notes"_s, u"notes"_s, [](Receipt& r, auto&) { r.setNotes(u"Paid\nin <b>cash</b>"_s); },
         u"Paid in <b>cash</b>"_s, Tone::secondary, u"Paid\nin <b>cash</b>"_s},
        {u"empty notes"_s, u"notes"_s, [](Receipt& r, auto&) { r.setNotes(QString()); }, u""_s},
        {u"tags in collation order"_s, u"tags"_s,
         [](Receipt& r, objectstore::ModelContext& c) {
             // The names go in out of order and in mixed case. Sorting by character codes would
             // put "Beta" before "alpha", since capitals come first there; the cell has to use
             // collation order.
             QList<std::shared_ptr<core::ReceiptTag>> tags;
             for (const QString& name : {u"gamma"_s, u"Beta"_s, u"alpha"_s}) {
                 tags.append(core::ReceiptTag::make(name));
                 c.insert(tags.last());
             }
             r.setTags(tags);
         },
         u"alpha, Beta, gamma"_s},
        {u"first file by order"_s, u"fileName"_s,
         [&](Receipt& r, objectstore::ModelContext& c) {
             // The file with order 1 is attached before the one with order 0, so taking the first
             // in the list would show the wrong name.
             attach(r, c, u"second.pdf"_s, 1);
             attach(r, c, u"first scan.pdf"_s, 0);
         },
         u"first scan.pdf"_s, Tone::secondary, u"first scan.pdf"_s},
        {u"file name without direction overrides"_s, u"fileName"_s,
         [&](Receipt& r, objectstore::ModelContext& c) { attach(r, c, u"invoice\u202Efdp.exe"_s, 0); },
         u"invoicefdp.exe"_s, Tone::secondary, u"invoicefdp.exe"_s},
        {u"no file"_s, u"fileName"_s, nothing, u""_s},
        {u"type"_s, u"documentType"_s, [&](Receipt& r, auto&) { r.setDocumentType(invoice); }, u"Invoice"_s},
        {u"custom text"_s, customID(text),
         setValue(text, [](core::CustomFieldValue& v) { v.setText(u"Roof"_s); }), u"Roof"_s, Tone::secondary},
        {u"custom number"_s, customID(number),
         setValue(number, [](core::CustomFieldValue& v) { v.setNumber(dec("1234.5")); }), u"1,234.5"_s,
         Tone::secondary},
        {u"custom money in the receipt's currency"_s, customID(money),
         [&](Receipt& r, objectstore::ModelContext& c) {
             // The receipt is in EUR while the value itself carries USD. The expected €12.50 shows
             // that the receipt's currency decides how a custom amount is written.
             r.setCurrencyCode(u"EUR"_s);
             // setValue() only returns a step, so it is called here at once with this case's
             // receipt and context.
             setValue(money, [](core::CustomFieldValue& v) {
                 v.setNumber(dec("12.5"));
                 v.setCurrencyCode(QStringLiteral("USD"));
             })(r, c);
         },
         u"€12.50"_s, Tone::secondary},
        {u"custom date"_s, customID(date),
         setValue(date, [](core::CustomFieldValue& v) { v.setDate(day(2024, 7, 9)); }), u"Jul 9, 2024"_s,
         Tone::secondary},
        {u"custom checkbox ticked"_s, customID(checkbox),
         setValue(checkbox, [](core::CustomFieldValue& v) { v.setFlag(true); }), u"\u2713"_s,
         Tone::secondary},
        {u"custom checkbox unticked"_s, customID(checkbox),
         setValue(checkbox, [](core::CustomFieldValue& v) { v.setFlag(false); }), u""_s},
        {u"custom without a value"_s, customID(text), nothing, u""_s},
        {u"return ahead"_s, u"returnBy"_s,
         [](Receipt& r, auto&) {
             r.setReturnState(core::ReturnState::toReturn);
             r.setReturnBy(day(2024, 7, 1));
         },
         u"Jul 1, 2024"_s},
        {u"return overdue"_s, u"returnBy"_s,
         [](Receipt& r, auto&) {
             // Still undecided and past the date: this is the one return case that turns orange
             // and carries a tooltip to explain it.
             r.setReturnState(core::ReturnState::deciding);
             r.setReturnBy(day(2024, 6, 1));
         },
         u"Jun 1, 2024"_s, Tone::orange, u"The return deadline has passed"_s},
        {u"returned, even past its date"_s, u"returnBy"_s,
         [](Receipt& r, auto&) {
             // Once the item is returned the deadline no longer matters. The cell shows the state
             // of the refund in place of the date, and the date two weeks in the past raises no
             // warning.
             r.setReturnState(core::ReturnState::returned);
             r.setReturnBy(day(2024, 6, 1));
         },
         u"Awaiting Refund"_s, Tone::secondary},
        {u"no return date"_s, u"returnBy"_s, nothing, u""_s},
        {u"pay by ahead"_s, u"payBy"_s, [](Receipt& r, auto&) { r.setPayBy(day(2024, 6, 20)); },
         u"Jun 20, 2024"_s},
        {u"pay by due today is not overdue"_s, u"payBy"_s,
         [](Receipt& r, auto&) { r.setPayBy(day(2024, 6, 15, 1)); }, u"Jun 15, 2024"_s},
        {u"pay by overdue"_s, u"payBy"_s, [](Receipt& r, auto&) { r.setPayBy(day(2024, 6, 1)); },
         u"Jun 1, 2024 Overdue"_s, Tone::orange},
        {u"paid bill past its date"_s, u"payBy"_s,
         [](Receipt& r, auto&) {
             // A payment date takes precedence over the overdue check: the same due date without
             // it shows "Overdue" in orange.
             r.setPayBy(day(2024, 6, 1));
             r.setPaidAt(day(2024, 6, 2));
         },
         u"Jun 1, 2024 Paid"_s, Tone::secondary},
        {u"date added"_s, u"dateAdded"_s, [](Receipt& r, auto&) { r.setCreatedAt(day(2024, 3, 5, 14, 30)); },
         u"Mar 5, 2024, 2:30 PM"_s},
        {u"total"_s, u"total"_s, nothing, u"$10.00"_s},
        {u"zero total while read"_s, u"total"_s,
         [](Receipt& r, auto&) {
             // While the receipt is still being read a zero is no result yet, so the cell stays
             // empty. The next case has the same zero with the reading done and must show $0.00.
             r.setTotal(Decimal(0));
             r.setExtractionState(core::ExtractionState::reading);
         },
         u""_s},
        {u"zero total once read"_s, u"total"_s,
         [](Receipt& r, auto&) {
             r.setTotal(Decimal(0));
             r.setExtractionState(core::ExtractionState::done);
         },
         u"$0.00"_s},
        {u"yen total"_s, u"total"_s, [](Receipt& r, auto&) { r.setCurrencyCode(u"JPY"_s); }, u"¥10"_s},
    };

    ReceiptCells::Context cells;
    cells.cards = core::PaymentCards::allCards(context()).value();
    // A fixed present, so the results do not depend on the day the test runs. It is 09:00 on
    // purpose: the bill due at 01:00 the same day is already eight hours back, yet must not count
    // as overdue, because days are compared and not moments.
    cells.now = day(2024, 6, 15, 9);
    // The same zone that day() uses. In another zone the bill due at 01:00 could fall on the day
    // before and turn overdue.
    cells.calendar = foundation::Calendar(QTimeZone::utc());
    cells.locale = foundation::Locale(QStringLiteral("en_US"));
    // Built as for the returns list, otherwise the Return By cases would find no column.
    const auto columns = ReceiptColumn::catalogue(liveFields(), true);
    for (const auto& test : cases) {
        // A new receipt for each case, so that nothing set by one case reaches the next. The cell
        // is made from this receipt directly, and the ones left in the store from earlier cases
        // play no part.
        auto receipt = addReceipt(QStringLiteral("Corner Shop"));
        test.setUp(*receipt, context());
        save();
        const auto column = std::find_if(columns.begin(), columns.end(),
                                         [&](const ReceiptColumn& c) { return c.identifier == test.column; });
        ASSERT_NE(column, columns.end()) << qPrintable(test.what);
        const ReceiptCell cell = ReceiptCells::cell(*column, *receipt, cells);
        // Only the text has its spaces evened out. The tooltip is compared exactly as the cell
        // gives it.
        EXPECT_EQ(normalSpaces(cell.text), test.text) << qPrintable(test.what);
        EXPECT_EQ(cell.tone, test.tone) << qPrintable(test.what);
        EXPECT_EQ(cell.toolTip, test.toolTip) << qPrintable(test.what);
    }
}

TEST_F(ReceiptTableModelTest, merchantCellsCarryTheirMarksAndLabelsTheirSymbols)
{
    auto reading = addReceipt(QStringLiteral("Reading"));
    reading->setExtractionState(core::ExtractionState::reading);
    auto review = addReceipt(QStringLiteral("Review"));
    review->setReviewState(core::ReviewState::needsReview);
    // A file without a name, which must still bring up the paperclip: the icon depends on there
    // being an attachment, not on a file name to show.
    auto scan = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
    context().insert(scan);
    review->setAttachments({scan});
    auto type = core::DocumentType::make(QStringLiteral("Bill"), QStringLiteral("bolt"));
    type->setColorHex(QStringLiteral("#FF9500"));
    context().insert(type);
    review->setDocumentType(type);
    save();

    // The context is left as constructed at first. The paperclip expected below therefore also
    // checks that the attachment icon is on unless it is switched off.
    ReceiptCells::Context cells;
    const auto columns = ReceiptColumn::catalogue({}, false);
    const ReceiptColumn& merchant = columns[0];
    EXPECT_EQ(ReceiptCells::cell(merchant, *reading, cells).mark, ReceiptCell::Mark::reading);
    const ReceiptCell marked = ReceiptCells::cell(merchant, *review, cells);
    EXPECT_EQ(marked.mark, ReceiptCell::Mark::needsReview);
    EXPECT_TRUE(marked.paperclip);
    cells.showsAttachmentIcon = false;
    EXPECT_FALSE(ReceiptCells::cell(merchant, *review, cells).paperclip);

    const ReceiptColumn& typeColumn = columns[10];
    // The column is taken by position, so its identifier is checked first. If the catalogue's
    // order changes, the test stops here and does not compare the symbols of some other column.
    ASSERT_EQ(typeColumn.identifier, QStringLiteral("documentType"));
    const ReceiptCell typeCell = ReceiptCells::cell(typeColumn, *review, cells);
    EXPECT_EQ(typeCell.symbolName, QStringLiteral("bolt"));
    EXPECT_EQ(typeCell.symbolColorHex, QStringLiteral("#FF9500"));

    // Numeric dates: two-digit month and day.
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    // The en_US locale puts the month first, so 5 March gives 03/05/2024, with a leading zero in
    // both places.
    cells.numericDates = true;
    cells.locale = foundation::Locale(QStringLiteral("en_US"));
    cells.calendar = foundation::Calendar(QTimeZone::utc());
    EXPECT_EQ(ReceiptCells::cell(columns[1], *review, cells).text, QStringLiteral("03/05/2024"));
}

// --- The table model ---

TEST_F(ReceiptTableModelTest, tableCellsGiveTheirRolesAndLibraryTextStaysPlain)
{
    testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    auto receipt = addReceipt(QStringLiteral("<b>Tom & Jerry</b>"), "5");
    receipt->setNotes(QStringLiteral("<i>fragile</i> & \"boxed\"\nsecond line"));
    receipt->setReviewState(core::ReviewState::needsReview);
    receipt->setReturnState(core::ReturnState::toReturn);
    // Far enough back to be overdue on any day the test runs. The table is given no fixed present
    // here, unlike the cell cases above.
    receipt->setReturnBy(day(2020, 1, 1));
    save();
    auto model = makeModel();
    // The Return By column exists only in this scope, and the receipt is in it because it is
    // marked as to be returned.
    model->setScope(Scope::returns());
    settle();
    ReceiptTableModel table(*model);
    // Checks the rules of the Qt model interface on every change the table announces from here on,
    // and ends the program at the first one broken.
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(table.rowCount(), 1);

    const int merchant = table.columnIndex(u"merchant");
    const int notes = table.columnIndex(u"notes");
    const int returnBy = table.columnIndex(u"returnBy");
    const int total = table.columnIndex(u"total");
    ASSERT_GE(returnBy, 0);
    EXPECT_EQ(table.data(table.index(0, merchant)).toString(), QStringLiteral("<b>Tom & Jerry</b>"));
    EXPECT_EQ(table.data(table.index(0, 0), ReceiptTableModel::ReceiptIDRole).toUuid(), receipt->id());
    EXPECT_EQ(table.data(table.index(0, merchant), ReceiptTableModel::StatusMarkRole).toInt(),
              int(ReceiptCell::Mark::needsReview));
    EXPECT_FALSE(table.data(table.index(0, merchant), Qt::DecorationRole).value<QIcon>().isNull());
    // The mark is drawn as an icon, so its meaning also has to be in the accessible text, ahead of
    // anything else, for a person who uses a screen reader.
    EXPECT_TRUE(table.data(table.index(0, merchant), Qt::AccessibleTextRole)
                    .toString()
                    .startsWith(u"Needs review"_s));

    // A tooltip shows the notes exactly, markup and all.
    const QString tip = table.data(table.index(0, notes), Qt::ToolTipRole).toString();
    QTextDocument shown;
    // Reads the tooltip the way a rich-text tooltip is shown. If the notes went in unescaped,
    // "<i>" would be taken as formatting and be missing from the plain text. The line break and
    // the ampersand have to survive the round trip too.
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), receipt->notes().value());
    EXPECT_EQ(table.data(table.index(0, notes)).toString(), u"<i>fragile</i> & \"boxed\" second line"_s);
    // Notes have the secondary tone, given as a partly transparent text colour. QColor keeps alpha
    // as an integer, hence the margin in the comparison.
    EXPECT_NEAR(table.data(table.index(0, notes), Qt::ForegroundRole).value<QBrush>().color().alphaF(), 0.64,
                0.01);

    EXPECT_EQ(table.data(table.index(0, returnBy), Qt::ForegroundRole).value<QBrush>().color(),
              ScreenStyle::orange());
    EXPECT_EQ(table.data(table.index(0, total), Qt::TextAlignmentRole).toInt() & Qt::AlignTrailing,
              Qt::AlignTrailing);
    // Primary text gives no colour of its own. An invalid value lets the view use its palette,
    // including the colour for selected rows.
    EXPECT_FALSE(table.data(table.index(0, total), Qt::ForegroundRole).isValid());
    EXPECT_EQ(table.headerData(merchant, Qt::Horizontal, ReceiptTableModel::ColumnIdentifierRole).toString(),
              QStringLiteral("merchant"));
}

TEST_F(ReceiptTableModelTest, rowsFollowTheModelPagingInsertsAndReloadsReset)
{
    for (int i = 0; i < 450; ++i) {
        auto receipt = addReceipt(QStringLiteral("Shop %1").arg(i));
        // Each receipt is one day (86,400 seconds) older than the one before it. With the newest
        // first, receipt number i is then in row i, which the checks by name below rely on.
        receipt->setPurchaseDate(day(2024, 3, 5).addingSeconds(-86'400.0 * i));
    }
    save();
    auto model = makeModel();
    settle();
    ASSERT_EQ(model->rows().size(), 200);
    ReceiptTableModel table(*model);
    QSignalSpy inserted(&table, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&table, &QAbstractItemModel::modelReset);
    ASSERT_EQ(table.rowCount(), 200);

    // No cell asks for a page, the last row's merchant neither: a view asks
    // through fetchMore() when its last row comes into view.
    for (int column = 0; column < table.columnCount(); ++column)
        (void)table.data(table.index(199, column));
    // A page asked for by a cell might only arrive through the event queue. Without this the
    // unchanged row count would prove nothing.
    settle();
    EXPECT_EQ(table.rowCount(), 200);
    EXPECT_TRUE(table.canFetchMore(QModelIndex()));
    EXPECT_FALSE(table.canFetchMore(table.index(0, 0))) << "rows have no children to fetch";

    // Checked while it pages (the tester fetches too): each fetch appends
    // the next page as one insertion after the last row.
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Goes from 200 to 400 and then to 450 rows, the last page being a short one of 50. The check
    // inside ends the test if a fetch adds nothing, which would otherwise loop forever.
    while (table.canFetchMore(QModelIndex())) {
        const int before = table.rowCount();
        table.fetchMore(QModelIndex());
        ASSERT_EQ(table.rowCount(), std::min(before + 200, 450));
    }
    ASSERT_EQ(table.rowCount(), 450);
    ASSERT_EQ(inserted.size(), 2);
    // The arguments of the signal are parent, first row and last row, both rows inclusive. The two
    // insertions are therefore 200 to 399 and 400 to 449.
    EXPECT_EQ(inserted[0][1].toInt(), 200);
    EXPECT_EQ(inserted[0][2].toInt(), 399);
    EXPECT_EQ(inserted[1][1].toInt(), 400);
    EXPECT_EQ(inserted[1][2].toInt(), 449);
    EXPECT_EQ(table.data(table.index(399, 0)).toString(), QStringLiteral("Shop 399"));
    EXPECT_FALSE(table.canFetchMore(QModelIndex())) << "every match is loaded";
    // Calling it again with everything loaded must change nothing, since a caller may fetch
    // without asking canFetchMore() first.
    table.fetchMore(QModelIndex());
    EXPECT_EQ(table.rowCount(), 450);
    EXPECT_EQ(reset.size(), 0);
    for (int row : {0, 200, 449})
        EXPECT_EQ(table.receiptAt(row), model->rows()[row]) << row;
    for (int row : {0, 200, 449})
        EXPECT_EQ(table.rowOf(model->rows()[row]->id()), row);

    // A receipt made in the window appears at the top as an insert, and
    // every row after it moves down one.
    inserted.clear();
    ReceiptActions actions(*model);
    auto made = actions.newReceipt();
    settle();
    EXPECT_EQ(table.rowOf(made->id()), 0);
    // The lookup by receipt id has to follow the shift. If it still held the positions from before
    // the insertion, the receipt now in row 200 would be reported in row 199.
    EXPECT_EQ(table.rowOf(model->rows()[200]->id()), 200);
    EXPECT_EQ(table.rowCount(), static_cast<int>(model->rows().size()));

    // A different order is a reset, once it has been found in the
    // background; meanwhile nothing more is fetched.
    QSignalSpy reloaded(model.get(), &LibraryModel::reloaded);
    // The spy on the reload is created before this line, so the signal cannot be missed however
    // early it comes.
    model->setSort(ReceiptSort::dateOldest);
    // The model must report the ordering as under way as soon as the sort is set, while the table
    // goes on showing the old rows without a reset.
    EXPECT_TRUE(model->isOrdering());
    EXPECT_EQ(reset.size(), 0) << "the rows stay until the order comes";
    ASSERT_TRUE(reloaded.wait());
    EXPECT_GE(reset.size(), 1);
    EXPECT_EQ(table.rowCount(), static_cast<int>(model->rows().size()));
    // After the reset both directions are checked again, row to receipt and receipt to row, since
    // the reset replaces every position.
    EXPECT_EQ(table.receiptAt(0), model->rows().first());
    EXPECT_EQ(table.rowOf(model->rows().first()->id()), 0);
}

// A save of receipts alone tells the view of their rows only, neighbours in
// one signal; a save of anything else (a category) of every row. Neither
// resets the table, and each save tells once.
TEST_F(ReceiptTableModelTest, aSaveOfReceiptsAloneAnnouncesTheirRowsOnly)
{
    QList<std::shared_ptr<Receipt>> receipts;
    for (int i = 0; i < 6; ++i) {
        receipts.append(addReceipt(QStringLiteral("Shop %1").arg(i)));
        // One day apart, so receipt i is in row i. The loop after the table is made confirms it,
        // and the row numbers expected below can then be read as indexes into the list of
        // receipts.
        receipts.last()->setPurchaseDate(day(2024, 3, 5).addingSeconds(-86'400.0 * i));
    }
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    ASSERT_EQ(table.rowCount(), 6);
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(table.rowOf(receipts[i]->id()), i);
    QSignalSpy changed(&table, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&table, &QAbstractItemModel::modelReset);
    const int lastColumn = table.columnCount() - 1;
    // Gives the first and last row of one change signal and checks that it covers the full width
    // of the table. It uses EXPECT and not ASSERT because an ASSERT cannot be used in a function
    // that returns a value.
    const auto rowsOf = [&](int signal) {
        const auto first = changed[signal][0].value<QModelIndex>();
        const auto last = changed[signal][1].value<QModelIndex>();
        EXPECT_EQ(first.column(), 0);
        EXPECT_EQ(last.column(), lastColumn);
        return std::pair{first.row(), last.row()};
    };

    // Rows 1 and 2 are neighbours and come as one range. Row 3 is unchanged and separates them
    // from row 4, so two signals are expected: 1 to 2 and 4 to 4.
    for (int i : {1, 2, 4})
        receipts[i]->setMerchantName(QStringLiteral("Changed %1").arg(i));
    save();
    settle();
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(rowsOf(0), std::pair(1, 2));
    EXPECT_EQ(rowsOf(1), std::pair(4, 4));
    EXPECT_EQ(table.data(table.index(2, 0)).toString(), QStringLiteral("Changed 2"));

    // Three saves of one receipt (a reading's steps): three times its row.
    changed.clear();
    // All three saves happen before the events are processed. Still three signals are expected:
    // saves are not merged, even when they touch the same row.
    for (auto state :
         {core::ExtractionState::pending, core::ExtractionState::reading, core::ExtractionState::done}) {
        receipts[3]->setExtractionState(state);
        save();
    }
    settle();
    ASSERT_EQ(changed.size(), 3);
    for (int signal = 0; signal < 3; ++signal)
        EXPECT_EQ(rowsOf(signal), std::pair(3, 3));

    // A category shown with receipts: every row may show it.
    changed.clear();
    // The category is not given to any receipt. Its save alone is enough to announce rows 0 to 5
    // in one signal, because the table does not work out which rows show it.
    auto groceries = core::ReceiptCategory::make(QStringLiteral("Groceries"), QStringLiteral("cart"),
                                                 QStringLiteral("#34C759"));
    context().insert(groceries);
    save();
    settle();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(rowsOf(0), std::pair(0, 5));
    EXPECT_EQ(reset.size(), 0);
}

// A row's cells are made once and drawn again from what was made, until
// its receipt is written (before the save that follows), what every row is
// shown with changes, or the settings do; rows that only move keep theirs.
// Cells that read the time of day are made each time they are drawn.
TEST_F(ReceiptTableModelTest, rowCellsAreMadeOnceUntilTheirReceiptOrWhatTheyShowWithChanges)
{
    QList<std::shared_ptr<Receipt>> receipts;
    for (int i = 0; i < 4; ++i) {
        receipts.append(addReceipt(QStringLiteral("Shop %1").arg(i), "12.5"));
        receipts.last()->setPurchaseDate(day(2024, 3, 5).addingSeconds(-86'400.0 * i));
    }
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    ASSERT_EQ(table.rowCount(), 4);
    const int columns = table.columnCount();
    // Counts the columns whose cells depend on the present moment. There are no custom fields and
    // the list is not the returns list, so the table has 14 columns, and two of them count here:
    // Pay By and Warranty Until.
    int timed = 0;
    for (const ReceiptColumn& column : table.columns()) {
        using Kind = ReceiptColumn::Kind;
        timed +=
            column.kind == Kind::payBy || column.kind == Kind::warrantyUntil || column.kind == Kind::returnBy;
    }
    ASSERT_GT(timed, 0);
    // What a view asks of every cell when it paints the rows.
    const auto paint = [&] {
        // Returns how many cells were made during this pass. Five roles are asked of each cell one
        // after the other, and the totals below count that as one making per cell, also for the
        // cells that depend on the time.
        const int before = table.cellsMade();
        for (int row = 0; row < table.rowCount(); ++row)
            for (int column = 0; column < columns; ++column)
                for (int role : {int(Qt::DisplayRole), int(Qt::ForegroundRole), int(Qt::DecorationRole),
                                 int(Qt::ToolTipRole), int(ReceiptTableModel::StatusMarkRole)})
                    (void)table.data(table.index(row, column), role);
        return table.cellsMade() - before;
    };
    const int merchant = table.columnIndex(u"merchant");
    const int date = table.columnIndex(u"date");
    ASSERT_GE(merchant, 0);
    ASSERT_GE(date, 0);

    // With 4 rows and 14 columns the first pass makes 56 cells. The second makes just the two
    // timed ones in each row, 8 in all.
    EXPECT_EQ(paint(), 4 * columns);
    EXPECT_EQ(paint(), 4 * timed) << "only the cells that read the time of day";

    // Typed into the receipt, not saved yet: its row shows it at once.
    receipts[2]->setMerchantName(QStringLiteral("Typed"));
    // Asking for this one cell already makes it again from the unsaved name. That is the one
    // subtracted in the count that follows.
    EXPECT_EQ(table.data(table.index(table.rowOf(receipts[2]->id()), merchant)).toString(),
              QStringLiteral("Typed"));
    // The changed row's 12 untimed cells are due again, less the merchant made just before, plus
    // the 8 timed ones: 8 + 12 - 1 = 19.
    EXPECT_EQ(paint(), 4 * timed + (columns - timed) - 1);
    save();
    settle();
    // Saving drops the cells of that row a second time, although they already showed the new name:
    // 8 + 12 = 20.
    EXPECT_EQ(paint(), 4 * timed + (columns - timed)) << "the saved row once more";
    EXPECT_EQ(paint(), 4 * timed);

    // A new order moves every row: none is made again, each shows its own.
    QSignalSpy reset(&table, &QAbstractItemModel::modelReset);
    model->setSort(ReceiptSort::dateOldest);
    // The order is found in the background, so the test waits until the oldest receipt has reached
    // the top row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.receiptAt(0) == receipts[3]; }));
    EXPECT_GE(reset.size(), 1);
    // The table was reset, yet only the timed cells are made. The kept cells therefore belong to
    // the receipt and not to the row number, as the two names checked next confirm.
    EXPECT_EQ(paint(), 4 * timed);
    EXPECT_EQ(table.data(table.index(0, merchant)).toString(), QStringLiteral("Shop 3"));
    EXPECT_EQ(table.data(table.index(1, merchant)).toString(), QStringLiteral("Typed"));

    // A category, which any row may show: every row is made again.
    auto groceries = core::ReceiptCategory::make(QStringLiteral("Groceries"), QStringLiteral("cart"),
                                                 QStringLiteral("#34C759"));
    context().insert(groceries);
    receipts[0]->setCategory(groceries);
    // Nothing is saved yet. The full count shows that the category change is taken into account at
    // once, and the same full count after the save shows that the save drops all the cells again.
    EXPECT_EQ(paint(), 4 * columns);
    save();
    settle();
    EXPECT_EQ(paint(), 4 * columns);
    EXPECT_EQ(
        table.data(table.index(table.rowOf(receipts[0]->id()), table.columnIndex(u"category"))).toString(),
        QStringLiteral("Groceries"));

    // Dates in digits: every date is written again.
    const QString written = table.data(table.index(0, date)).toString();
    // Written through the model's settings, with no receipt changed and nothing saved. The table
    // has to notice the setting by itself and make all its cells again.
    model->defaults().setValue(core::AppSettings::numericListDatesKey.toString(), true);
    settle();
    EXPECT_EQ(paint(), 4 * columns);
    EXPECT_NE(table.data(table.index(0, date)).toString(), written);
}

// A window's widgets, the table among them, go after the window's model;
// the library's objects written afterwards tell no table that has gone.
TEST_F(ReceiptTableModelTest, theTableMayGoAfterTheWindowsModel)
{
    auto receipt = addReceipt(QStringLiteral("Shop"));
    save();
    auto model = makeModel();
    settle();
    // Held by a pointer so that the test can choose the order of destruction. As a local variable
    // declared after the model, the table would be destroyed before it.
    auto table = std::make_unique<ReceiptTableModel>(*model);
    ASSERT_EQ(table->rowCount(), 1);
    // Reads a cell before anything is taken down, so that the table has really made a cell from
    // this receipt by then.
    EXPECT_EQ(table->data(table->index(0, table->columnIndex(u"merchant"))).toString(),
              QStringLiteral("Shop"));
    model.reset();
    table.reset();
    // A table still listening to the gone model would be told of this
    // change: a crash here, or a use after free the sanitizer build reports.
    receipt->setMerchantName(QStringLiteral("Renamed"));
    save();
    EXPECT_EQ(receipt->merchantName(), QStringLiteral("Renamed"));
}

TEST_F(ReceiptTableModelTest, aViewScrolledToTheEndLoadsTheNextPage)
{
    // One minute apart, newest first, so receipt 249 ends up in the last row. 250 receipts make
    // one full page of 200 and a second one of 50.
    for (int i = 0; i < 250; ++i)
        addReceipt(QStringLiteral("Shop %1").arg(i))
            ->setPurchaseDate(day(2024, 3, 5).addingSeconds(-60.0 * i));
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    QTableView view;
    view.setModel(&table);
    view.resize(600, 300);
    view.show();
    // The view lays out and paints its rows only once its window is on screen. Without this wait
    // the row count below would be checked before the view had any chance to ask for more.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    EXPECT_EQ(table.rowCount(), 200) << "only the rows in view are painted";

    view.scrollToBottom();
    // Scrolling is all the test does here. The view itself sees that its last row is showing and
    // calls fetchMore().
    EXPECT_TRUE(QTest::qWaitFor([&] { return table.rowCount() == 250; }));
    EXPECT_EQ(table.data(table.index(249, 0)).toString(), QStringLiteral("Shop 249"));
}

// A view scrolled to the end of several pages, then an edit of a row in
// view saved and another device's change: each reload finds the order on
// the page lane and takes the loaded rows as they are, so the table keeps
// its rows (no reset, no row replaced) and the view stays at its end.
TEST_F(ReceiptTableModelTest, aReloadAfterScrollingToTheEndKeepsTheLoadedRowsAndTheViewWhereTheyAre)
{
    // Three full pages of 200 and a last one of 50, so the reloads below have several loaded pages
    // to keep.
    constexpr int count = 650;
    for (int i = 0; i < count; ++i)
        addReceipt(QStringLiteral("Shop %1").arg(i))
            ->setPurchaseDate(day(2024, 3, 5).addingSeconds(-60.0 * i));
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    QTableView view;
    view.setModel(&table);
    view.resize(600, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    settle();
    // Each scroll to the end brings one more page and thereby moves the end further down, so it
    // has to be repeated. The wait inside fails the test if a scroll loads nothing.
    while (table.rowCount() < count) {
        const int before = table.rowCount();
        view.scrollToBottom();
        ASSERT_TRUE(QTest::qWaitFor([&] { return table.rowCount() > before; })) << before;
    }
    // The last page was appended below the place the view had scrolled to, so one more scroll is
    // needed to be at the real end.
    view.scrollToBottom();
    settle();
    QScrollBar* bar = view.verticalScrollBar();
    // Makes sure there is something to scroll. With a maximum of 0 the bar would always be at its
    // end, and the later checks of its position would pass without meaning anything.
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_EQ(bar->value(), bar->maximum());
    // Taken after everything is loaded, as are the spies below, so neither the pages nor the
    // signals of the scrolling above count against the reloads.
    const LibraryModel::Rows before = model->rows();
    QSignalSpy reset(&table, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&table, &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowsChanged(model.get(), &LibraryModel::rowsChanged);
    QSignalSpy reloaded(model.get(), &LibraryModel::reloaded);
    // Run after each of the two reloads. The spies are not cleared in between, so the second run
    // also covers anything that arrived late after the first.
    const auto expectKept = [&](const char* step) {
        EXPECT_EQ(reset.size(), 0) << step;
        EXPECT_EQ(removed.size(), 0) << step;
        EXPECT_EQ(rowsChanged.size(), 0) << step << ": the loaded rows are taken as they are";
        // With both ends given, std::equal() also fails when the lists differ in length, so a lost
        // or an added row is noticed as well as a changed one.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), model->rows().begin(), model->rows().end()))
            << step;
        EXPECT_EQ(table.rowCount(), count) << step;
        EXPECT_EQ(model->matchingCount(), count) << step;
        EXPECT_EQ(bar->value(), bar->maximum()) << step;
    };

    // An edit of the last row in view, saved: its reload follows the save.
    const int shown = view.rowAt(view.viewport()->height() - 1);
    // rowAt() gives -1 when there is no row at that height. The lower bound of 620 rules this out
    // and confirms that the view is near the end of the list.
    ASSERT_GE(shown, count - 30);
    const auto edited = table.receiptAt(shown);
    edited->setNotes(QStringLiteral("Checked"));
    ASSERT_TRUE(model->saveNow().ok());
    // A reload signal alone is not enough: the model must also have finished ordering, or the
    // checks could run while another order is still on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloaded.isEmpty() && !model->isOrdering(); }));
    expectKept("after the save");

    // Another device's change reloads at once, in the background: the rows
    // stay until the order comes, then stay as they are.
    reloaded.clear();
    model->noteRemoteChange();
    EXPECT_TRUE(model->isOrdering()) << "a reload of every loaded row is not made on the GUI thread";
    EXPECT_EQ(table.rowCount(), count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reloaded.isEmpty() && !model->isOrdering(); }));
    expectKept("after a remote change");
    EXPECT_EQ(table.receiptAt(shown), edited);
}

TEST_F(ReceiptTableModelTest, columnsFollowTheReturnsScopeAndTheCustomFields)
{
    addReceipt(QStringLiteral("Shop"));
    auto first = addField(QStringLiteral("Project"), CustomFieldKind::text, 0);
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    QAbstractItemModelTester tester(&table, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy columnsChanged(&table, &ReceiptTableModel::columnsChanged);
    // Already includes the column of the first custom field. The counts further down are compared
    // with this number and not with the bare catalogue.
    const int plain = table.columnCount();
    EXPECT_EQ(table.columnIndex(u"returnBy"), -1);

    model->setScope(Scope::returns());
    settle();
    EXPECT_EQ(table.columnCount(), plain + 1);
    EXPECT_GE(table.columnIndex(u"returnBy"), 0);
    model->setScope(Scope::all());
    settle();
    EXPECT_EQ(table.columnCount(), plain);
    // One signal for entering the returns list and one for leaving it.
    EXPECT_EQ(columnsChanged.size(), 2);

    // A second field adds a column after the first; archiving removes one.
    auto second = addField(QStringLiteral("Mileage"), CustomFieldKind::number, 1);
    save();
    settle();
    EXPECT_EQ(table.columnCount(), plain + 1);
    EXPECT_EQ(table.columnIndex(QString(u"custom-"_s + foundation::uuid::toString(second->id()))),
              table.columnIndex(QString(u"custom-"_s + foundation::uuid::toString(first->id()))) + 1);
    // The custom columns follow the 11 fixed ones, so positions 11 and 12 must hold Project (order
    // 0) and Mileage (order 1).
    EXPECT_EQ(headerTitles(table).mid(11, 2), (QStringList{u"Project"_s, u"Mileage"_s}));
    first->setIsArchived(true);
    save();
    settle();
    // The same count as at the start, but for another reason: Mileage has come and Project has
    // gone.
    EXPECT_EQ(table.columnCount(), plain);
    EXPECT_EQ(table.columnIndex(QString(u"custom-"_s + foundation::uuid::toString(first->id()))), -1);
    // Two signals for the scope changes, one for the added field and one for the archived one.
    EXPECT_EQ(columnsChanged.size(), 4);

    // A renamed field retitles its column without a reset.
    QSignalSpy headers(&table, &QAbstractItemModel::headerDataChanged);
    // The column keeps its identifier, which is built from the field's id, and gets just a new
    // title. Announcing the header is enough for that; the set of columns has not changed.
    second->setName(QStringLiteral("Distance"));
    save();
    settle();
    EXPECT_GE(headers.size(), 1);
    EXPECT_TRUE(headerTitles(table).contains(QStringLiteral("Distance")));
}

// Receipts taken in with their files change no custom field or card: the
// table reads neither again for them, but does for fields the window holds
// unsaved and for a save of anything else.
TEST_F(ReceiptTableModelTest, receiptsTakenInWithTheirFilesReadNoFieldsOrCardsAgain)
{
    addReceipt(QStringLiteral("Shop"));
    addField(QStringLiteral("Project"), CustomFieldKind::text, 0);
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    const int columns = table.columnCount();
    // Inserts a receipt with a file and the file's contents, all linked, and leaves the saving to
    // the caller. The context is a parameter because the test does this both in the window's own
    // context and in a second one.
    const auto takeIn = [&](objectstore::ModelContext& into) {
        auto receipt = Receipt::make(dec("5"), QStringLiteral("USD"));
        into.insert(receipt);
        auto file = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), QStringLiteral("scan.jpg"));
        into.insert(file);
        auto blob = core::AttachmentBlob::make(QByteArray("scan"));
        into.insert(blob);
        file->setBlob(blob);
        file->setReceipt(receipt);
    };
    // The table counts how often it reads the lists of fields and cards. The tests compare this
    // count, because an unnecessary second read would give the same columns and could not be seen
    // otherwise.
    const int reads = table.libraryListReads();
    takeIn(context());
    ASSERT_TRUE(model->saveNow().ok());
    settle();
    EXPECT_EQ(table.libraryListReads(), reads);
    EXPECT_EQ(table.rowCount(), 2);

    // A field made in the window and not saved yet shows with the next
    // receipts taken in elsewhere, and goes when it is discarded.
    auto unsaved = addField(QStringLiteral("Mileage"), CustomFieldKind::number, 1);
    const QString unsavedColumn = u"custom-"_s + foundation::uuid::toString(unsaved->id());
    objectstore::ModelContext other(*container_);
    takeIn(other);
    ASSERT_TRUE(other.save().ok());
    // The save was made in another context, so its receipts reach the window later. The row count
    // tells when they have arrived, and the columns are checked only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.rowCount() == 3; }, 5000));
    EXPECT_GT(table.libraryListReads(), reads);
    EXPECT_EQ(table.columnCount(), columns + 1);
    EXPECT_GE(table.columnIndex(unsavedColumn), 0);
    // Discards the unsaved field. The test looks for the column to be gone after the next receipts
    // come in, which is when the table reads the fields again.
    context().rollback();
    takeIn(other);
    ASSERT_TRUE(other.save().ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.rowCount() == 4; }, 5000));
    EXPECT_EQ(table.columnCount(), columns);
    EXPECT_EQ(table.columnIndex(unsavedColumn), -1);

    // A card saved with receipts is read.
    const int before = table.libraryListReads();
    // The save again has receipts in it, but also a card. That one other object must be enough to
    // make the table read its lists again.
    takeIn(context());
    context().insert(core::PaymentCard::make(QStringLiteral("Visa"), QStringList{QStringLiteral("4242")}));
    ASSERT_TRUE(model->saveNow().ok());
    settle();
    EXPECT_GT(table.libraryListReads(), before);
}

// --- Shared field names ---

TEST_F(ReceiptTableModelTest, sharedFieldNamesNeedTheSameNameFromEveryTypeInView)
{
    // Makes a type with the given field entries. An entry of the form "name.key=Title" names a
    // field; a bare key such as "merchant" gives no name.
    const auto typeNaming = [&](const QStringList& entries) {
        auto type = core::DocumentType::make(QStringLiteral("Type"), QStringLiteral("doc.text"));
        type->setFieldOrder(entries);
        context().insert(type);
        return type;
    };
    const auto receiptOf = [&](const std::shared_ptr<core::DocumentType>& type) {
        auto receipt = addReceipt(QStringLiteral("Shop"));
        receipt->setDocumentType(type);
        return receipt;
    };
    // The first two types agree on the merchant name but call the total "Amount" and "Sum", and
    // only the second names the warranty. Together they can share just one name, the merchant's.
    auto shop = typeNaming({u"merchant"_s, u"name.merchant=Shop"_s, u"name.total=Amount"_s});
    auto alsoShop = typeNaming({u"name.merchant=Shop"_s, u"name.total=Sum"_s, u"name.warranty=Guarantee"_s});
    auto store = typeNaming({u"name.merchant=Store"_s});
    auto silent = typeNaming({u"merchant"_s, u"total"_s});
    save();

    struct NamesCase {
        QString what;
        QList<std::shared_ptr<core::DocumentType>> types; // null: no type
        // A JSON object of names that stands for the receipts without a type, which then count
        // like one more type. Text that is not JSON, or an object with a value that is not text,
        // gives no names at all: "total": 3 also loses the valid merchant name next to it.
        QString namesWithoutType;
        QHash<QString, QString> expected;
    };
    const std::vector<NamesCase> cases{
        {u"no rows"_s, {}, {}, {}},
        {u"one type"_s, {shop}, {}, {{u"merchant"_s, u"Shop"_s}, {u"total"_s, u"Amount"_s}}},
        {u"two types agreeing on one name"_s, {shop, alsoShop, shop}, {}, {{u"merchant"_s, u"Shop"_s}}},
        {u"a type naming it differently"_s, {shop, store}, {}, {}},
        {u"a type not naming it"_s, {shop, silent}, {}, {}},
        {u"no type with names"_s, {nullptr}, uR"({"merchant":"Vendor"})"_s, {{u"merchant"_s, u"Vendor"_s}}},
        {u"no type agreeing with a type"_s,
         {shop, nullptr},
         uR"({"merchant":"Shop","notes":"Memo"})"_s,
         {{u"merchant"_s, u"Shop"_s}}},
        {u"no type without names"_s, {shop, nullptr}, {}, {}},
        {u"names not JSON"_s, {nullptr}, u"merchant=Vendor"_s, {}},
        {u"names not all texts"_s, {nullptr}, uR"({"merchant":"Vendor","total":3})"_s, {}},
    };
    for (const auto& test : cases) {
        // The rows are handed over directly, with no table or window model in between, so each
        // case sees just the types it lists.
        QList<std::shared_ptr<Receipt>> rows;
        for (const auto& type : test.types)
            rows.append(receiptOf(type));
        EXPECT_EQ(ColumnTitles::sharedFieldNames(rows, test.namesWithoutType), test.expected)
            << qPrintable(test.what);
    }

    // The name begins after the first equals sign, so "a=Two=2" gives "Two=2", and it replaces the
    // earlier "One". Entries without an equals sign, without a key or without a name are dropped,
    // and so is one without the "name." prefix.
    EXPECT_EQ(ColumnTitles::namesFromEntries({u"name.a=One"_s, u"name.b"_s, u"name.=x"_s, u"name.c="_s,
                                              u"name.a=Two=2"_s, u"merchant"_s, u"name.d=Four"_s}),
              (QHash<QString, QString>{{u"a"_s, u"Two=2"_s}, {u"d"_s, u"Four"_s}}));

    // Titled columns take a shared name as it stands; Warranty Until keeps its own.
    const auto columns = ReceiptColumn::catalogue({}, false);
    // Names are looked up by title key and not by identifier, which is why Paid With answers to
    // "paidWith". Warranty Until has no title key and ignores the name given for "warranty". Date
    // has a title of its own and is given no name here, so it stays as it is.
    const QHash<QString, QString> names{
        {u"merchant"_s, u"Vendor"_s}, {u"warranty"_s, u"Guarantee"_s}, {u"paidWith"_s, u"Card"_s}};
    EXPECT_EQ(columns[0].title(names), QStringLiteral("Vendor"));
    EXPECT_EQ(columns[4].title(names), QStringLiteral("Warranty Until"));
    EXPECT_EQ(columns[5].title(names), QStringLiteral("Card"));
    EXPECT_EQ(columns[1].title(names), QStringLiteral("Date"));
}

TEST_F(ReceiptTableModelTest, headerTitlesFollowTheRowsAndTheNamesSetting)
{
    auto type = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    type->setFieldOrder({u"name.merchant=Supplier"_s});
    context().insert(type);
    addReceipt(QStringLiteral("Typed"))->setDocumentType(type);
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    // The only receipt has a type that names the field, so its name is shared by every row in
    // view.
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Supplier"));

    // A receipt without a type comes in: no shared name until the setting agrees.
    QSignalSpy headers(&table, &QAbstractItemModel::headerDataChanged);
    // One receipt without a type is enough to end the agreement, and the column falls back to its
    // own title.
    addReceipt(QStringLiteral("Untyped"));
    save();
    settle();
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Merchant"));
    // The setting gives receipts without a type the same name as the invoice type has. All rows
    // agree again, with no receipt changed or saved.
    defaults_->setValue(QStringLiteral("fieldLayout.names"), uR"({"merchant":"Supplier"})"_s);
    settle();
    EXPECT_EQ(table.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Supplier"));
    // At least two announcements: from Supplier to Merchant, and back to Supplier.
    EXPECT_GE(headers.size(), 2);
}

// --- Header clicks ---

TEST_F(ReceiptTableModelTest, headerClicksApplyTheSortsTheirKeysStandFor)
{
    addReceipt(QStringLiteral("Shop"));
    auto field = addField(QStringLiteral("Project"), CustomFieldKind::text, 0);
    save();
    auto model = makeModel();
    model->setScope(Scope::returns());
    // The starting point matters: the first click in the list is on Date, which is then already
    // sorted newest first, and so must turn it round to oldest first.
    model->setSort(ReceiptSort::dateNewest);
    settle();
    const auto fields = liveFields();
    const auto columns = ReceiptColumn::catalogue(fields, true);
    const auto indexOf = [&](const QString& identifier) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (columns[i].identifier == identifier)
                return static_cast<int>(i);
        }
        return -1;
    };
    const QString custom = u"custom-"_s + foundation::uuid::toString(field->id());

    // A click and the state expected after it. Three ways of turning a sort round occur: a
    // separate sort value (merchant and its descending form), the reversed flag (tags, tax, card),
    // and the ascending flag, which is checked for custom fields only.
    struct Click {
        QString column;
        ReceiptSort sort;
        bool reversed;
        bool forwardShown; // the header's indicator afterwards
        bool ascending = true;
    };
    // Clicks in sequence, starting from dateNewest.
    const std::vector<Click> clicks{
        {u"date"_s, ReceiptSort::dateOldest, false, true},
        {u"date"_s, ReceiptSort::dateNewest, false, false},
        {u"merchant"_s, ReceiptSort::merchant, false, true},
        {u"merchant"_s, ReceiptSort::merchantDescending, false, false},
        {u"total"_s, ReceiptSort::totalHighest, false, false},
        {u"total"_s, ReceiptSort::totalLowest, false, true},
        {u"dateAdded"_s, ReceiptSort::added, false, false},
        {u"dateAdded"_s, ReceiptSort::addedOldest, false, true},
        {u"tags"_s, ReceiptSort::tags, false, true},
        {u"tags"_s, ReceiptSort::tags, true, false},
        {u"tags"_s, ReceiptSort::tags, false, true},
        {u"tax"_s, ReceiptSort::tax, false, false},
        {u"tax"_s, ReceiptSort::tax, true, true},
        {u"payment"_s, ReceiptSort::card, false, true},
        {u"payment"_s, ReceiptSort::card, true, false},
        {u"category"_s, ReceiptSort::category, false, true},
        {u"book"_s, ReceiptSort::book, false, true},
        {u"warrantyUntil"_s, ReceiptSort::warrantyUntil, false, true},
        {u"notes"_s, ReceiptSort::notes, false, true},
        {u"fileName"_s, ReceiptSort::fileName, false, true},
        {u"documentType"_s, ReceiptSort::documentType, false, true},
        {u"returnBy"_s, ReceiptSort::returnBy, false, true},
        {u"payBy"_s, ReceiptSort::payBy, false, true},
        {custom, ReceiptSort::customField, false, true, true},
        {custom, ReceiptSort::customField, false, false, false},
        {u"date"_s, ReceiptSort::dateNewest, false, false},
    };
    ASSERT_EQ(model->sort(), ReceiptSort::dateNewest);
    // Each click starts from the state the one before it left, so the entries cannot be reordered.
    // The last one shows this: Date is clicked while a custom field is sorted and gives newest
    // first, whereas the very first click gave oldest first.
    for (const auto& click : clicks) {
        const int section = indexOf(click.column);
        ASSERT_GE(section, 0) << qPrintable(click.column);
        ColumnSorting::headerClicked(*model, columns, section, fields);
        const QString what = click.column + u" -> "_s + foundation::rawValue(click.sort);
        EXPECT_EQ(model->sort(), click.sort) << qPrintable(what);
        EXPECT_EQ(model->sortReversed(), click.reversed) << qPrintable(what);
        if (click.sort == ReceiptSort::customField) {
            EXPECT_EQ(model->sortField(), field->id());
            EXPECT_EQ(model->sortAscending(), click.ascending) << qPrintable(what);
        }
        // The indicator is worked out from the model's sort and not from the click, so this also
        // checks the way back from a sort to its column. Total and Tax begin with the highest
        // amount and therefore show a descending indicator after their first click.
        const auto indicator =
            ColumnSorting::sortIndicator(columns, ColumnSorting::sortOrder(*model, fields));
        ASSERT_TRUE(indicator) << qPrintable(what);
        EXPECT_EQ(indicator->first, section) << qPrintable(what);
        EXPECT_EQ(indicator->second, click.forwardShown ? Qt::AscendingOrder : Qt::DescendingOrder)
            << qPrintable(what);
    }

    // A key that matches nothing, and an empty order, change nothing.
    ColumnSorting::setSortOrder(*model, {}, fields);
    // A random id that belongs to none of the fields. The sort must stay as the last click left
    // it.
    ColumnSorting::setSortOrder(*model, {ReceiptSortKey::fieldTag(QUuid::createUuid(), true)}, fields);
    EXPECT_EQ(model->sort(), ReceiptSort::dateNewest);

    // Sorted by a field that is no longer offered: no indicator, sort kept.
    ColumnSorting::headerClicked(*model, columns, indexOf(custom), fields);
    ASSERT_EQ(model->sort(), ReceiptSort::customField);
    // The field list is empty here, as it would be once the field is archived. The model goes on
    // sorting by the field, but no header can show it.
    EXPECT_TRUE(ColumnSorting::sortOrder(*model, {}).isEmpty());
    EXPECT_FALSE(ColumnSorting::sortIndicator(columns, ColumnSorting::sortOrder(*model, {})));
    EXPECT_EQ(model->sort(), ReceiptSort::customField);
}

// --- Column layouts ---

class ColumnLayoutTest : public ReceiptTableModelTest {
protected:
    core::ColumnCustomization stored(const QString& key)
    {
        const auto bytes = defaults_->bytes(key);
        if (!bytes)
            return core::ColumnCustomization({{QStringLiteral("<none>"), false}});
        return core::ColumnCustomization::fromJson(*bytes).value_or(
            core::ColumnCustomization({{QStringLiteral("<undecodable>"), false}}));
    }
    // A layout with a single hidden column, and a width if one is given. Each test hides a
    // different column in each place, so the hidden column tells which layout was loaded.
    static core::ColumnCustomization hiding(const QString& identifier,
                                            std::optional<int> width = std::nullopt)
    {
        return core::ColumnCustomization({{identifier, false, width}});
    }
};

TEST_F(ColumnLayoutTest, layoutsAreStoredAndLoadedPerArea)
{
    auto folder = core::Folder::make(QStringLiteral("Taxes"));
    auto other = core::Folder::make(QStringLiteral("Trips"));
    context().insert(folder);
    context().insert(other);
    save();
    auto model = makeModel();
    ReceiptColumnLayout layout(*model);
    QSignalSpy areas(&layout, &ReceiptColumnLayout::columnsAreaChanged);

    // First launch: the empty layout with Paid With shown, remembered once.
    layout.tableShown();
    EXPECT_EQ(layout.columnsArea(), QStringLiteral("all"));
    EXPECT_EQ(layout.columns(), core::ColumnCustomization({{QStringLiteral("payment"), true}}));
    // This flag records that Paid With has been shown once, so that a person who hides the column
    // later does not get it back at the next launch.
    EXPECT_EQ(defaults_->boolean(QStringLiteral("PaidWithColumnShown33")), true);

    // All Receipts stores under the library-wide key.
    layout.setColumns(hiding(u"date"_s, 120));
    // Stored as soon as the columns are set, with no events processed in between.
    EXPECT_EQ(stored(u"receiptColumns"_s), hiding(u"date"_s, 120));

    // A folder: its own area key; another folder falls back to the library's.
    model->setScope(Scope::folder(folder->id()));
    const QString folderKey = u"receiptColumns.area.folder."_s + foundation::uuid::toString(folder->id());
    // The folder has no layout of its own yet and shows the library-wide one. This changes with
    // the first layout set while the folder is open.
    EXPECT_EQ(layout.columns(), hiding(u"date"_s, 120));
    layout.setColumns(hiding(u"category"_s));
    EXPECT_EQ(stored(folderKey), hiding(u"category"_s));
    EXPECT_EQ(stored(u"receiptColumns"_s), hiding(u"date"_s, 120));
    model->setScope(Scope::folder(other->id()));
    EXPECT_EQ(layout.columns(), hiding(u"date"_s, 120));
    model->setScope(Scope::folder(folder->id()));
    EXPECT_EQ(layout.columns(), hiding(u"category"_s));
    // One signal for each area the table has shown so far: all receipts, the first folder, the
    // second folder and the first folder again.
    EXPECT_EQ(areas.size(), 4);

    // A scope change while the table is not shown waits for it to be shown.
    layout.tableHidden();
    model->setScope(Scope::needsReview());
    // The area stays the folder's while the table is hidden, although the scope has already moved
    // on. tableShown() then catches up with it.
    EXPECT_EQ(layout.columnsArea(), u"folder."_s + foundation::uuid::toString(folder->id()));
    layout.tableShown();
    EXPECT_EQ(layout.columnsArea(), QStringLiteral("needsReview"));
    EXPECT_EQ(layout.columns(), hiding(u"date"_s, 120));

    // A scope change ends a cell edit first.
    int ended = 0;
    // The callback lets the table finish an open cell edit before its columns are exchanged. One
    // scope change must call it exactly once.
    layout.setEndEditing([&] { ++ended; });
    model->setScope(Scope::all());
    EXPECT_EQ(ended, 1);
}

TEST_F(ColumnLayoutTest, columnRequestsAreCarriedOutOnceWhileTheTableIsShown)
{
    auto folder = core::Folder::make(QStringLiteral("Taxes"));
    context().insert(folder);
    save();
    const QString folderArea = u"folder."_s + foundation::uuid::toString(folder->id());
    auto model = makeModel();
    ReceiptColumnLayout layout(*model);

    // Not shown: a request stays on the model, and is not carried out when shown.
    model->setColumnRequest(core::ColumnRequest::saveSetup(QStringLiteral("Early")));
    layout.tableShown();
    EXPECT_TRUE(model->columnRequest());
    EXPECT_TRUE(core::ColumnLayouts::setups(u"", *defaults_).isEmpty());
    // Takes the early request away by hand. It is still waiting on the model, since being shown
    // later does not carry it out.
    model->setColumnRequest(std::nullopt);

    model->setScope(Scope::folder(folder->id()));
    layout.setColumns(hiding(u"tax"_s));
    // Taken as a base, because the counter rises when the saved setups change and the checks below
    // look at the difference.
    const qint64 changes = model->columnSetupsChanged();

    model->setColumnRequest(core::ColumnRequest::saveSetup(QStringLiteral("  Tax view \n")));
    // A request that has been carried out is removed from the model, which keeps it from being
    // carried out twice. The setup's name has lost the spaces and the line break around it.
    EXPECT_FALSE(model->columnRequest());
    EXPECT_EQ(core::ColumnLayouts::setupNames(u"", *defaults_), QStringList{u"Tax view"_s});
    EXPECT_EQ(model->columnSetupsChanged(), changes + 1);
    // Nothing is left of this name once it is trimmed, so no setup is saved.
    model->setColumnRequest(core::ColumnRequest::saveSetup(QStringLiteral("   ")));
    EXPECT_EQ(core::ColumnLayouts::setupNames(u"", *defaults_), QStringList{u"Tax view"_s});

    // Using a setup stores it under the current area only.
    model->setScope(Scope::needsReview());
    // The setup was saved while a folder was open and is used in another area. Setups belong to
    // the whole library, as the empty first argument of setupNames() also shows.
    model->setColumnRequest(core::ColumnRequest::useSetup(QStringLiteral("Tax view")));
    EXPECT_EQ(layout.columns(), hiding(u"tax"_s));
    EXPECT_EQ(stored(u"receiptColumns.area.needsReview"_s), hiding(u"tax"_s));
    // Using a setup must not write the library-wide layout, which has not been set in this test so
    // far.
    EXPECT_EQ(stored(u"receiptColumns"_s).entries().first().identifier, QStringLiteral("<none>"));
    model->setColumnRequest(core::ColumnRequest::useSetup(QStringLiteral("Missing")));
    // The request names a setup that does not exist, and the columns stay as they were.
    EXPECT_EQ(layout.columns(), hiding(u"tax"_s));

    // Use everywhere: the area layouts go, the library-wide one is this.
    layout.setColumns(hiding(u"notes"_s));
    model->setColumnRequest(core::ColumnRequest::useEverywhere());
    EXPECT_EQ(stored(u"receiptColumns"_s), hiding(u"notes"_s));
    // The folder had its own layout, hiding Tax. It has to be removed, or the folder would go on
    // showing it and the shared layout would not apply there.
    EXPECT_EQ(stored(u"receiptColumns.area."_s + folderArea).entries().first().identifier,
              QStringLiteral("<none>"));
    model->setScope(Scope::folder(folder->id()));
    EXPECT_EQ(layout.columns(), hiding(u"notes"_s));

    // Reset in a folder removes only that folder's layout.
    layout.setColumns(hiding(u"book"_s));
    // Needs Review gets a layout of its own as well, so that the reset in the folder can be seen
    // to leave it alone.
    model->setScope(Scope::needsReview());
    layout.setColumns(hiding(u"book"_s));
    model->setScope(Scope::folder(folder->id()));
    model->setColumnRequest(core::ColumnRequest::reset());
    // After the reset the folder falls back to the library-wide layout, which still hides Notes
    // from the step before.
    EXPECT_EQ(layout.columns(), hiding(u"notes"_s));
    EXPECT_EQ(stored(u"receiptColumns.area."_s + folderArea).entries().first().identifier,
              QStringLiteral("<none>"));
    EXPECT_EQ(stored(u"receiptColumns.area.needsReview"_s), hiding(u"book"_s));

    model->setColumnRequest(core::ColumnRequest::deleteSetup(QStringLiteral("Tax view")));
    EXPECT_TRUE(core::ColumnLayouts::setupNames(u"", *defaults_).isEmpty());
    // Seven requests have been handled since the base was taken, and the counter has gone up by
    // three: not every request changes the saved setups.
    EXPECT_EQ(model->columnSetupsChanged(), changes + 3);
}

TEST_F(ColumnLayoutTest, booksOfADocumentTypeKeepTheirOldLayoutAndOldBookLayoutsAreSharedOnce)
{
    auto typed = core::Book::make(QStringLiteral("Invoices"), std::nullopt);
    auto plain = core::Book::make(QStringLiteral("Home"), std::nullopt);
    context().insert(typed);
    context().insert(plain);
    auto type = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc.text"));
    context().insert(type);
    // Being a type's default book is what makes this one a book of a document type. The other book
    // has no such link and is treated as a plain one.
    type->setDefaultBook(typed);
    save();
    // The key of the older layouts kept for each book. It is not the key of an area, which begins
    // with "receiptColumns.area.".
    const auto bookKey = [](const std::shared_ptr<core::Book>& book) {
        return u"receiptColumns.book."_s + foundation::uuid::toString(book->id());
    };
    // Both old layouts are in the settings before the model and the layout object are made, as
    // they would be at a start with older settings.
    defaults_->setValue(bookKey(typed), hiding(u"total"_s).jsonEncoded().value());
    defaults_->setValue(bookKey(plain), hiding(u"date"_s).jsonEncoded().value());

    auto model = makeModel();
    ReceiptColumnLayout layout(*model);
    // The one plain book's layout becomes the library-wide one, once.
    EXPECT_TRUE(layout.shareColumnsAcrossBooks());
    // Two old layouts exist, but the typed book's does not count. That leaves one, and it can be
    // shared without having to choose.
    EXPECT_EQ(stored(u"receiptColumns"_s), hiding(u"date"_s));
    EXPECT_FALSE(layout.shareColumnsAcrossBooks());

    layout.tableShown();
    model->setScope(Scope::book(typed->id()));
    // For a book of a document type the layout also reports the book, and the old key is still
    // read. For a plain book there is none, and the library-wide layout applies.
    EXPECT_EQ(layout.columnsBook(), typed->id());
    EXPECT_EQ(layout.columns(), hiding(u"total"_s));
    model->setScope(Scope::book(plain->id()));
    EXPECT_EQ(layout.columnsBook(), std::nullopt);
    EXPECT_EQ(layout.columns(), hiding(u"date"_s));

    // Reset in the typed book removes its old layout too.
    model->setScope(Scope::book(typed->id()));
    model->setColumnRequest(core::ColumnRequest::reset());
    // If the old layout stayed, it would be found again right after the reset, and the reset would
    // have no visible effect.
    EXPECT_FALSE(defaults_->bytes(bookKey(typed)));
    EXPECT_EQ(layout.columns(), hiding(u"date"_s));
}

TEST_F(ColumnLayoutTest, twoOldBookLayoutsDoNotReplaceALibraryWideOne)
{
    for (const QString& name : {u"One"_s, u"Two"_s}) {
        auto book = core::Book::make(name, std::nullopt);
        context().insert(book);
        // The book's name serves as the hidden column's identifier, just to make the two layouts
        // different. No such column is needed for this test.
        defaults_->setValue(u"receiptColumns.book."_s + foundation::uuid::toString(book->id()),
                            hiding(name).jsonEncoded().value());
    }
    save();
    defaults_->setValue(QStringLiteral("receiptColumns"), hiding(u"notes"_s).jsonEncoded().value());
    auto model = makeModel();
    ReceiptColumnLayout layout(*model);
    EXPECT_FALSE(layout.shareColumnsAcrossBooks());
    EXPECT_EQ(stored(u"receiptColumns"_s), hiding(u"notes"_s));
    // The step counts as done even though nothing was shared, so the old layouts are not
    // considered again at the next start.
    EXPECT_EQ(defaults_->boolean(QStringLiteral("ColumnsSharedAcrossBooks33")), true);
}

TEST_F(ColumnLayoutTest, aHeaderShowsTheLayoutAndReadsItBack)
{
    auto field = addField(QStringLiteral("Project"), CustomFieldKind::text, 0);
    addReceipt(QStringLiteral("Shop"));
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    const QString custom = u"custom-"_s + foundation::uuid::toString(field->id());

    // The layout names some columns: total first among them, merchant it
    // cannot hide, a custom column shown, a column the table lacks kept.
    const core::ColumnCustomization layout({{u"total"_s, true, 130},
                                            {u"merchant"_s, false, 300},
                                            {u"category"_s, false},
                                            {custom, true},
                                            {u"returnBy"_s, true, 95}});
    QHeaderView header(Qt::Horizontal);
    header.setModel(&table);
    // Low enough that the header accepts the 20 points set below. The column's own minimum is then
    // enforced by HeaderLayout and not by Qt, which is what the test is after.
    header.setMinimumSectionSize(10);
    HeaderLayout::apply(header, table.columns(), layout);

    // Walks the sections from left to right and leaves out hidden ones. The four named columns own
    // places 0, 2, 11 and 14 and fill them in the layout's order: total, merchant, category,
    // custom. Category lands in place 11 but is hidden, and the custom column ends up last.
    const auto visualOrder = [&] {
        QStringList order;
        for (int visual = 0; visual < header.count(); ++visual) {
            const int logical = header.logicalIndex(visual);
            if (!header.isSectionHidden(logical))
                order.append(table.columns()[logical].identifier);
        }
        return order;
    };
    // Named columns take the catalogue slots of the named ones (merchant's,
    // category's, the custom one's, total's) in the layout's order.
    EXPECT_EQ(visualOrder(), (QStringList{u"total"_s, u"date"_s, u"merchant"_s, u"payment"_s, custom}));
    EXPECT_EQ(header.sectionSize(table.columnIndex(u"total")), 130);
    EXPECT_EQ(header.sectionSize(table.columnIndex(u"merchant")), 300);
    // The layout does not name Date, so it keeps its place and gets its ideal width.
    EXPECT_EQ(header.sectionSize(table.columnIndex(u"date")), 100);

    // The person narrows Date below its minimum and hides Paid With.
    header.resizeSection(table.columnIndex(u"date"), 20);
    header.setSectionHidden(table.columnIndex(u"payment"), true);
    // The old layout is passed in along with the header, because the table has no Return By column
    // in this scope. Its entry can only come from there, and dropping it would lose the person's
    // width for the returns list.
    const auto read = HeaderLayout::read(header, table.columns(), layout);
    // The header says 20, but what is read back is never below the column's minimum, which is 80
    // for Date.
    EXPECT_EQ(read.width(u"date"), 80);
    EXPECT_EQ(read.visibility(u"payment"), false);
    // The layout asked for Merchant to be hidden. It was shown all the same, and reading the
    // header back corrects the entry.
    EXPECT_EQ(read.visibility(u"merchant"), true);
    EXPECT_EQ(read.visibility(u"category"), false);
    EXPECT_EQ(read.width(u"returnBy"), 95);
    EXPECT_EQ(read.entries().first().identifier, QStringLiteral("total"));
    // One entry for each column of the table, hidden ones included, and one more for Return By.
    EXPECT_EQ(read.entries().size(), table.columnCount() + 1);

    // Stored and read back into a fresh header: the same arrangement.
    const auto bytes = read.jsonEncoded();
    ASSERT_TRUE(bytes);
    const auto restored = core::ColumnCustomization::fromJson(*bytes);
    ASSERT_EQ(restored, read);
    // A second header, still in the catalogue's order with default widths, so that any match with
    // the first can only come from the stored layout.
    QHeaderView again(Qt::Horizontal);
    again.setModel(&table);
    again.setMinimumSectionSize(10);
    HeaderLayout::apply(again, table.columns(), *restored);
    // Applying a layout and reading it back must give the same layout. Otherwise it would drift a
    // little each time the table is opened.
    EXPECT_EQ(HeaderLayout::read(again, table.columns(), *restored), read);
}

TEST_F(ColumnLayoutTest, merchantTakesTheWidthTheOtherColumnsLeaveButNotLessThanItsMinimum)
{
    addReceipt(QStringLiteral("Shop"));
    save();
    auto model = makeModel();
    settle();
    ReceiptTableModel table(*model);
    // Shown by default besides Merchant: Date 100, Category 160, Paid With
    // 120 and Total 100 points wide.
    const struct {
        // The width the columns have to share. With the default columns 100 + 160 + 120 + 100 =
        // 480 are taken, so 1000 leaves 520 and 620 leaves exactly the minimum of 140. At 400
        // Merchant stays at 140 and the columns are wider than the space. Tax takes another 80,
        // which leaves 440.
        int available;
        QStringList shown;
        int merchant;
    } cases[] = {
        {1000, {}, 520},
        {620, {}, 140},
        {400, {}, 140},
        {1000, {u"tax"_s}, 440},
        {2000, {u"tax"_s, u"notes"_s}, 1260},
    };
    for (const auto& c : cases) {
        QList<core::ColumnCustomization::Entry> entries;
        for (const QString& identifier : c.shown)
            entries.append({identifier, true});
        // A new header for each case, so that no widths or shown columns are left over from the
        // case before.
        QHeaderView header(Qt::Horizontal);
        header.setModel(&table);
        header.setMinimumSectionSize(10);
        // The layout comes first because the rest can only be worked out once it is settled which
        // columns are shown and how wide they are.
        HeaderLayout::apply(header, table.columns(), core::ColumnCustomization(entries));
        HeaderLayout::fill(header, table.columns(), c.available);
        const int merchant = table.columnIndex(u"merchant");
        EXPECT_EQ(header.sectionSize(merchant), c.merchant)
            << c.available << " " << c.shown.join(u',').toStdString();
        // Fixed keeps a person from dragging this section, as its width is calculated. Date stays
        // adjustable by hand.
        EXPECT_EQ(header.sectionResizeMode(merchant), QHeaderView::Fixed) << "its width follows the others";
        EXPECT_EQ(header.sectionResizeMode(table.columnIndex(u"date")), QHeaderView::Interactive);
    }
}

} // namespace
} // namespace qb::ui
