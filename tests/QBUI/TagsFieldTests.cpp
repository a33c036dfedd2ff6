/*
 * Works the tags field as a person would, with keys, focus moves and clicks, and checks the
 * receipt's tags, the rows, the suggestions and the saved library. A test makes its receipts and
 * tags, saves them, and only then opens a window and gives the field its receipt. Tests that type
 * also activate the window, because the field acts on gaining and losing focus. The library is
 * read with SQL, so changes are saved before it is compared.
 */
#include "QBUI/Inspector/Fields/TagsField.h"

#include "FieldTestWindow.h"
#include "SheetFixture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace qb::ui {
namespace {

using Window = testsupport::FieldTestWindow<TagsField>;

class TagsFieldTest : public testsupport::SheetFixture {
protected:
    // Sorted, so the tests compare which tags there are and not the order in which the receipt
    // holds them.
    static QStringList names(const QList<std::shared_ptr<core::ReceiptTag>>& tags)
    {
        QStringList result;
        for (const auto& tag : tags)
            result.append(tag->name());
        result.sort();
        return result;
    }

    // Sees only what has been saved. The inner query sorts the names before they are joined, by
    // plain characters, so "a10" comes before "a9" here although the field shows them the other
    // way round.
    QString libraryTags()
    {
        return sql(QStringLiteral(
            "SELECT group_concat(ZNAME, '|') FROM (SELECT ZNAME FROM ZRECEIPTTAG ORDER BY ZNAME)"));
    }

    // Adds to whatever the field already holds and does not press Return.
    static void type(TagsField& field, const QString& text)
    {
        field.addField()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field.addField(), text);
    }
};

TEST_F(TagsFieldTest, returnAddsTheTagOfThatNameOrANewOne)
{
    // Blanks alone add nothing. Other names are trimmed and matched without regard to case or
    // accents, so " CAFE " finds "Café", while "  Trip 2026 " matches none and becomes a new tag
    // without its outer blanks.
    struct Case {
        const char* typed;
        QStringList onReceipt;
        QString library;
    };
    // The library holds "Café" and "Groceries"; the receipt none.
    const std::vector<Case> cases{
        {"   ", {}, QStringLiteral("Café|Groceries")},
        {"groceries", {QStringLiteral("Groceries")}, QStringLiteral("Café|Groceries")},
        {" CAFE ", {QStringLiteral("Café")}, QStringLiteral("Café|Groceries")},
        {"  Trip 2026 ", {QStringLiteral("Trip 2026")}, QStringLiteral("Café|Groceries|Trip 2026")},
    };
    tag(QStringLiteral("Café"));
    tag(QStringLiteral("Groceries"));
    for (const Case& one : cases) {
        SCOPED_TRACE(one.typed);
        const auto shown = receipt(QStringLiteral("n"));
        saveSetUp();
        Window window(model());
        window.field->setReceipt(shown);
        ASSERT_TRUE(window.activate());
        // The second round types a name the receipt already carries, which must neither add it
        // twice nor make another tag. For "Trip 2026" it meets the tag made in the first round.
        for (int twice = 0; twice < 2; ++twice) {
            type(*window.field, QString::fromUtf8(one.typed));
            QTest::keyClick(window.field->addField(), Qt::Key_Return);
            EXPECT_EQ(window.field->addField()->text(), QString());
            EXPECT_EQ(names(shown->tags()), one.onReceipt);
        }
        EXPECT_EQ(window.field->shownTags(), one.onReceipt);
        // Writes at once instead of waiting for a scheduled save, so the query below sees the new
        // tag.
        ASSERT_TRUE(model().saveNow().ok());
        EXPECT_EQ(libraryTags(), one.library);
        // Back to the two tags for the next case.
        for (const auto& made : shown->tags()) {
            if (made->name() != QStringLiteral("Café") && made->name() != QStringLiteral("Groceries"))
                context().deleteObject(made);
        }
        context().deleteObject(shown);
        ASSERT_TRUE(model().saveNow().ok());
    }
}

TEST_F(TagsFieldTest, returnWhileSuggestionsShowAddsWhatWasTypedUnlessOneWasPicked)
{
    tag(QStringLiteral("triage"));
    tag(QStringLiteral("trip"));
    const auto shown = receipt(QStringLiteral("n"));
    saveSetUp();
    Window window(model());
    window.field->setReceipt(shown);
    ASSERT_TRUE(window.activate());
    QAbstractItemView* popup = window.field->findChild<QCompleter*>()->popup();
    // Keys go where the window system sends them: to the suggestions while
    // they show.
    const auto press = [&](Qt::Key key) {
        // The cast gives both branches one type, since a pointer to the list view and one to the
        // line edit do not convert to each other.
        QTest::keyClick(popup->isVisible() ? static_cast<QWidget*>(popup) : window.field->addField(), key);
    };

    type(*window.field, QStringLiteral("tri"));
    ASSERT_TRUE(popup->isVisible()) << "both tags are suggested";
    EXPECT_FALSE(popup->currentIndex().isValid()) << "none is picked for the person";
    // With no suggestion picked, Return takes the text as typed, so "tri" becomes a tag of its own
    // although two longer names begin with it.
    press(Qt::Key_Return);
    EXPECT_EQ(names(shown->tags()), QStringList{QStringLiteral("tri")}) << "the typed name, a new tag";
    EXPECT_EQ(window.field->addField()->text(), QString());

    // A suggestion picked with the arrow keys goes into the field; Return
    // then adds it.
    type(*window.field, QStringLiteral("tri"));
    ASSERT_TRUE(popup->isVisible());
    // The receipt carries "tri" by now, so "triage" is the first suggestion, and one press down
    // picks it.
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    EXPECT_EQ(window.field->addField()->text(), QStringLiteral("triage"));
    EXPECT_EQ(names(shown->tags()), QStringList{QStringLiteral("tri")});
    // The suggestions closed with the Return before, so this one goes to the field itself.
    press(Qt::Key_Return);
    EXPECT_EQ(names(shown->tags()), (QStringList{QStringLiteral("tri"), QStringLiteral("triage")}));
    EXPECT_EQ(window.field->addField()->text(), QString());
    ASSERT_TRUE(model().saveNow().ok());
    EXPECT_EQ(libraryTags(), QStringLiteral("tri|triage|trip"));
}

