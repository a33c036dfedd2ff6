/*
 * Drives the widgets around the receipt list (empty state, footer, book and folder headers, table
 * tuning) with a model from the library fixture, and compares what they show with expected texts,
 * sizes, selection and focus. Objects are saved through the model's main context before the model
 * is asked about them. Many tests run a table of named cases, and SCOPED_TRACE puts the case name
 * into a failure message. The table tests build on the same fixture but add a real window, since
 * mouse, drag and focus behaviour needs one that is exposed and active.
 */
#include "QBUI/ReceiptList/BookHeader.h"
#include "QBUI/ReceiptList/FolderHeader.h"
#include "QBUI/ReceiptList/ListFooter.h"
#include "QBUI/ReceiptList/ReceiptListEmptyState.h"
#include "QBUI/ReceiptList/TableHandle.h"
#include "QBUI/ReceiptList/TableTuner.h"
#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/AmountText.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Reader/BookForecast.h"
#include "QBCore/Reader/MoneyInput.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace qb::ui {
namespace {

using core::ReceiptFilter;
using foundation::Decimal;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

Decimal amount(const char* text)
{
    // The parse result is dereferenced without a check, so the text must be a valid decimal number
    // with a plain point, such as "15.5".
    return *Decimal::fromString(QString::fromLatin1(text));
}

QString money(const char* text, const QString& code)
{
    // Formatting with the current locale lets the expected texts follow the separators and the
    // place of the currency symbol on the machine that runs the tests.
    return core::MoneyInput::format(amount(text), code, foundation::Locale::current());
}

// The texts of the labels under `widget` that are not hidden, in order.
QStringList shownTexts(const QWidget& widget)
{
    // findChildren walks the object tree, so the order is that of the child lists and not of the
    // positions on screen.
    QStringList texts;
    for (const QLabel* label : widget.findChildren<const QLabel*>()) {
        // isVisibleTo asks whether the label would show if the widget itself did. The texts can
        // therefore be read from a widget that was never shown or is hidden right now; isVisible
        // would be false for all of them.
        if (!label->text().isEmpty() && label->isVisibleTo(&widget))
            texts << label->text();
    }
    return texts;
}

// Noon of a day in the person's calendar, away from any day's edges.
foundation::Date noon(int year, int month, int day)
{
    // Without a time zone argument QDateTime takes local time, so the day stays the given one when
    // a calendar in the same zone reads it.
    return foundation::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(12, 0)));
}

// Gives each test its own model and actions, and helpers that save objects and wait for figures
// the model works out later. The table tests derive from it as well.
class ReceiptListWidgetsTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        Symbols::installTheme();
        // The actions are made from the model, so the model has to exist first.
        model_ = makeModel();
        actions_ = makeActions(*model_);
    }

    // Saves one object at once and hands the same pointer back, so that making, saving and naming
    // it fit in one statement. A change made to the object afterwards needs another save.
    template <typename Model>
    std::shared_ptr<Model> insert(std::shared_ptr<Model> object)
    {
        model_->mainContext().insert(object);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and compiles
        // only in functions that return void.
        EXPECT_TRUE(model_->mainContext().save().ok());
        return object;
    }

    // Makes and saves a receipt that has only a total and a currency. A test that needs it in a
    // book sets that afterwards and saves again.
    std::shared_ptr<core::Receipt> receipt(const char* total, const QString& code)
    {
        return insert(core::Receipt::make(amount(total), code));
    }

    // Waits for the background totals and book progress of the last reload.
    void waitForCounts(const std::function<bool()>& done)
    {
        // Each round waits for the signal or for 50 ms and then asks again, so 100 rounds give up
        // after about 5 seconds. The short wait also covers a signal sent between two spies, and a
        // condition that becomes true without this signal.
        for (int round = 0; round < 100 && !done(); ++round)
            QSignalSpy(model_.get(), &LibraryModel::totalsChanged).wait(50);
        // A fatal failure here leaves only this helper, and the calling test goes on with its next
        // line.
        ASSERT_TRUE(done());
    }

    // Members are destroyed in reverse order, so the actions go before the model they were made
    // from. Keep this order.
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptActions> actions_;
};

// == Empty states ==

