/*
 * Builds the book, category and bill menus for receipts and compares their entries with the
 * library's contents. Objects are made through the fixture and committed with `saveSetUp()` before
 * a menu is built from them. Triggering an entry runs the command through `actions()`, and the
 * result is read back from the store with SQL, so the command has to save by itself. In the
 * expected titles a trailing `>` marks a submenu, `-` a separator, and `&&` an ampersand that Qt
 * would otherwise take as a shortcut mark.
 */
#include "QBUI/Menus/BillMenu.h"
#include "QBUI/Menus/CategoryMenu.h"
#include "QBUI/Menus/MoveToBookMenu.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Merchant.h"

#include "SheetFixture.h"

#include <QMenu>

namespace qb::ui {
namespace {

using core::Merchant;
using core::ReceiptFilter;

class ReceiptMenusTest : public testsupport::SheetFixture {
protected:
    // Gives one line per receipt as notes, book and category, with `-` where there is none; the
    // left joins keep receipts that have neither. The notes serve as the receipt's label and fix
    // the order, so a test should give its receipts different notes.
    QString filed()
    {
        return sql(
            QStringLiteral("SELECT r.ZNOTES, IFNULL(b.ZNAME, '-'), IFNULL(c.ZNAME, '-') FROM ZRECEIPT r "
                           "LEFT JOIN ZBOOK b ON b.Z_PK = r.ZBOOK LEFT JOIN ZRECEIPTCATEGORY c ON "
                           "c.Z_PK = r.ZCATEGORY ORDER BY r.ZNOTES"));
    }
};

TEST_F(ReceiptMenusTest, moveToBookListsTheSidebarBooksAndIsAbsentWithoutThem)
{
    const QSet<QUuid> none;
    {
        QMenu menu;
        // A null answer means that no submenu was made. The same menu is used again after an
        // archived book is added, and it must still be empty at the end.
        EXPECT_EQ(MoveToBookMenu::addTo(menu, actions(), none), nullptr);
        book(QStringLiteral("Old"), 0, true);
        saveSetUp();
        EXPECT_EQ(MoveToBookMenu::addTo(menu, actions(), none), nullptr) << "only archived books";
        EXPECT_TRUE(menu.actions().isEmpty());
    }
    // Z has order 0 and comes first. The other two share order 1 and are then sorted by name,
    // though `b` was made earlier. The archived book is still in the library and stays out of the
    // list.
    book(QStringLiteral("b"), 1);
    book(QStringLiteral("A & B"), 1);
    book(QStringLiteral("Z"), 0);
    saveSetUp();
    QMenu menu;
    QMenu* submenu = MoveToBookMenu::addTo(menu, actions(), none);
    ASSERT_NE(submenu, nullptr);
    EXPECT_EQ(titles(menu), QStringList{QStringLiteral("Move to Book>")});
    EXPECT_EQ(titles(*submenu),
              (QStringList{QStringLiteral("Z"), QStringLiteral("A && B"), QStringLiteral("b")}));
}

// The third receipt is not passed to the menu and shows that the command keeps to the ids it was
// given.
TEST_F(ReceiptMenusTest, choosingABookFilesTheReceiptsAsADropDoesAndIsUndone)
{
    auto trip = book(QStringLiteral("Trip"), 0);
    auto first = receipt(QStringLiteral("1"));
    auto second = receipt(QStringLiteral("2"));
    receipt(QStringLiteral("3"));
    saveSetUp();
    const QString before = filed();
    QMenu menu;
    QMenu* submenu = MoveToBookMenu::addTo(menu, actions(), {first->id(), second->id()});
    ASSERT_NE(submenu, nullptr);
    item(*submenu, QStringLiteral("Trip"))->trigger();
    EXPECT_EQ(filed(), QStringLiteral("1|Trip|-\n2|Trip|-\n3|-|-"));
    // One undo takes both receipts back, so the move is a single step however many receipts it
    // covers.
    undoLast();
    EXPECT_EQ(filed(), before);

    // The same two ids now travel as drag text to the book's scope, starting from the undone
    // state, and must end in the same rows.
    actions().dropReceipts({receiptDragText({first->id(), second->id()})},
                           ReceiptFilter::Scope::book(trip->id()), Qt::NoModifier);
    EXPECT_EQ(filed(), QStringLiteral("1|Trip|-\n2|Trip|-\n3|-|-")) << "the same as a drop on the book";
}

TEST_F(ReceiptMenusTest, categoryMenuListsLiveCategoriesThenNone)
{
    {
        QMenu menu;
        // Without categories the submenu still exists, since None is offered regardless; the book
        // menu is left out in that case.
        QMenu* submenu = CategoryMenu::addTo(menu, actions(), {});
        EXPECT_EQ(titles(*submenu), (QStringList{QStringLiteral("-"), QStringLiteral("None")}));
    }
    // The archived category has the lowest order and would come first if it were listed. Food
    // precedes Rent by its order, 1 before 2, not by when it was made.
    category(QStringLiteral("Old"), 0, true);
    category(QStringLiteral("Rent"), 2);
    category(QStringLiteral("Food"), 1);
    saveSetUp();
    QMenu menu;
    QMenu* submenu = CategoryMenu::addTo(menu, actions(), {});
    EXPECT_EQ(titles(menu), QStringList{QStringLiteral("Category>")});
    EXPECT_EQ(titles(*submenu), (QStringList{QStringLiteral("Food"), QStringLiteral("Rent"),
                                             QStringLiteral("-"), QStringLiteral("None")}));
    EXPECT_FALSE(submenu->actions().first()->icon().isNull()) << "the category's symbol";
}

// The receipts start out different, the first without a category and the second with Food. Undo
// therefore has to give each its own earlier value back, not one value for both.
TEST_F(ReceiptMenusTest, choosingACategoryOrNoneChangesTheReceiptsAndIsUndone)
{
    auto food = category(QStringLiteral("Food"), 0);
    auto first = receipt(QStringLiteral("1"));
    auto second = receipt(QStringLiteral("2"));
    second->setCategory(food);
    saveSetUp();
    const QString before = filed();
    const QSet<QUuid> both = {first->id(), second->id()};
    struct Case {
        QString choice;
        QString after;
    };
    const Case cases[] = {{QStringLiteral("Food"), QStringLiteral("1|-|Food\n2|-|Food")},
                          {QStringLiteral("None"), QStringLiteral("1|-|-\n2|-|-")}};
    for (const Case& c : cases) {
        QMenu menu;
        QMenu* submenu = CategoryMenu::addTo(menu, actions(), both);
        item(*submenu, c.choice)->trigger();
        EXPECT_EQ(filed(), c.after) << c.choice.toStdString();
        if (c.choice == QStringLiteral("None")) {
            // This changes the model's scope and nothing sets it back, which does no harm because
            // None is the last case.
            model().setScope(ReceiptFilter::Scope::uncategorized());
            EXPECT_EQ(model().rows().size(), 2) << "they belong to Uncategorized";
        }
        undoLast();
        EXPECT_EQ(filed(), before);
    }
}

// The table varies the receipt's name, its merchant and whether Rent & Co recurs. "Expect" needs a
// name and a merchant that does not recur already; "Count as" needs a recurring merchant other
// than the receipt's own.
TEST_F(ReceiptMenusTest, billCommandsFollowTheMerchantAndTheRecurringBills)
{
    auto rent = Merchant::make(QStringLiteral("Rent & Co"));
    rent->setRepeatMonths(1);
    context().insert(rent);
    auto power = Merchant::make(QStringLiteral("Power"));
    context().insert(power);

    struct Case {
        const char* what;
        std::optional<QString> merchantName;
        std::shared_ptr<Merchant> merchant;
        bool withRecurring;
        QStringList entries;
    };
    const QString expect = QStringLiteral("Expect Every Month");
    const QString countAs = QStringLiteral("Count as Bill From>");
    // Spaces and tabs alone do not count as a name, but a line break does. In the sixth case Rent
    // & Co already recurs and is the only bill, so both entries drop out and the menu stays empty.
    const Case cases[] = {
        {"named, no merchant", QStringLiteral("Shop"), nullptr, true, {expect, countAs}},
        {"name of spaces", QStringLiteral(" \t "), nullptr, true, {countAs}},
        {"no name", std::nullopt, nullptr, true, {countAs}},
        {"name of a line break", QStringLiteral("\n"), nullptr, true, {expect, countAs}},
        {"merchant not recurring", QStringLiteral("Power"), power, true, {expect, countAs}},
        {"own merchant is the only bill", QStringLiteral("Rent"), rent, true, {}},
        {"no recurring merchant", QStringLiteral(""), nullptr, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rent & Co is shared by the cases, so its months are set again each time: 1 makes it
        // recurring, 0 does not.
        rent->setRepeatMonths(c.withRecurring ? 1 : 0);
        auto made = receipt(QString::fromLatin1(c.what));
        made->setMerchantName(c.merchantName);
        made->setMerchant(c.merchant);
        saveSetUp();
        QMenu menu;
        // The returned number counts entries of the menu itself, so the submenu counts as one
        // whatever it holds.
        EXPECT_EQ(BillMenu::addTo(menu, actions(), made), c.entries.size());
        EXPECT_EQ(titles(menu), c.entries);
        if (QAction* submenu = item(menu, QStringLiteral("Count as Bill From"))) {
            EXPECT_EQ(titles(*submenu->menu()), QStringList{QStringLiteral("Rent && Co")});
        }
    }
}

TEST_F(ReceiptMenusTest, billCommandsActOnTheReceipt)
{
    auto rent = Merchant::make(QStringLiteral("Rent"));
    rent->setRepeatMonths(1);
    context().insert(rent);
    auto bill = receipt(QStringLiteral("bill"));
    bill->setMerchantName(QStringLiteral("Landlord"));
    auto shop = receipt(QStringLiteral("shop"));
    shop->setMerchantName(QStringLiteral("Grocer"));
    saveSetUp();
    // The inner join leaves out receipts without a merchant, so a command that linked nothing
    // would show up as a missing row.
    const QString linked =
        QStringLiteral("SELECT r.ZNOTES, m.ZNAME, m.ZREPEATMONTHS FROM ZRECEIPT r JOIN ZMERCHANT m ON "
                       "m.Z_PK = r.ZMERCHANT ORDER BY r.ZNOTES");
    QMenu menu;
    BillMenu::addTo(menu, actions(), bill);
    item(*item(menu, QStringLiteral("Count as Bill From"))->menu(), QStringLiteral("Rent"))->trigger();
    QMenu other;
    BillMenu::addTo(other, actions(), shop);
    // No merchant named Grocer exists beforehand. The command makes one from the receipt's name,
    // links it and sets it to repeat after 1 month.
    item(other, QStringLiteral("Expect Every Month"))->trigger();
    EXPECT_EQ(sql(linked), QStringLiteral("bill|Rent|1\nshop|Grocer|1"));
}

} // namespace
} // namespace qb::ui