TEST_F(TagsFieldTest, leavingTheFieldAddsWhatWasTypedForThisReceiptOnly)
{
    const auto first = receipt(QStringLiteral("first"));
    const auto second = receipt(QStringLiteral("second"));
    saveSetUp();
    Window window(model());
    window.field->setReceipt(first);
    ASSERT_TRUE(window.activate());

    type(*window.field, QStringLiteral("Work"));
    // Losing the focus adds the typed name just as Return would.
    window.after->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(names(first->tags()), QStringList{QStringLiteral("Work")});

    type(*window.field, QStringLiteral("Home"));
    // The receipt changes while "Home" is still typed and not added. The text is dropped, so
    // leaving the field afterwards gives the tag to neither receipt.
    window.field->setReceipt(second);
    window.after->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(second->tags().isEmpty());
    EXPECT_EQ(names(first->tags()), QStringList{QStringLiteral("Work")});
    EXPECT_EQ(window.field->addField()->text(), QString());
}

TEST_F(TagsFieldTest, suggestsUpToEightTagsTheReceiptDoesNotCarry)
{
    const QStringList library{QStringLiteral("Art"),    QStringLiteral("Bar"),   QStringLiteral("Car"),
                              QStringLiteral("Dog"),    QStringLiteral("Eggs"),  QStringLiteral("Farm"),
                              QStringLiteral("Garden"), QStringLiteral("Hobby"), QStringLiteral("Ink"),
                              QStringLiteral("Jar"),    QStringLiteral("Kite"),  QStringLiteral("lARk")};
    const auto shown = receipt(QStringLiteral("n"));
    for (const QString& name : library) {
        const auto made = tag(name);
        // The receipt carries "Car", so no case below may suggest it, although it contains "ar".
        if (name == QStringLiteral("Car"))
            shown->setTags({made});
    }
    saveSetUp();
    Window window(model());
    window.field->setReceipt(shown);
    struct Case {
        const char* typed;
        QStringList suggested;
    };
    // With nothing typed, eleven tags are left and the list stops after eight, at "Ink". "ar"
    // matches anywhere in a name and in either case, so "Garden" and "lARk" are both found.
    const std::vector<Case> cases{
        {"",
         {QStringLiteral("Art"), QStringLiteral("Bar"), QStringLiteral("Dog"), QStringLiteral("Eggs"),
          QStringLiteral("Farm"), QStringLiteral("Garden"), QStringLiteral("Hobby"), QStringLiteral("Ink")}},
        {"ar",
         {QStringLiteral("Art"), QStringLiteral("Bar"), QStringLiteral("Farm"), QStringLiteral("Garden"),
          QStringLiteral("Jar"), QStringLiteral("lARk")}},
        {"zz", {}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.typed);
        // The text is set directly and the suggestions are asked for by a call, so this test needs
        // neither key presses nor an active window.
        window.field->addField()->setText(QString::fromUtf8(one.typed));
        EXPECT_EQ(window.field->tagSuggestions(), one.suggested);
    }
}

TEST_F(TagsFieldTest, rowsFollowThePersonsOrderAndRemoveOnlyFromThisReceipt)
{
    const auto shown = receipt(QStringLiteral("shown"));
    const auto other = receipt(QStringLiteral("other"));
    QList<std::shared_ptr<core::ReceiptTag>> tags;
    for (const QString& name :
         {QStringLiteral("b"), QStringLiteral("A"), QStringLiteral("a10"), QStringLiteral("a9")})
        tags.append(tag(name));
    shown->setTags(tags);
    other->setTags(tags);
    saveSetUp();
    Window window(model());
    window.field->setReceipt(shown);
    // Case is ignored and numbers count by value, so "a9" stands before "a10", whatever order the
    // tags were added in.
    EXPECT_EQ(window.field->shownTags(), (QStringList{QStringLiteral("A"), QStringLiteral("a9"),
                                                      QStringLiteral("a10"), QStringLiteral("b")}));

    QToolButton* remove = nullptr;
    // Each tag's button is told apart by its accessible name, which holds the tag's name.
    for (auto* button : window.field->findChildren<QToolButton*>()) {
        if (button->accessibleName() == QStringLiteral("Remove tag a9"))
            remove = button;
    }
    ASSERT_NE(remove, nullptr);
    remove->click();
    EXPECT_EQ(window.field->shownTags(),
              (QStringList{QStringLiteral("A"), QStringLiteral("a10"), QStringLiteral("b")}));
    // The click itself only schedules a save; the next line carries it out so the library can be
    // read.
    EXPECT_TRUE(model().hasScheduledSave());
    ASSERT_TRUE(model().saveNow().ok());
    // The other receipt keeps all four tags, and "a9" stays in the library.
    EXPECT_EQ(names(other->tags()).size(), 4);
    EXPECT_EQ(libraryTags(), QStringLiteral("A|a10|a9|b"));

    // Tags changed elsewhere show at once.
    shown->setTags({tags.first()});
    // The receipt was changed without the field's help, so the field is told to read it again. The
    // first tag of the list is "b".
    window.field->refresh();
    EXPECT_EQ(window.field->shownTags(), QStringList{QStringLiteral("b")});
}

} // namespace
} // namespace qb::ui