TEST_F(ReceiptListWidgetsTest, eachStateOfTheWindowHasItsMessageAndOnlyFilingScopesOfferANewReceipt)
{
    // One saved object of each kind that a scope can name, since those scopes are made from the
    // object's id.
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    auto category = insert(core::ReceiptCategory::make(QStringLiteral("Food"), QStringLiteral("fork.knife"),
                                                       QStringLiteral("#FF9F0A")));
    auto tag = insert(core::ReceiptTag::make(QStringLiteral("Trip")));
    auto folder = insert(core::Folder::make(QStringLiteral("Taxes")));
    const QString here = QStringLiteral("No Receipts Here Yet");
    const QString hereText =
        QStringLiteral("Drop photos or PDFs here, or drag receipts onto it in the sidebar.");
    // The first two rows fix the precedence. Search text wins over tokens and scope, and tokens
    // win over the scope: both rows stand in Recently Deleted with a token set, yet neither
    // expects the message of the trash.
    const struct {
        const char* name;
        QString search;
        QList<Token> tokens;
        Scope scope;
        QString symbol;
        QString title;
        QString description;
        // Whether the message comes with a New Receipt button. In this table that holds for all
        // receipts, a book, a category, a tag and a folder.
        bool button;
    } cases[] = {
        {"search",
         QStringLiteral("coffee"),
         {Token::business(true)},
         Scope::recentlyDeleted(),
         QStringLiteral("magnifyingglass"),
         QStringLiteral("No Results for “coffee”"),
         QStringLiteral("Check the spelling or try a new search."),
         false},
        {"tokens",
         QString(),
         {Token::business(true)},
         Scope::recentlyDeleted(),
         QStringLiteral("magnifyingglass"),
         QStringLiteral("No Results"),
         QStringLiteral("No receipts match these search filters."),
         false},
        {"recentlyDeleted",
         QString(),
         {},
         Scope::recentlyDeleted(),
         QStringLiteral("trash"),
         QStringLiteral("Nothing in Recently Deleted"),
         QStringLiteral("Deleted receipts stay here for 30 days."),
         false},
        {"all",
         QString(),
         {},
         Scope::all(),
         QStringLiteral("doc.text.viewfinder"),
         QStringLiteral("No Receipts Yet"),
         QStringLiteral("Drop photos or PDFs of receipts here, paste them, or import them (File > Import "
                        "Files…)."),
         true},
        {"needsReview",
         QString(),
         {},
         Scope::needsReview(),
         QStringLiteral("checkmark.circle"),
         QStringLiteral("All Caught Up"),
         QStringLiteral("New receipts wait here until you check them."),
         false},
        {"notReimbursed",
         QString(),
         {},
         Scope::notReimbursed(),
         QStringLiteral("arrow.uturn.backward.circle"),
         QStringLiteral("Nothing Owed to You"),
         QStringLiteral("Receipts marked To Be Reimbursed stay here until you are paid back."),
         false},
        {"missingAttachment",
         QString(),
         {},
         Scope::missingAttachment(),
         QStringLiteral("paperclip"),
         QStringLiteral("Every Receipt Has Its File"),
         QStringLiteral("Receipts without a photo or PDF appear here."),
         false},
        {"warranties",
         QString(),
         {},
         Scope::warranties(),
         QStringLiteral("checkmark.shield"),
         QStringLiteral("No Warranties"),
         QStringLiteral("Turn on Warranty for a receipt and set its date: it appears here."),
         false},
        {"returns",
         QString(),
         {},
         Scope::returns(),
         QStringLiteral("shippingbox.and.arrow.backward"),
         QStringLiteral("Nothing to Return"),
         QStringLiteral("Set a receipt’s Return to To Return: it stays here until the refund arrives."),
         false},
        {"uncategorized",
         QString(),
         {},
         Scope::uncategorized(),
         QStringLiteral("tag"),
         QStringLiteral("Every Receipt Has a Category"),
         QStringLiteral("Receipts without a category appear here."),
         false},
        {"book", QString(), {}, Scope::book(book->id()), QStringLiteral("tray"), here, hereText, true},
        {"category",
         QString(),
         {},
         Scope::category(category->id()),
         QStringLiteral("tray"),
         here,
         hereText,
         true},
        {"tag", QString(), {}, Scope::tag(tag->id()), QStringLiteral("tray"), here, hereText, true},
        {"folder", QString(), {}, Scope::folder(folder->id()), QStringLiteral("tray"), here, hereText, true},
    };
    for (const auto& state : cases) {
        SCOPED_TRACE(state.name);
        // All the cases share one model, so each round sets scope, tokens and search, even to
        // empty. Otherwise the search of the first case would still decide the message of the
        // later ones.
        model_->setScope(state.scope);
        model_->setTokens(state.tokens);
        model_->setSearchText(state.search);
        // The view is made after the model has its state, so this checks what it shows from the
        // start. How an existing view follows changes has a test of its own.
        ReceiptListEmptyState view(*model_, *actions_);
        view.show();
        EXPECT_EQ(view.shown().symbol, state.symbol);
        // An empty theme name would mean that the symbol has no icon to draw in this theme.
        EXPECT_FALSE(Symbols::themeName(view.shown().symbol).isEmpty()) << "the symbol has a theme icon";
        const QStringList texts = shownTexts(view);
        EXPECT_TRUE(texts.contains(state.title)) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(state.description)) << texts.join(u'|').toStdString();
        const QList<QPushButton*> buttons = view.findChildren<QPushButton*>();
        // Fatal on a mismatch, because front() on an empty list is undefined.
        ASSERT_EQ(buttons.size(), state.button ? 1 : 0);
        if (state.button)
            EXPECT_EQ(buttons.front()->text(), QStringLiteral("New Receipt"));
    }
}

TEST_F(ReceiptListWidgetsTest, theNewReceiptButtonMakesASelectedReceiptFiledWhereThePersonLooks)
{
    auto book = insert(core::Book::make(QStringLiteral("Home"), std::nullopt));
    auto folder = insert(core::Folder::make(QStringLiteral("Taxes")));
    // A folder with filter data collects receipts by its rule, so nothing can be filed in it by
    // hand. The filter is set before the insert so that the first save already contains it.
    auto smart = core::Folder::make(QStringLiteral("Big"));
    smart->setFilterData(*ReceiptFilter(Scope::all(), QStringLiteral("big"), {}).encoded());
    insert(smart);
    const struct {
        const char* name;
        Scope scope;
        // Asked after the click with the receipt just made. For the smart folder it also checks
        // that the scope has changed to all receipts.
        std::function<bool(const core::Receipt&)> filed;
    } cases[] = {
        // The window gives way to all receipts while the click is handled.
        {"smart folder", Scope::folder(smart->id()),
         [&](const core::Receipt& made) {
             return made.folders().isEmpty() && model_->scope() == Scope::all();
         }},
        {"all", Scope::all(), [](const core::Receipt&) { return true; }},
        {"book", Scope::book(book->id()),
         [&](const core::Receipt& made) { return made.book() && made.book()->id() == book->id(); }},
        {"folder", Scope::folder(folder->id()),
         [&](const core::Receipt& made) {
             return made.folders().size() == 1 && made.folders().front()->id() == folder->id();
         }},
    };
    for (const auto& state : cases) {
        SCOPED_TRACE(state.name);
        model_->setScope(state.scope);
        // Receipts of earlier rounds are still in the library. The view is built directly and
        // chooses its message without regard to the rows, so the button is there even when the
        // list would not be empty.
        ReceiptListEmptyState view(*model_, *actions_);
        view.show();
        // The click goes to a real window, so the test waits until the window system has shown it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* button = view.findChild<QPushButton*>(QStringLiteral("newReceiptButton"));
        ASSERT_NE(button, nullptr);
        // After the first round a receipt may already be selected. Comparing with this set proves
        // that the click selected another one.
        const QSet<QUuid> before = model_->selection();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(model_->selection().size(), 1);
        EXPECT_NE(model_->selection(), before);
        ASSERT_FALSE(model_->rows().isEmpty());
        // The new receipt is expected as the first row, ahead of those from earlier rounds. The
        // selection must then hold exactly its id.
        const auto& made = model_->rows().front();
        EXPECT_EQ(model_->selection(), QSet<QUuid>{made->id()});
        EXPECT_TRUE(state.filed(*made));
        EXPECT_FALSE(model_->mainContext().hasChanges()) << "saved at once";
        // Lets queued work run before the view is compared with the scope, which the click may
        // have changed.
        QCoreApplication::processEvents();
        // The expected message is worked out from the scope as it is now. In the smart folder case
        // that is the message for all receipts, not the folder's.
        EXPECT_EQ(view.shown(), ReceiptListEmptyState::message(QString(), {}, model_->scope()));
        EXPECT_EQ(view.findChildren<QPushButton*>().size(), 1) << "the message of the scope shown now";
    }
}

