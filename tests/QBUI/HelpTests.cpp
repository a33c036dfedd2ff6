/*
 * Tests the help window from its text functions up to its widgets. A query is split into words,
 * the words choose the listed topics, the selection is kept or moved to the first match, and the
 * page marks the words and scrolls to the first paragraph holding them together. Expected topics,
 * phrases and counts come from the real help texts, so an edit to those texts can call for an edit
 * here. Pages scroll once the event loop runs, so tests wait for scrollSettled before they read a
 * position.
 */
#include "QBUI/Help/HelpPage.h"
#include "QBUI/Help/HelpSearch.h"
#include "QBUI/Help/HelpShortcut.h"
#include "QBUI/Help/HelpTopic.h"
#include "QBUI/Help/HelpView.h"

#include "WidgetApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace qb::ui {
namespace {

using Abilities = HelpTopics::Abilities;
// The one value tells whether the library can sync. Without it the sync topic is not listed and
// the privacy page is one paragraph shorter.
const Abilities noSync{false};
const Abilities withSync{true};

class HelpTest : public testing::Test {
protected:
    // Pages, labels and the help view are widgets, which need an application before the first of
    // them is built.
    void SetUp() override { testsupport::widgetApplication(); }
};

TEST_F(HelpTest, queryWordsAreSplitAtEveryWhiteSpaceAndKeptAsTyped)
{
    // Runs of white space give no empty words, so a blank query yields an empty list. Capitals and
    // punctuation stay: the text with a tab, "Drop:", a line break and "files" gives "Drop:" and
    // "files".
    const struct {
        QString query;
        QStringList words;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("   \t\n "), {}},
        {QStringLiteral("Receipt  csv"), {QStringLiteral("Receipt"), QStringLiteral("csv")}},
        {QStringLiteral("\tDrop:\nfiles "), {QStringLiteral("Drop:"), QStringLiteral("files")}},
        // No-break and ideographic spaces are white space too.
        {QStringLiteral("a\u00a0b\u3000c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("**"), {QStringLiteral("**")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpSearch::queryWords(c.query), c.words) << c.query.toStdString();
}

TEST_F(HelpTest, topicsMatchIgnoringCaseAndAccentsWithEveryWordAnywhereInTheirTexts)
{
    // Takes the same path as typed text, splitting first and matching second. A query without
    // words rules out no topic, so the whole list comes back in its order.
    const auto matching = [](const QString& query, const Abilities& abilities = noSync) {
        return HelpSearch::matchingTopics(HelpSearch::queryWords(query), abilities);
    };
    const QList<HelpTopic> listed = HelpTopics::listed(noSync);
    EXPECT_EQ(matching(QString()), listed);
    EXPECT_EQ(matching(QStringLiteral("  ")), listed);

    // Capitals and accents typed find the plain word, and the other way round.
    const QList<HelpTopic> plain = matching(QStringLiteral("merchant"));
    // Without this check the comparisons below would also hold if neither spelling found anything.
    ASSERT_FALSE(plain.isEmpty());
    EXPECT_EQ(matching(QStringLiteral("MERCHANT")), plain);
    EXPECT_EQ(matching(QStringLiteral("mérchánt")), plain);
    EXPECT_TRUE(HelpSearch::containsIgnoringCaseAndAccents(u"Crème Brûlée", u"creme brulee"));
    EXPECT_TRUE(HelpSearch::containsIgnoringCaseAndAccents(u"creme", u"CRÈME"));
    // The second argument is the text looked for. An empty one counts as not contained, unlike in
    // QString::contains, so an empty term cannot match or mark everything.
    EXPECT_FALSE(HelpSearch::containsIgnoringCaseAndAccents(u"creme", u""));

    // Two words in any order, in different paragraphs.
    EXPECT_EQ(matching(QStringLiteral("restore backup")), QList<HelpTopic>{HelpTopic::backups});
    EXPECT_EQ(matching(QStringLiteral("Paperless print")), QList<HelpTopic>{HelpTopic::exporting});

    // Bold markers never stand in the way, and are never found.
    EXPECT_TRUE(HelpTopics::paragraphs(HelpTopic::adding, noSync).first().startsWith(u"**Drop:**"));
    EXPECT_TRUE(matching(QStringLiteral("drop:")).contains(HelpTopic::adding));
    EXPECT_TRUE(matching(QStringLiteral("**")).isEmpty());

    // A title word finds its topic although no paragraph holds it.
    for (const QString& paragraph : HelpTopics::paragraphs(HelpTopic::gettingStarted, noSync))
        ASSERT_FALSE(HelpSearch::containsIgnoringCaseAndAccents(paragraph, u"Started"));
    EXPECT_TRUE(matching(QStringLiteral("started")).contains(HelpTopic::gettingStarted));

    // Keys of the shortcut table are searchable, on the shortcuts only.
    const QString crop = KeyBindings::text(KeyBindings::of(KeyBinding::viewerCrop));
    // The expected list has one entry, so this also fails if another page's text comes to hold the
    // same key name.
    EXPECT_EQ(matching(crop), QList<HelpTopic>{HelpTopic::shortcuts});
    EXPECT_TRUE(matching(QStringLiteral("Quick Look")).contains(HelpTopic::shortcuts));

    // A word never spans two joined parts.
    EXPECT_TRUE(matching(QStringLiteral("StartedThe")).isEmpty());
}

TEST_F(HelpTest, theCloudIsListedAndSpokenOfOnlyWhereTheLibraryCanSync)
{
    EXPECT_FALSE(HelpTopics::listed(noSync).contains(HelpTopic::sync));
    EXPECT_TRUE(HelpTopics::listed(withSync).contains(HelpTopic::sync));
    EXPECT_TRUE(HelpSearch::matchingTopics({QStringLiteral("sync")}, noSync).isEmpty());
    EXPECT_TRUE(HelpSearch::matchingTopics({QStringLiteral("sync")}, withSync).contains(HelpTopic::sync));

    const QStringList without = HelpTopics::paragraphs(HelpTopic::privacy, noSync);
    const QStringList with = HelpTopics::paragraphs(HelpTopic::privacy, withSync);
    // The sizes are asserted because the lines below index into both lists.
    ASSERT_EQ(without.size(), 2);
    ASSERT_EQ(with.size(), 3);
    // The extra paragraph stands in the middle, at index 1 of the longer list, so the last
    // paragraph is at 1 without sync and at 2 with it.
    EXPECT_EQ(without[0], with[0]);
    EXPECT_EQ(without[1], with[2]);
    for (const QString& paragraph : without)
        EXPECT_FALSE(HelpSearch::containsIgnoringCaseAndAccents(paragraph, u"cloud"));
    // The other topics are the same either way.
    QList<HelpTopic> others = HelpTopics::listed(withSync);
    others.removeAll(HelpTopic::sync);
    EXPECT_EQ(others, HelpTopics::listed(noSync));
}

TEST_F(HelpTest, topicsHaveTheirRawValuesTitlesAndSymbolsAndShortcutsHaveNoParagraphs)
{
    // Sixteen cases are the fifteen topics listed without sync plus the sync topic itself. A new
    // topic needs its raw value, title and symbol to get through the loop.
    EXPECT_EQ(HelpTopics::allCases().size(), 16);
    for (HelpTopic topic : HelpTopics::allCases()) {
        EXPECT_EQ(HelpTopics::fromRaw(HelpTopics::rawValue(topic)), topic);
        EXPECT_FALSE(HelpTopics::title(topic).isEmpty());
        EXPECT_FALSE(HelpTopics::symbol(topic).isEmpty());
    }
    // A capitalised spelling is not a raw value, and it gives nothing back instead of some default
    // topic.
    EXPECT_EQ(HelpTopics::fromRaw(u"Backups"), std::nullopt);
    EXPECT_EQ(HelpTopics::title(HelpTopic::gettingStarted), QStringLiteral("Getting Started"));
    EXPECT_TRUE(HelpTopics::paragraphs(HelpTopic::shortcuts, withSync).isEmpty());
    for (HelpTopic topic : HelpTopics::listed(withSync)) {
        if (topic != HelpTopic::shortcuts) {
            EXPECT_FALSE(HelpTopics::paragraphs(topic, withSync).isEmpty())
                << HelpTopics::rawValue(topic).toStdString();
        }
        // Every page text parses: its bold markers pair up.
        for (const QString& paragraph : HelpTopics::paragraphs(topic, withSync))
            EXPECT_TRUE(HelpSearch::parseBold(paragraph)) << paragraph.toStdString();
    }
}

TEST_F(HelpTest, everyTopicIsListedWithItsParagraphs)
{
    // The order of these rows matters, since they are compared with the listed order below. The
    // counts hold without sync, which is why privacy has 2 here and not 3, and shortcuts has 0
    // because its page shows a table.
    const struct {
        HelpTopic topic;
        qsizetype paragraphs;
    } cases[] = {
        {HelpTopic::gettingStarted, 6}, {HelpTopic::adding, 11},     {HelpTopic::reading, 9},
        {HelpTopic::books, 4},          {HelpTopic::organizing, 25}, {HelpTopic::searching, 5},
        {HelpTopic::insights, 5},       {HelpTopic::recurring, 5},   {HelpTopic::exporting, 8},
        {HelpTopic::backups, 5},        {HelpTopic::libraries, 6},   {HelpTopic::upgrading, 4},
        {HelpTopic::agents, 4},         {HelpTopic::privacy, 2},     {HelpTopic::shortcuts, 0},
    };
    QList<HelpTopic> expected;
    for (const auto& c : cases)
        expected.append(c.topic);
    // Every topic but the cloud's, in their order.
    EXPECT_EQ(HelpTopics::listed(noSync), expected);

    // Words of another desktop, and keys left unfilled, have no place here.
    const QStringList foreign{
        QStringLiteral("Mac"),      QStringLiteral("Finder"),    QStringLiteral("Command-"),
        QStringLiteral("Option-"),  QStringLiteral("iPhone"),    QStringLiteral("Services"),
        QStringLiteral("ScanSnap"), QStringLiteral("Spotlight"), QStringLiteral("%1"),
        QStringLiteral("%2"),       QStringLiteral("iCloud")};
    for (const auto& c : cases) {
        SCOPED_TRACE(HelpTopics::rawValue(c.topic).toStdString());
        const QStringList paragraphs = HelpTopics::paragraphs(c.topic, noSync);
        EXPECT_EQ(paragraphs.size(), c.paragraphs);
        for (const QString& paragraph : paragraphs) {
            // Catches empty or stub texts: a paragraph has to be longer than 40 characters.
            EXPECT_GT(paragraph.size(), 40) << paragraph.toStdString();
            for (const QString& word : foreign)
                EXPECT_FALSE(paragraph.contains(word))
                    << word.toStdString() << ": " << paragraph.toStdString();
        }
    }
}

TEST_F(HelpTest, keysOnThePagesAreTheKeysTheCommandsBind)
{
    // The lead is the bold name of the command as the page spells it. Changing a binding must
    // change the page too, so the expected key is taken from the binding and not written here.
    const struct {
        HelpTopic topic;
        KeyBinding binding;
        QString lead;
    } cases[] = {
        {HelpTopic::gettingStarted, KeyBinding::previewPane,
         QStringLiteral("View > Show Preview Below List")},
        {HelpTopic::reading, KeyBinding::confirmAndNext, QStringLiteral("Confirm and Next")},
        {HelpTopic::organizing, KeyBinding::duplicate, QStringLiteral("Edit > Duplicate")},
        {HelpTopic::insights, KeyBinding::insights, QStringLiteral("Insights")},
        {HelpTopic::recurring, KeyBinding::recurringBills, QStringLiteral("Recurring Bills")},
        {HelpTopic::exporting, KeyBinding::importCSV, QStringLiteral("File > Import CSV…")},
        {HelpTopic::exporting, KeyBinding::exportExcel, QStringLiteral("Excel Workbook…")},
        {HelpTopic::exporting, KeyBinding::print, QStringLiteral("File > Print…")},
        {HelpTopic::libraries, KeyBinding::libraries, QStringLiteral("File > Libraries…")},
    };
    for (const auto& c : cases) {
        // A command without keys gives an empty sequence from value(0), and the assertion then
        // stops the test before it looks for empty parentheses. When a command has several keys,
        // the first is the one compared.
        const QString keys = KeyBindings::of(c.binding).value(0).toString(QKeySequence::NativeText);
        ASSERT_FALSE(keys.isEmpty());
        // The paragraphs are searched with their markers in place, so the command must be bold and
        // the key must follow it in parentheses outside the bold.
        const QString spelled = QStringLiteral("**%1** (%2)").arg(c.lead, keys);
        const QStringList paragraphs = HelpTopics::paragraphs(c.topic, noSync);
        EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(), [&](const QString& paragraph) {
            return paragraph.contains(spelled);
        })) << spelled.toStdString();
    }
}

TEST_F(HelpTest, aSearchWordFindsThePageThatExplainsIt)
{
    const struct {
        QString word;
        HelpTopic topic;
        // A phrase of the paragraph the page scrolls to.
        QString explained;
        // Typed into a new window, the word selects that page (an earlier
        // page holding it too keeps the selection there).
        bool lands;
    } cases[] = {
        {QStringLiteral("csv"), HelpTopic::exporting, QStringLiteral("CSV…"), true},
        {QStringLiteral("Excel"), HelpTopic::exporting, QStringLiteral("Excel Workbook…"), true},
        {QStringLiteral("pdf"), HelpTopic::exporting, QStringLiteral("PDF Report…"), false},
        {QStringLiteral("ZIP"), HelpTopic::exporting, QStringLiteral("ZIP archive"), true},
        {QStringLiteral("insights"), HelpTopic::insights, QStringLiteral("shows charts of one year"), true},
        {QStringLiteral("bills"), HelpTopic::recurring, QStringLiteral("lists the bills you pay"), false},
        {QStringLiteral("agent"), HelpTopic::agents, QStringLiteral("works with AI agents"), true},
        {QStringLiteral("scanner"), HelpTopic::adding, QStringLiteral("Watched folder:"), true},
        {QStringLiteral("backup"), HelpTopic::backups, QStringLiteral("backed up every day"), true},
        {QStringLiteral("Paperless"), HelpTopic::exporting, QStringLiteral("Coming from Mariner Paperless?"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word.toStdString());
        EXPECT_TRUE(HelpSearch::matchingTopics({c.word}, noSync).contains(c.topic));
        const QStringList paragraphs = HelpTopics::paragraphs(c.topic, noSync);
        // The index found here is used again for the page's labels below, so the labels must stay
        // in step with the paragraphs, one for each.
        const std::optional<qsizetype> target = HelpSearch::firstParagraphHoldingAll(paragraphs, {c.word});
        ASSERT_TRUE(target);
        // The markers are removed first, since they could split a phrase that is partly bold.
        EXPECT_TRUE(HelpSearch::withoutBoldMarkers(paragraphs[*target]).contains(c.explained))
            << paragraphs[*target].toStdString();

        // A new view for each word, because a selection that still matches is kept: a view used
        // again could stay on the page of the previous case.
        HelpView view(noSync);
        view.setQuery(c.word);
        if (c.lands) {
            EXPECT_EQ(view.topic(), c.topic);
        } else {
            // Here an earlier page also holds the word and keeps the selection, so the topic is
            // chosen by hand. The paragraph is then marked just as if the search had landed there.
            view.selectTopic(c.topic);
        }
        ASSERT_TRUE(view.page());
        EXPECT_EQ(view.page()->topic(), c.topic);
        EXPECT_TRUE(view.page()->paragraphLabels()[*target]->text().contains(u"background-color"));
    }
}

TEST_F(HelpTest, theSelectionStaysWhileItMatchesAndOtherwiseGoesToTheFirstMatch)
{
    using T = HelpTopic;
    // In the first case the selected topic wins although another match stands before it in the
    // list. In the second it no longer matches, so the first match takes its place.
    const struct {
        const char* name;
        std::optional<T> selected;
        QList<T> matching;
        std::optional<T> kept;
    } cases[] = {
        {"still matching", T::books, {T::adding, T::books}, T::books},
        {"no longer matching", T::books, {T::adding, T::privacy}, T::adding},
        {"nothing selected", std::nullopt, {T::privacy, T::shortcuts}, T::privacy},
        {"nothing matching", T::books, {}, std::nullopt},
        {"nothing at all", std::nullopt, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelpSearch::keptSelection(c.selected, c.matching), c.kept) << c.name;
}

TEST_F(HelpTest, theWindowFollowsTheQueryAtEveryChange)
{
    HelpView view(noSync);
    EXPECT_EQ(view.topic(), HelpTopic::gettingStarted);
    EXPECT_EQ(view.listedTopics(), HelpTopics::listed(noSync));
    ASSERT_TRUE(view.page());
    EXPECT_EQ(view.page()->topic(), HelpTopic::gettingStarted);
    EXPECT_EQ(view.searchField()->placeholderText(), QStringLiteral("Search Help"));

    // A query the selected topic still matches keeps it, and its page.
    HelpPage* first = view.page();
    view.setQuery(QStringLiteral("receipts"));
    EXPECT_EQ(view.topic(), HelpTopic::gettingStarted);
    EXPECT_EQ(view.page(), first);
    EXPECT_EQ(first->terms(), QStringList{QStringLiteral("receipts")});

    // One it does not match selects the first match in list order.
    view.setQuery(QStringLiteral("restore backup"));
    EXPECT_EQ(view.listedTopics(), QList<HelpTopic>{HelpTopic::backups});
    EXPECT_EQ(view.topic(), HelpTopic::backups);
    ASSERT_TRUE(view.page());
    EXPECT_EQ(view.page()->topic(), HelpTopic::backups);
    // The list widget has a selection of its own, which must follow the topic: one row, not a
    // leftover beside the new one.
    EXPECT_EQ(view.topicList()->selectedItems().size(), 1);

    // Nothing found: an empty list, no selection and the no-results text.
    view.setQuery(QStringLiteral("zzqx"));
    EXPECT_TRUE(view.listedTopics().isEmpty());
    EXPECT_EQ(view.topic(), std::nullopt);
    EXPECT_EQ(view.page(), nullptr);
    EXPECT_TRUE(view.showsNoResults());
    // The view is not shown in this test, so isVisible() would be false for its labels.
    // isVisibleTo() asks whether a label would appear if the view did.
    bool named = false;
    for (const QLabel* label : view.findChildren<QLabel*>())
        named = named || (label->isVisibleTo(&view) && label->text().contains(u"zzqx"));
    EXPECT_TRUE(named) << "the placeholder names the query";

    // Clearing the query lists everything and selects the first topic.
    view.setQuery(QString());
    // No topic was selected after the failed search, so there is nothing to keep and the first
    // listed topic is taken.
    EXPECT_EQ(view.listedTopics(), HelpTopics::listed(noSync));
    EXPECT_EQ(view.topic(), HelpTopic::gettingStarted);
    EXPECT_FALSE(view.showsNoResults());

    // Deselecting with no query leaves the page column empty.
    view.selectTopic(std::nullopt);
    EXPECT_EQ(view.topic(), std::nullopt);
    EXPECT_EQ(view.page(), nullptr);
    EXPECT_FALSE(view.showsNoResults());

    // Clicking a row selects its topic and shows a new page of it.
    view.selectTopic(HelpTopic::privacy);
    EXPECT_EQ(view.topic(), HelpTopic::privacy);
    ASSERT_TRUE(view.page());
    EXPECT_EQ(view.page()->topic(), HelpTopic::privacy);
}

TEST_F(HelpTest, ctrlFAnywhereInTheWindowFocusesTheSearchField)
{
    HelpView view(noSync);
    view.resize(880, 620);
    view.show();
    view.activateWindow();
    // Keyboard focus and shortcuts work in the active window, so the key presses wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.topicList()->setFocus();
    ASSERT_FALSE(view.searchField()->hasFocus());
    for (const QKeySequence& key : KeyBindings::of(KeyBinding::find)) {
        // Focus goes back to the list before each key. Otherwise a second key would pass merely
        // because the first had already moved the focus.
        view.topicList()->setFocus();
        QTest::keySequence(view.topicList(), key);
        EXPECT_TRUE(view.searchField()->hasFocus()) << key.toString().toStdString();
    }
}

TEST_F(HelpTest, marksCoverEveryOccurrenceOfEveryTermInTheShownText)
{
    using Ranges = QList<std::pair<qsizetype, qsizetype>>;
    // Each pair is a start and a length: the second "tag" begins at character 9 of "Tags and
    // tags". Positions refer to the text as written, even when case or accents differ from the
    // term.
    EXPECT_EQ(HelpSearch::markedRanges(u"Tags and tags", {QStringLiteral("tag")}), (Ranges{{0, 3}, {9, 3}}));
    EXPECT_EQ(HelpSearch::markedRanges(u"Café", {QStringLiteral("CAFE")}), (Ranges{{0, 4}}));
    // The search goes on behind a match and not inside it. After "aa" at 0 a single letter is
    // left, so there is no second range at 1.
    EXPECT_EQ(HelpSearch::markedRanges(u"aaa", {QStringLiteral("aa")}), (Ranges{{0, 2}}));
    // Ranges are grouped by term in the order given, and ranges of different terms may overlap:
    // "book" covers 0 to 3, then "bo" is found at 0 and again at 5.
    EXPECT_EQ(HelpSearch::markedRanges(u"book bo", {QStringLiteral("book"), QStringLiteral("bo")}),
              (Ranges{{0, 4}, {0, 2}, {5, 2}}));
    EXPECT_TRUE(HelpSearch::markedRanges(u"text", {QString()}).isEmpty());

    const auto parsed = HelpSearch::parseBold(u"**Drop:** photos");
    ASSERT_TRUE(parsed);
    // The range counts in the shown text, where the markers are gone: "Drop:" is the first five
    // characters.
    EXPECT_EQ(parsed->shown, QStringLiteral("Drop: photos"));
    EXPECT_EQ(parsed->bold, (Ranges{{0, 5}}));
    EXPECT_FALSE(HelpSearch::parseBold(u"**unclosed"));

    // Marks fall on the shown text, bold phrases included.
    const QString html = HelpSearch::highlightedHtml(u"**Drop:** photos", {QStringLiteral("drop")});
    EXPECT_TRUE(html.startsWith(u"<b><span")) << html.toStdString();
    // The mark ends inside the bold phrase, so the bold is closed with it and opened again for the
    // colon. Each tag pair is thereby closed before the next begins.
    EXPECT_TRUE(html.contains(u">Drop</span></b><b>:</b> photos")) << html.toStdString();
    // A text that does not parse is shown as written, marks still applied.
    const QString raw = HelpSearch::highlightedHtml(u"**a < b", {QStringLiteral("b")});
    // The less-than sign has to be escaped, as the label would otherwise read it as the start of a
    // tag.
    EXPECT_TRUE(raw.startsWith(u"**a &lt; <span")) << raw.toStdString();
    EXPECT_EQ(HelpSearch::highlightedHtml(u"plain", {}), QStringLiteral("plain"));
}

TEST_F(HelpTest, thePageScrollsToTheFirstParagraphHoldingEveryTerm)
{
    const QStringList paragraphs{QStringLiteral("alpha"), QStringLiteral("beta"),
                                 QStringLiteral("**alpha** and beta")};
    // No terms means no target, not paragraph 0, although an empty list of words would be met by
    // the first paragraph.
    EXPECT_EQ(HelpSearch::firstParagraphHoldingAll(paragraphs, {}), std::nullopt);
    EXPECT_EQ(HelpSearch::firstParagraphHoldingAll(paragraphs, {QStringLiteral("BETA")}), 1);
    // "alpha" alone is found at 0 and "beta" alone at 1. The two together are first found at 2,
    // where the bold markers do not count.
    EXPECT_EQ(
        HelpSearch::firstParagraphHoldingAll(paragraphs, {QStringLiteral("alpha"), QStringLiteral("beta")}),
        2);
    EXPECT_EQ(HelpSearch::firstParagraphHoldingAll(paragraphs, {QStringLiteral("gamma")}), std::nullopt);

    const QStringList texts = HelpTopics::paragraphs(HelpTopic::organizing, noSync);
    const QStringList terms{QStringLiteral("GREY"), QStringLiteral("warranty")};
    const std::optional<qsizetype> target = HelpSearch::firstParagraphHoldingAll(texts, terms);
    ASSERT_TRUE(target);
    // The target has to lie well down the page, or the check below that the bar has moved off 0
    // would prove little.
    ASSERT_GT(*target, 4);

    HelpPage page(HelpTopic::organizing, terms, noSync);
    page.resize(620, 400);
    // The spy is connected before the page is shown. wait() accepts a signal that arrives while it
    // runs, so the page has to settle from the event loop and not inside show().
    QSignalSpy settled(&page, &HelpPage::scrollSettled);
    page.show();
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(page.scrolledParagraph(), target);
    QLabel* paragraph = page.paragraphLabels()[*target];
    // The label's top edge, measured in the scrolled widget, equals the bar's value when the
    // paragraph sits at the top of the view. This needs enough text below it, since a bar stops at
    // its maximum.
    EXPECT_EQ(page.verticalScrollBar()->value(), paragraph->mapTo(page.widget(), QPoint()).y());
    EXPECT_GT(page.verticalScrollBar()->value(), 0);
    EXPECT_TRUE(paragraph->text().contains(u"background-color"));

    // New terms scroll again; none leave the page where it is.
    page.setTerms({QStringLiteral("gamma-not-there")});
    // The signal arrives even when no paragraph matches, so a caller can wait for it without
    // knowing whether the page will move.
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(page.scrolledParagraph(), std::nullopt);

    // Words only in different paragraphs mark both and do not scroll.
    HelpPage apart(HelpTopic::organizing, {QStringLiteral("Warranties"), QStringLiteral("Merge")}, noSync);
    QSignalSpy apartSettled(&apart, &HelpPage::scrollSettled);
    apart.resize(620, 400);
    apart.show();
    ASSERT_TRUE(apartSettled.wait(5000));
    EXPECT_EQ(apart.scrolledParagraph(), std::nullopt);
    EXPECT_EQ(apart.verticalScrollBar()->value(), 0);
}

TEST_F(HelpTest, anotherTopicChosenDuringASearchGetsANewPageAtItsOwnFirstMatch)
{
    HelpView view(noSync);
    view.resize(720, 480);
    view.show();
    view.setQuery(QStringLiteral("Recently Deleted"));
    const QList<HelpTopic> listed = view.listedTopics();
    ASSERT_TRUE(listed.contains(HelpTopic::libraries));
    // Libraries must be among the matches without being selected already, or choosing it below
    // would change nothing.
    ASSERT_NE(view.topic(), HelpTopic::libraries);
    HelpPage* before = view.page();

    view.selectTopic(HelpTopic::libraries);
    HelpPage* page = view.page();
    ASSERT_TRUE(page);
    EXPECT_NE(page, before);
    EXPECT_EQ(page->topic(), HelpTopic::libraries);
    // The spy can be made this late because the page settles from the event loop, which has not
    // run since the page was created.
    QSignalSpy settled(page, &HelpPage::scrollSettled);
    ASSERT_TRUE(settled.wait(5000));
    // The expected index is worked out from the texts and not written as a number, so a paragraph
    // added above the match does not break the test.
    const auto expected =
        HelpSearch::firstParagraphHoldingAll(HelpTopics::paragraphs(HelpTopic::libraries, noSync),
                                             {QStringLiteral("Recently"), QStringLiteral("Deleted")});
    ASSERT_TRUE(expected);
    EXPECT_EQ(page->scrolledParagraph(), expected);
    // Checks the bar as well as the reported paragraph, polling for up to five seconds until it
    // has moved down from the top.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->verticalScrollBar()->value() > 0; }, 5000));
}

TEST_F(HelpTest, theShortcutsPageShowsEveryRowWithMarksOnTheActionsOnly)
{
    const QList<HelpShortcut> rows = HelpShortcut::all();
    QSet<QString> keys;
    for (const HelpShortcut& row : rows) {
        EXPECT_FALSE(row.keys.isEmpty()) << row.action.toStdString();
        // Two rows with the same key text would promise two actions for one key.
        EXPECT_FALSE(keys.contains(row.keys)) << "two rows share " << row.keys.toStdString();
        keys.insert(row.keys);
    }

    const QString crop = KeyBindings::text(KeyBindings::of(KeyBinding::viewerCrop));
    // The crop key is passed as a term on purpose: it occurs in the key column, which has to stay
    // unmarked.
    HelpPage page(HelpTopic::shortcuts, {QStringLiteral("Quick"), QStringLiteral("Look"), crop}, noSync);
    EXPECT_TRUE(page.paragraphLabels().isEmpty());
    EXPECT_EQ(page.titleLabel()->text(), QStringLiteral("Keyboard Shortcuts"));
    // The loop uses one index for the rows and both label lists, so a count that differs ends the
    // test here.
    ASSERT_EQ(page.shortcutActionLabels().size(), rows.size());
    int marked = 0;
    for (qsizetype index = 0; index < rows.size(); ++index) {
        QLabel* action = page.shortcutActionLabels()[index];
        QLabel* key = page.shortcutKeyLabels()[index];
        EXPECT_EQ(key->text(), rows[index].keys);
        // Plain text format keeps a key that contains a character such as "<" from being read as
        // markup.
        EXPECT_EQ(key->textFormat(), Qt::PlainText);
        const bool quickLook = rows[index].action.contains(u"Quick Look");
        // The page marks "Quick" and "Look" separately, while this expects marks just where the
        // whole phrase stands. An action holding one of the two words alone would therefore fail
        // here.
        EXPECT_EQ(action->text().contains(u"background-color"), quickLook)
            << rows[index].action.toStdString();
        marked += quickLook;
    }
    // Adding a bool counts 1 for each Quick Look row. The total shows that the loop met marked
    // rows at all, and it changes if such a shortcut is added or removed.
    EXPECT_EQ(marked, 2);
}

} // namespace
} // namespace qb::ui