TEST_F(ReceiptListWidgetsTest, theEmptyStateFollowsTheScopeSearchAndTokens)
{
    // One view lives through all the changes below, so each check shows that it reacted to the
    // model and was not merely built correctly.
    ReceiptListEmptyState view(*model_, *actions_);
    view.show();
    EXPECT_EQ(view.shown().title, QStringLiteral("No Receipts Yet"));
    model_->setScope(Scope::needsReview());
    EXPECT_EQ(view.shown().title, QStringLiteral("All Caught Up"));
    EXPECT_TRUE(view.findChildren<QPushButton*>().isEmpty());
    // The scope is still Needs Review, so the token has to override its message here, and the
    // search text set next has to override the token.
    model_->setTokens({Token::lastDays(30)});
    EXPECT_EQ(view.shown().title, QStringLiteral("No Results"));
    // Markup in the search text would turn bold in a label that guesses its format. It has to
    // appear with its angle brackets.
    model_->setSearchText(QStringLiteral("<b>tea</b>"));
    EXPECT_EQ(view.shown().title, QStringLiteral("No Results for “<b>tea</b>”"));
    for (const QLabel* label : view.findChildren<const QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << "the search text shows as typed";
    // Taking the conditions away again leads back to the first message, with one button and not a
    // second one beside a leftover.
    model_->setSearchText(QString());
    model_->setTokens({});
    model_->setScope(Scope::all());
    EXPECT_EQ(view.findChildren<QPushButton*>().size(), 1);
    EXPECT_TRUE(shownTexts(view).contains(QStringLiteral("No Receipts Yet")));

    // Hidden behind the list's rows it makes no view; shown, the one of now.
    view.hide();
    // Two changes while hidden, so that the view must show the last one afterwards and not the one
    // in between.
    model_->setScope(Scope::needsReview());
    model_->setScope(Scope::recentlyDeleted());
    // shown() already answers for the current scope, while the labels and the button below are
    // still those from before hiding. They are renewed only with the next show.
    EXPECT_EQ(view.shown().title, QStringLiteral("Nothing in Recently Deleted"));
    EXPECT_TRUE(shownTexts(view).contains(QStringLiteral("No Receipts Yet")));
    EXPECT_EQ(view.findChildren<QPushButton*>().size(), 1);
    view.show();
    EXPECT_TRUE(shownTexts(view).contains(QStringLiteral("Nothing in Recently Deleted")))
        << shownTexts(view).join(u'|').toStdString();
    EXPECT_TRUE(view.findChildren<QPushButton*>().isEmpty());
}

// == Footer ==

TEST_F(ReceiptListWidgetsTest, theFooterShowsCountsProgressAndSumsAsItsValuesSay)
{
    // Both totals contain the same USD sum, so a selection makes that text appear twice: first for
    // the selected receipts, then for the whole list.
    core::ReceiptTotals totals{
        3, {{QStringLiteral("USD"), amount("15.5")}, {QStringLiteral("EUR"), amount("7")}}};
    core::ReceiptTotals selected{2, {{QStringLiteral("USD"), amount("15.5")}}};
    const QString usd = money("15.5", QStringLiteral("USD"));
    const QString eur = money("7", QStringLiteral("EUR"));
    const struct {
        const char* name;
        // Filled by position: number of receipts, sums of the list, sums of the selection, number
        // being read, import progress as done and total, and whether a search is running.
        ListFooter::Values values;
        // In the order of the footer. A count of 0 being read gives no text. Progress 0 of 0 gives
        // none either, as the total is not known yet, but 0 of 2 shows as "Importing 0 of 2". A
        // running search puts "Searching…" in the place of the count.
        QStringList texts;
        bool divider;
    } cases[] = {
        {"counts and totals",
         {3, totals, std::nullopt, 0, std::nullopt, false},
         {QStringLiteral("3 receipts"), usd, eur},
         false},
        {"empty list", {0, {}, std::nullopt, 0, std::nullopt, false}, {QStringLiteral("0 receipts")}, false},
        {"one receipt", {1, {}, std::nullopt, 0, std::nullopt, false}, {QStringLiteral("1 receipt")}, false},
        {"selection",
         {3, totals, selected, 0, std::nullopt, false},
         {QStringLiteral("3 receipts"), QStringLiteral("2 selected"), usd, usd, eur},
         true},
        {"reading",
         {3, totals, std::nullopt, 2, std::nullopt, false},
         {QStringLiteral("3 receipts"), QStringLiteral("Reading 2"), usd, eur},
         false},
        {"importing",
         {3, totals, std::nullopt, 0, std::pair<qint64, qint64>{4, 9}, false},
         {QStringLiteral("3 receipts"), QStringLiteral("Importing 4 of 9"), usd, eur},
         false},
        {"import not yet counted",
         {3, totals, std::nullopt, 0, std::pair<qint64, qint64>{0, 0}, false},
         {QStringLiteral("3 receipts"), usd, eur},
         false},
        {"searching",
         {3, totals, selected, 1, std::pair<qint64, qint64>{0, 2}, true},
         {QStringLiteral("Searching…"), QStringLiteral("Reading 1"), QStringLiteral("Importing 0 of 2"),
          QStringLiteral("2 selected"), usd, usd, eur},
         true},
    };
    // One footer goes through every state: each change shows only what it says.
    ListFooter footer;
    for (const auto& state : cases) {
        SCOPED_TRACE(state.name);
        footer.setValues(state.values);
        // The accessible text is the shown texts joined with commas, as in "3 receipts, Reading 2"
        // followed by the sums, so a screen reader gets the same content in the same order.
        EXPECT_EQ(footer.accessibleText(), state.texts.join(QStringLiteral(", ")));
        EXPECT_EQ(footer.accessibleName(), footer.accessibleText());
        EXPECT_EQ(shownTexts(footer), state.texts);
        // The divider stands between the sums of the selection and those of the list, so it is
        // there only with a selection. isHidden is asked because the footer is never shown here,
        // which would make isVisible false in every case.
        EXPECT_EQ(footer.findChild<QWidget*>(QStringLiteral("footerDivider"))->isHidden(), !state.divider);
    }
    // The sums give way in a narrow pane; the words keep their width.
    EXPECT_LT(footer.minimumSizeHint().width(), footer.sizeHint().width());
    // All four labels have text in the last case. Equal hints mean that a layout respecting the
    // minimum cannot squeeze a label below its full text.
    for (const char* name : {"footerCount", "footerReading", "footerImporting", "footerSelectedCount"}) {
        const auto* label = footer.findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->minimumSizeHint().width(), label->sizeHint().width()) << name;
    }
}

// Totals change with every save while receipts are read: the footer keeps
// its labels of the sums and shows the new ones in them.
TEST_F(ReceiptListWidgetsTest, newTotalsAreShownInTheFootersLabelsOfTheSums)
{
    ListFooter footer;
    footer.setValues({3,
                      {3, {{QStringLiteral("USD"), amount("15.5")}, {QStringLiteral("EUR"), amount("7")}}},
                      std::nullopt,
                      0,
                      std::nullopt,
                      false});
    // The pointers are kept to compare the identity of the labels later, not only their number.
    const QList<AmountText*> labels = footer.findChildren<AmountText*>();
    ASSERT_EQ(labels.size(), 2);
    // Same currencies, new USD sum: 15.5 becomes 20, and a reading count appears at the same time.
    footer.setValues({4,
                      {4, {{QStringLiteral("USD"), amount("20")}, {QStringLiteral("EUR"), amount("7")}}},
                      std::nullopt,
                      1,
                      std::nullopt,
                      false});
    // Equal lists of pointers mean the same label objects in the same order, so the sums were
    // changed in place and not rebuilt.
    EXPECT_EQ(footer.findChildren<AmountText*>(), labels);
    EXPECT_EQ(shownTexts(footer),
              (QStringList{QStringLiteral("4 receipts"), QStringLiteral("Reading 1"),
                           money("20", QStringLiteral("USD")), money("7", QStringLiteral("EUR"))}));
    footer.setValues({4, {4, {{QStringLiteral("EUR"), amount("27")}}}, std::nullopt, 0, std::nullopt, false});
    // No events run between the change and this check. A surplus label that is only scheduled for
    // deletion would still be a child of the footer and be counted.
    EXPECT_EQ(footer.findChildren<AmountText*>().size(), 1);
    EXPECT_EQ(shownTexts(footer),
              (QStringList{QStringLiteral("4 receipts"), money("27", QStringLiteral("EUR"))}));
}

TEST_F(ReceiptListWidgetsTest, aNarrowFooterKeepsItsWordsWholeAndShowsOnlyWholeSums)
{
    // Five currencies with long amounts, too wide together for a narrow footer but not for one of
    // 1800 pixels.
    const core::ReceiptTotals five{2391,
                                   {{QStringLiteral("USD"), amount("3507712.4")},
                                    {QStringLiteral("EUR"), amount("41632.18")},
                                    {QStringLiteral("AUD"), amount("15550.25")},
                                    {QStringLiteral("PLN"), amount("1530.9")},
                                    {QStringLiteral("JPY"), amount("98000")}}};
    const core::ReceiptTotals selected{
        2, {{QStringLiteral("USD"), amount("1250.5")}, {QStringLiteral("PLN"), amount("80")}}};
    // The expected texts come from sortedAmounts, so the test relies on that order and not on the
    // order in which the sums are written above.
    QStringList sums;
    for (const auto& sum : five.sortedAmounts())
        sums << money(sum.amount.toString().toLatin1().constData(), sum.currencyCode);
    ListFooter footer;
    // Reading, importing and selection are all set, so the words take the most room and the sums
    // have to make do with the rest.
    footer.setValues({2391, five, selected, 3, std::pair<qint64, qint64>{239, 1200}, false});
    // One footer grows step by step, so sums left out at 560 pixels must come back, and the "+N
    // more" label must be gone at 1800.
    for (const int width : {560, 640, 900, 1800}) {
        SCOPED_TRACE(width);
        footer.resize(width, footer.sizeHint().height());
        footer.show();
        // Lets the resize and layout events take effect before any width is measured.
        QCoreApplication::processEvents();
        // Every word shows whole.
        for (const char* name : {"footerCount", "footerReading", "footerImporting", "footerSelectedCount"}) {
            const auto* label = footer.findChild<QLabel*>(QString::fromLatin1(name));
            EXPECT_TRUE(label->isVisible()) << name;
            // A label narrower than its text at the current font would have to cut it.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << name;
        }
        // The list's sums: the first ones whole, in their order, then "+N more"
        // with the others in its tooltip.
        const auto* totals = footer.findChild<QWidget*>(QStringLiteral("footerTotals"));
        QStringList shown;
        const QLabel* more = nullptr;
        for (const QLabel* label : totals->findChildren<const QLabel*>()) {
            if (!label->isVisible())
                continue;
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString() << " is cut";
            // geometry() is in the coordinates of the label's parent, so it can be compared with
            // the rect of the totals widget that holds the labels.
            EXPECT_TRUE(totals->rect().contains(label->geometry())) << label->text().toStdString();
            if (label->objectName() == QStringLiteral("moreAmounts"))
                more = label;
            else
                shown << label->text();
        }
        // The shown sums must be a beginning of the full list: none skipped in the middle and none
        // out of order.
        EXPECT_EQ(shown, sums.mid(0, shown.size()));
        if (shown.size() < sums.size()) {
            // For example, with 3 of the 5 sums shown the label reads "+2 more", and its tooltip
            // contains the fourth and the fifth.
            ASSERT_NE(more, nullptr);
            EXPECT_EQ(more->text(), QStringLiteral("+%1 more").arg(sums.size() - shown.size()));
            for (const QString& left : sums.mid(shown.size()))
                EXPECT_TRUE(more->toolTip().contains(left)) << left.toStdString();
        } else {
            EXPECT_EQ(more, nullptr);
        }
        if (width >= 1800)
            EXPECT_EQ(shown, sums) << "a wide pane shows every sum";
        if (width <= 640)
            EXPECT_LT(shown.size(), sums.size()) << "a narrow one leaves some out";
        // Read out, every sum counts.
        for (const QString& sum : sums)
            EXPECT_TRUE(footer.accessibleText().contains(sum));
    }
}

TEST_F(ReceiptListWidgetsTest, theFooterTakesItsValuesFromTheModelOfARealLibrary)
{
    auto first = receipt("10", QStringLiteral("USD"));
    auto second = receipt("5.25", QStringLiteral("USD"));
    receipt("7", QStringLiteral("EUR"));
    model_->reload();
    // The reload delivers the totals later, so reading them right after it could still give the
    // old ones.
    waitForCounts([&] { return model_->totals().count == 3; });

    ListFooter footer;
    // The model supplies counts, sums and selection. The number being read and the import progress
    // are not taken from it and are passed in.
    footer.setValues(ListFooter::valuesOf(*model_, 0, std::nullopt));
    EXPECT_EQ(shownTexts(footer),
              (QStringList{QStringLiteral("3 receipts"), money("15.25", QStringLiteral("USD")),
                           money("7", QStringLiteral("EUR"))}));

    model_->setSelection({first->id()});
    ListFooter::Values one = ListFooter::valuesOf(*model_, 1, std::pair<qint64, qint64>{1, 3});
    // Two selected receipts are needed for sums of a selection, as the next step shows.
    EXPECT_FALSE(one.selected) << "a single receipt has no selection sums";
    EXPECT_EQ(one.reading, 1);
    EXPECT_EQ(one.importing, (std::pair<qint64, qint64>{1, 3}));

    model_->setSelection({first->id(), second->id()});
    footer.setValues(ListFooter::valuesOf(*model_, 0, std::nullopt));
    // The two selected receipts are the only ones in USD, so 10 + 5.25 = 15.25 appears both for
    // the selection and for the list. EUR appears only for the list.
    EXPECT_EQ(shownTexts(footer),
              (QStringList{QStringLiteral("3 receipts"), QStringLiteral("2 selected"),
                           money("15.25", QStringLiteral("USD")), money("15.25", QStringLiteral("USD")),
                           money("7", QStringLiteral("EUR"))}));
}

// == Book header ==

TEST_F(ReceiptListWidgetsTest, theBookForecastProjectsTheYearsPaceOnlyWhenItCanBeTrusted)
{
    // Dates and calendar both use UTC, so the day of the year does not depend on the zone of the
    // machine.
    const foundation::Calendar calendar(QTimeZone::utc());
    const auto at = [](int year, int month, int day) {
        return foundation::Date::fromDateTime(
            QDateTime(QDate(year, month, day), QTime(10, 0), QTimeZone::utc()));
    };
    // The total spent and the part spent in the book's year are separate, because only that part
    // is projected. The target is 1000 throughout.
    const auto progress = [](const char* spent, std::optional<qint64> year,
                             std::optional<const char*> inYear) {
        core::BookProgress made{amount(spent), amount("1000"), year, std::nullopt};
        if (inYear)
            made.spentInYear = amount(*inYear);
        return made;
    };
    const struct {
        const char* name;
        core::BookProgress progress;
        foundation::Date now;
        // Spending outside the year stays as it is, and the part in the year is scaled by days in
        // the year over days gone. 29 February 2024 is day 60 of 366: 0.01 × 366 / 60 = 0.061,
        // which rounds to 0.06. On 30 January, 30 × 365 / 30 = 365. Without a year, or with a date
        // in a different year, there is no projection.
        std::optional<Decimal> projected;
    } cases[] = {
        // 14 March is day 73 of 365: 40 + 60 × 365 / 73.
        {"paced", progress("100", 2026, "60"), at(2026, 3, 14), amount("340")},
        {"rounded to cents", progress("10", 2026, "10"), at(2026, 3, 14), amount("50")},
        {"leap year", progress("0.01", 2024, "0.01"), at(2024, 2, 29), amount("0.06")},
        {"thirtieth day", progress("30", 2026, "30"), at(2026, 1, 30), amount("365")},
        {"too early", progress("30", 2026, "30"), at(2026, 1, 29), std::nullopt},
        {"another year", progress("100", 2025, "60"), at(2026, 3, 14), std::nullopt},
        {"no year", progress("100", std::nullopt, std::nullopt), at(2026, 3, 14), std::nullopt},
    };
    for (const auto& state : cases) {
        SCOPED_TRACE(state.name);
        // With 30 as the last argument, day 30 of the year gives a projection and day 29 gives
        // none.
        const auto projected = core::BookForecast::projection(state.progress, state.now, calendar, 30);
        // Fatal on a mismatch, so that in the comparison below either both values exist or neither
        // is read.
        ASSERT_EQ(projected.has_value(), state.projected.has_value());
        if (projected)
            EXPECT_EQ(projected->toString(), state.projected->toString());
    }
}

TEST_F(ReceiptListWidgetsTest, theBookHeaderShowsSpentProjectionAndWhatIsLeftOrThatTheTargetIsReached)
{
    // With a year, the whole amount counts as spent in that year, so the projection is simply the
    // amount scaled to the full year.
    const auto progress = [](const char* spent, const char* target, std::optional<qint64> year) {
        core::BookProgress made{amount(spent), amount(target), year, std::nullopt};
        if (year)
            made.spentInYear = amount(spent);
        return made;
    };
    const QString usd = QStringLiteral("USD");
    const struct {
        const char* name;
        core::BookProgress progress;
        // The share of the target in thousandths, kept between 0 and 1000. 250 of 1000 gives 250,
        // 1500 of 1000 stays at 1000, and -20 of 100 stays at 0. A zero target gives 0, with no
        // division by it.
        int bar;
        // Spent of target, then the projection if there is one, then what is left. On day 73 of
        // 365, 73 projects to 73 × 365 / 73 = 365. With refunds above purchases the rest grows
        // beyond the target: 100 - (-20) = 120. A zero target counts as reached.
        QStringList texts;
    } cases[] = {
        {"under target, projected",
         progress("73", "1000", 2026),
         73,
         {money("73", usd) + QStringLiteral(" of ") + money("1000", usd),
          QStringLiteral("At this pace: ") + money("365", usd) + QStringLiteral(" by the end of 2026"),
          money("927", usd) + QStringLiteral(" to go")}},
        {"no year: no projection",
         progress("250", "1000", std::nullopt),
         250,
         {money("250", usd) + QStringLiteral(" of ") + money("1000", usd),
          money("750", usd) + QStringLiteral(" to go")}},
        {"reached",
         progress("1000", "1000", std::nullopt),
         1000,
         {money("1000", usd) + QStringLiteral(" of ") + money("1000", usd),
          QStringLiteral("Target reached")}},
        {"beyond",
         progress("1500", "1000", std::nullopt),
         1000,
         {money("1500", usd) + QStringLiteral(" of ") + money("1000", usd),
          QStringLiteral("Target reached")}},
        {"zero target",
         progress("0", "0", std::nullopt),
         0,
         {money("0", usd) + QStringLiteral(" of ") + money("0", usd), QStringLiteral("Target reached")}},
        {"refunds above purchases",
         progress("-20", "100", std::nullopt),
         0,
         {money("-20", usd) + QStringLiteral(" of ") + money("100", usd),
          money("120", usd) + QStringLiteral(" to go")}},
    };
    for (const auto& state : cases) {
        SCOPED_TRACE(state.name);
        // 14 March 2026 is day 73.
        BookHeader header(state.progress, usd, noon(2026, 3, 14));
        // The bar is compared apart from the texts, because at 0 or 1000 it cannot tell a clamped
        // value from an exact one.
        EXPECT_EQ(header.bar()->value(), state.bar);
        EXPECT_EQ(header.bar()->maximum(), 1000);
        EXPECT_LE(header.bar()->maximumWidth(), 220);
        EXPECT_EQ(shownTexts(header), state.texts);
        // Exactly one of the two is there: either what is left or that the target is reached.
        EXPECT_EQ(header.reachedLabel()->isHidden(), !header.remainderText()->isHidden());
    }
}

TEST_F(ReceiptListWidgetsTest, aBookWithATargetHasAHeaderFromItsProgressAndOneWithoutHasNone)
{
    // The current year from the same calendar the application uses, so that the book belongs to
    // the year in which the test runs.
    const qint64 year = foundation::Calendar::current().components(foundation::Date::now()).year;
    auto targeted = insert(core::Book::make(QStringLiteral("Home"), year));
    targeted->setTargetAmount(amount("200"));
    auto plain = insert(core::Book::make(QStringLiteral("Work"), std::nullopt));
    auto spent = receipt("50", QStringLiteral("USD"));
    spent->setBook(targeted);
    // The plain book gets a receipt too, so its missing progress is due to the missing target and
    // not to an empty book.
    receipt("80", QStringLiteral("USD"))->setBook(plain);
    // The target and the books were set after insert had saved the objects, so they need a save of
    // their own before the reload.
    ASSERT_TRUE(model_->mainContext().save().ok());
    model_->reload();
    // Progress arrives after the reload. Once the book with a target is there, the absence of the
    // other one says something.
    waitForCounts([&] { return model_->bookProgress().contains(targeted->id()); });
    EXPECT_FALSE(model_->bookProgress().contains(plain->id())) << "no target, no header";

    // No date is given, so a projection would depend on the day of the run. The checks below
    // therefore leave it out.
    BookHeader header(model_->bookProgress().value(targeted->id()), QStringLiteral("USD"));
    EXPECT_EQ(header.spentText()->text(), money("50", QStringLiteral("USD")) + QStringLiteral(" of ") +
                                              money("200", QStringLiteral("USD")));
    EXPECT_EQ(header.remainderText()->text(), money("150", QStringLiteral("USD")) + QStringLiteral(" to go"));
    // 50 of 200 is a quarter, which is 250 on the scale of 1000.
    EXPECT_EQ(header.bar()->value(), 250);
}

TEST_F(ReceiptListWidgetsTest, theFolderHeaderShowsTheDescriptionAsPlainTextBesideTheSymbol)
{
    // The folder is never inserted, as the header is made straight from the object.
    auto folder = core::Folder::make(QStringLiteral("Taxes"));
    folder->setDescriptionText(QStringLiteral("<i>For the accountant</i> & the bank"));
    folder->setColorHex(QStringLiteral("#30D158"));
    FolderHeader header(*folder);
    EXPECT_EQ(header.description()->text(), QStringLiteral("<i>For the accountant</i> & the bank"));
    // In plain text the tags and the ampersand appear as typed and are not taken as markup.
    EXPECT_EQ(header.description()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(header.symbol()->pixmap().isNull());

    folder->setDescriptionText(QString());
    // A second header is made from the changed folder. An empty description stays empty and gets
    // no replacement text.
    FolderHeader empty(*folder);
    EXPECT_TRUE(empty.description()->text().isEmpty());
}

// == Tuner and handle ==

// A table that notes the drags it would start instead of starting them.
class DragNotingTable : public QTableView {
public:
    // Counts up over the whole life of the table. A test with several gestures compares it with a
    // running number of its own.
    int drags = 0;

protected:
    // The inherited method would run a real drag, which does not return until the drop and would
    // hold up the test.
    void startDrag(Qt::DropActions) override { ++drags; }
};

// Puts a table of 8 rows and 2 columns and a line edit into one active window. The line edit is
// the other place where the focus can be.
class TableTunerTest : public ReceiptListWidgetsTest {
protected:
    void SetUp() override
    {
        ReceiptListWidgetsTest::SetUp();
        window_ = std::make_unique<QWidget>();
        handle_ = std::make_unique<TableHandle>();
        items_.setRowCount(8);
        items_.setColumnCount(2);
        // A plain pointer, because adding the table to the layout below makes the window its
        // parent and owner.
        table_ = new DragNotingTable;
        table_->setModel(&items_);
        // Whole rows, extended selection and dragging together make a press followed by a move
        // ambiguous: it can sweep a range or drag rows. The gesture tests depend on this.
        table_->setSelectionBehavior(QAbstractItemView::SelectRows);
        table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
        table_->setDragEnabled(true);
        auto* layout = new QVBoxLayout(window_.get());
        layout->addWidget(table_);
        other_ = new QLineEdit(window_.get());
        layout->addWidget(other_);
        window_->resize(400, 400);
        window_->show();
        // The focus tests need an active window, and activation takes its time, so the setup waits
        // for it and stops the test if it does not come.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }

    // The distinct heights of all rows. A set with a single value proves that every row has that
    // height.
    QSet<int> heights() const
    {
        QSet<int> found;
        for (int row = 0; row < items_.rowCount(); ++row)
            found << table_->rowHeight(row);
        return found;
    }

    // Declared before the window, so it is destroyed after it and the table never outlives its
    // model.
    QStandardItemModel items_;
    // Made once the application is.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<TableHandle> handle_;
    DragNotingTable* table_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(TableTunerTest, theRowHeightIsKeptForRegularAndCompactRows)
{
    TableTuner tuner(*handle_, false);
    EXPECT_EQ(handle_->table(), nullptr) << "empty until a table is tuned";
    // Set up before the table is attached, so that the one announcement of it is counted.
    QSignalSpy found(handle_.get(), &TableHandle::tableChanged);
    tuner.attach(table_);
    EXPECT_EQ(handle_->table(), table_);
    EXPECT_EQ(found.size(), 1);
    EXPECT_EQ(heights(), QSet<int>{24});

    // The ways a height can change behind the tuner's back. 40, 33 and 30 all differ from the
    // wanted 24 and 20, so a change that stays would show up in the set of heights.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"one row", [&] { table_->setRowHeight(3, 40); }},
        {"every row", [&] { table_->verticalHeader()->setDefaultSectionSize(33); }},
        {"minimum", [&] { table_->verticalHeader()->setMinimumSectionSize(30); }},
    };
    // Goes to compact rows and back again, so the return to the regular height is tested as well.
    for (bool compact : {false, true, false}) {
        tuner.setCompact(compact);
        const int expected = TableTuner::rowHeight(compact);
        EXPECT_EQ(expected, compact ? 20 : 24);
        EXPECT_EQ(heights(), QSet<int>{expected}) << "at once";
        for (const auto& change : changes) {
            SCOPED_TRACE(change.name);
            // No events run between this change and the check, so the height must be put back
            // within the call itself and not in a later pass.
            change.change();
            EXPECT_EQ(heights(), QSet<int>{expected});
            EXPECT_EQ(table_->verticalHeader()->defaultSectionSize(), expected);
        }
        // The table gets one more row each round, and heights() reads the current row count, so
        // the next round includes it.
        items_.insertRow(0);
        EXPECT_EQ(table_->rowHeight(0), expected) << "new rows too";
    }
}

TEST_F(TableTunerTest, aDragStartsOnlyWhenThePointerFirstMovesSideways)
{
    TableTuner tuner(*handle_, false);
    tuner.attach(table_);
    QWidget* viewport = table_->viewport();
    const QPoint start = table_->visualRect(items_.index(1, 0)).center();
    // Clearly beyond the distance at which Qt takes a press with a move for a drag, so a drag that
    // does not come was held back and did not fail for lack of movement.
    const int step = QApplication::startDragDistance() + 4;

    // Down from row 1: a range of rows, no drag.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // Three steps straight down reach past row 1 and leave more than one row selected.
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(viewport, start + QPoint(0, i * step));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 3 * step));
    EXPECT_EQ(table_->drags, 0);
    EXPECT_GT(table_->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(table_->dragEnabled()) << "restored for the next press";

    // Sideways from a selected row: the rows go along.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // The first move goes far across and only 1 pixel down, so its direction is plain. The second
    // continues the same gesture and must not start another drag.
    QTest::mouseMove(viewport, start + QPoint(step, 1));
    QTest::mouseMove(viewport, start + QPoint(2 * step, 1));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(2 * step, 1));
    EXPECT_EQ(table_->drags, 1);
}

TEST_F(TableTunerTest, aRangeSweptOutOfTheTableSidewaysBecomesADragOfThePressedRows)
{
    TableTuner tuner(*handle_, false);
    tuner.attach(table_);
    QWidget* viewport = table_->viewport();
    const QPoint start = table_->visualRect(items_.index(1, 0)).center();
    const int step = QApplication::startDragDistance() + 4;
    const auto selectedRows = [&] {
        QList<int> rows;
        for (const QModelIndex& index : table_->selectionModel()->selectedRows())
            rows.append(index.row());
        // The selection model promises no order for its rows, so they are sorted before they are
        // compared.
        std::sort(rows.begin(), rows.end());
        return rows;
    };

    // Steeply down from a row not selected, then out to the left, as on the
    // way to a category far down the sidebar: only the pressed row goes.
    const struct {
        const char* name;
        // Row 1 is always the one pressed. With row 5 selected before, the press is on an
        // unselected row and only row 1 goes along. With rows 1 and 2 selected, both do.
        QList<int> selectedBefore;
        QList<int> dragged;
    } cases[] = {
        {"a row not selected", {5}, {1}},
        {"a row of a selection", {1, 2}, {1, 2}},
    };
    // The table's count is never reset, so this keeps the number expected so far across the cases.
    int drags = 0;
    for (const auto& gesture : cases) {
        SCOPED_TRACE(gesture.name);
        table_->selectionModel()->clearSelection();
        for (const int row : gesture.selectedBefore)
            table_->selectionModel()->select(items_.index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Each step goes 1 pixel to the left and a full step down, so it is steep enough to count
        // as a sweep and not as a drag.
        for (int i = 1; i <= 3; ++i)
            QTest::mouseMove(viewport, start + QPoint(-i, i * step));
        EXPECT_GT(selectedRows().size(), 1) << "sweeping a range while in the table";
        EXPECT_EQ(table_->drags, drags);
        // 4 pixels to the left of the viewport at the height already reached: the pointer leaves
        // sideways in the middle of the sweep.
        QTest::mouseMove(viewport, QPoint(-4, start.y() + 3 * step));
        EXPECT_EQ(table_->drags, ++drags) << "out of the table sideways: a drag";
        // The rows swept on the way are given up, and the selection is again what the press meant.
        EXPECT_EQ(selectedRows(), gesture.dragged);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(-4, start.y() + 3 * step));
        EXPECT_TRUE(table_->dragEnabled());
    }

    // Out at the bottom, the sweep goes on.
    table_->selectionModel()->clearSelection();
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    // The sweep starts inside the table, and the next move leaves it 4 pixels below the bottom
    // edge, still in the same column. That must not count as leaving sideways.
    QTest::mouseMove(viewport, start + QPoint(0, step));
    QTest::mouseMove(viewport, QPoint(start.x(), viewport->height() + 4));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(start.x(), viewport->height() + 4));
    EXPECT_EQ(table_->drags, drags);
    EXPECT_GT(selectedRows().size(), 1);
}

TEST_F(TableTunerTest, focusGoesToTheTableUnlessAnInCellEditHoldsIt)
{
    other_->setFocus();
    // The last argument says that an edit is running somewhere in the list. With true the call
    // must leave the focus alone.
    focusListTable(window_.get(), table_, true);
    EXPECT_EQ(window_->focusWidget(), other_) << "the editor's field keeps the focus";

    focusListTable(window_.get(), table_, false);
    EXPECT_EQ(window_->focusWidget(), table_);

    // A delegate's editor inside the table keeps it too.
    table_->edit(items_.index(2, 1));
    QWidget* editor = window_->focusWidget();
    // These two make sure that an editor inside the table really has the focus. Without them the
    // last check could pass without testing anything.
    ASSERT_NE(editor, table_);
    ASSERT_TRUE(table_->isAncestorOf(editor));
    // Here false is passed, so the call has to notice by itself that the focus is already inside
    // the table.
    focusListTable(window_.get(), table_, false);
    EXPECT_EQ(window_->focusWidget(), editor);
}

// Selects a row of the table while an input event is delivered to the
// widget it watches, as a table's own click or key handling would.
class SelectOnInput : public QObject {
public:
    explicit SelectOnInput(QTableView& table)
        : table_(table)
    {}

protected:
    // A filter runs before the watched widget gets the event, so the selection changes while the
    // input is still being handled. Returning false lets the event go on to the widget.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            table_.selectRow(5);
        } else if (event->type() == QEvent::KeyPress) {
            // A modifier pressed on its own changes no selection.
            const int key = static_cast<QKeyEvent*>(event)->key();
            // QTest sends the press of a modifier before the key that goes with it, so a click
            // with Shift arrives here as two key presses.
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                table_.selectRow(5);
        }
        return false;
    }

private:
    QTableView& table_;
};

TEST_F(TableTunerTest, keepingTheFocusFollowsOnlyClicksInTheTableAndPlainKeys)
{
    TableTuner tuner(*handle_, false);
    tuner.attach(table_);
    SelectOnInput selecting(*table_);
    // Input to the line edit now changes the table's selection too. The negative cases therefore
    // test which input counts, and do not pass merely for lack of a selection change.
    other_->installEventFilter(&selecting);
    bool editing = false;
    // Every change of the selection asks for the focus, whatever caused it, and the handle
    // decides. The flag is captured by reference, so changing it below takes effect without a new
    // connection.
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, handle_.get(),
                     [&] { handle_->keepFocusAfterSelection([&editing] { return editing; }); });
    // Clears what is still queued, empties the selection so that the input really changes it, and
    // then gives the focus back to the line edit. If the table has the focus after the events have
    // run, it was moved there after the input.
    const auto focusAfter = [&](const std::function<void()>& input) {
        QCoreApplication::processEvents();
        table_->clearSelection();
        other_->setFocus();
        input();
        other_->setFocus();
        QCoreApplication::processEvents();
        return window_->focusWidget() == table_;
    };
    // Those that do nothing first, so that no second try of another is
    // still waiting.
    EXPECT_FALSE(focusAfter([&] { QTest::keyClick(other_, Qt::Key_A, Qt::ControlModifier); }));
    // Tab moves the focus itself, forwards or with Shift backwards, so it must not be overridden
    // even though the filter selects a row.
    EXPECT_FALSE(focusAfter([&] { QTest::keyClick(other_, Qt::Key_Tab); }));
    EXPECT_FALSE(focusAfter([&] { QTest::keyClick(other_, Qt::Key_Tab, Qt::ShiftModifier); }));
    // The filter selects row 5 during this press, so only the place of the click speaks against
    // moving the focus.
    EXPECT_FALSE(focusAfter([&] { QTest::mouseClick(other_, Qt::LeftButton); }))
        << "a click outside the table";
    EXPECT_FALSE(focusAfter([&] { table_->selectRow(6); })) << "no input: a change from elsewhere";
    editing = true;
    // A row other than those selected by the filter or by hand above. The same point serves for
    // the click that must not move the focus and, later, for the one that must.
    const QPoint row = table_->visualRect(items_.index(4, 0)).center();
    EXPECT_FALSE(focusAfter([&] { QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, row); }))
        << "an in-cell edit keeps it";
    editing = false;

    // Shift with an arrow key extends a selection and counts as plain input, unlike the key with
    // Control above.
    EXPECT_TRUE(focusAfter([&] { QTest::keyClick(other_, Qt::Key_Down, Qt::ShiftModifier); }));
    EXPECT_TRUE(focusAfter([&] { QTest::mouseClick(table_->viewport(), Qt::LeftButton, {}, row); }));
    // And once more a moment later, after whatever took it meanwhile.
    other_->setFocus();
    // No further input follows, so within these 2 seconds only the later attempt left over from
    // the click can bring the focus back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window_->focusWidget() == table_; }, 2000));
}

} // namespace
} // namespace qb::ui
