// The filing vocabulary the inspector offers, kept between receipts: read
// once while nothing it holds changes, read afresh after a save of its kinds
// in any context or thread, after a change the window did not save, and
// whenever the main context holds unsaved changes.

#include "QBUI/Inspector/Fields/CategoryField.h"
#include "QBUI/Inspector/Fields/KeyboardPopUp.h"
#include "QBUI/Inspector/Fields/TagsField.h"
#include "QBUI/Inspector/ReceiptEditor.h"
#include "QBUI/ReceiptEditing/FilingVocabulary.h"

#include "QBCore/Model/CustomField.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/PaymentCard.h"
#include "QBCore/Model/ReceiptAttachment.h"

#include "InspectorFieldFixture.h"

#include <QThread>

#include <functional>

namespace qb::ui {
namespace {

using namespace Qt::StringLiterals;

class FilingVocabularyTest : public testsupport::InspectorFieldFixture {
protected:
    FilingVocabulary& vocabulary() { return FilingVocabulary::of(model()); }

    // Every list read, as the inspector reads them for one receipt.
    void readAll()
    {
        (void)vocabulary().categories();
        (void)vocabulary().books();
        (void)vocabulary().documentTypes();
        (void)vocabulary().cards();
        (void)vocabulary().customFields();
        (void)vocabulary().tags();
    }

    template <typename Model>
    static QStringList names(const QList<std::shared_ptr<Model>>& list)
    {
        QStringList texts;
        for (const auto& object : list)
            texts << object->name();
        return texts;
    }

    // Runs `work` with a context of its own on another thread, and waits.
    void inAnotherThread(const std::function<void(objectstore::ModelContext&)>& work)
    {
        std::unique_ptr<QThread> thread(QThread::create([&] {
            objectstore::ModelContext other(*container_);
            work(other);
        }));
        thread->start();
        ASSERT_TRUE(thread->wait(30'000));
    }
};

TEST_F(FilingVocabularyTest, eachListIsReadOnceWhileNothingItHoldsChanges)
{
    category(u"Food"_s, 1);
    tag(u"trip"_s);
    saveSetUp();
    auto& kept = vocabulary();
    readAll();
    const int fetches = kept.fetches();
    EXPECT_EQ(fetches, 6);
    readAll();
    EXPECT_EQ(kept.fetches(), fetches);
    EXPECT_EQ(names(kept.categories()), QStringList{u"Food"_s});
    EXPECT_EQ(names(kept.tags()), QStringList{u"trip"_s});
    EXPECT_TRUE(kept.cards().isEmpty()) << "an empty list is kept too";
    EXPECT_EQ(kept.fetches(), fetches);
    EXPECT_EQ(&FilingVocabulary::of(model()), &kept) << "one per window model";
}

// The inspector moving from receipt to receipt while the reading saves them
// (receipts alone, or with their attachments) reads no list again.
TEST_F(FilingVocabularyTest, receiptsShownInTurnAndSavesOfReceiptsReadNothingAgain)
{
    category(u"Food"_s, 1);
    auto first = made(u"10"_s);
    auto second = made(u"20"_s);
    saveSetUp();
    auto inspector = inspecting(first);
    // The library's settings the editor made when it came on screen.
    ASSERT_TRUE(context().save().ok());
    settle();
    auto& kept = vocabulary();
    model().setSelection({second->id()});
    settle();
    const int fetches = kept.fetches();
    EXPECT_GT(fetches, 0);
    model().setSelection({second->id()});
    settle();
    model().setSelection({first->id()});
    settle();
    EXPECT_EQ(kept.fetches(), fetches);

    first->setMerchantName(u"Corner Shop"_s);
    ASSERT_TRUE(context().save().ok());
    settle();
    auto attachment = core::ReceiptAttachment::make(u"image/png"_s, u"scan.png"_s);
    second->setAttachments({attachment});
    ASSERT_TRUE(context().save().ok());
    settle();
    inAnotherThread([&](objectstore::ModelContext& other) {
        auto receipt = other.model<core::Receipt>(second->persistentModelID());
        ASSERT_TRUE(receipt);
        receipt->setNotes(u"read elsewhere"_s);
        ASSERT_TRUE(other.save().ok());
    });
    settle();
    model().setSelection({second->id()});
    settle();
    EXPECT_EQ(second->notes(), u"read elsewhere"_s);
    EXPECT_EQ(kept.fetches(), fetches);
}

// What changed in a sheet and is not saved yet shows at once, and goes with
// the change.
TEST_F(FilingVocabularyTest, unsavedChangesOfTheMainContextShowAtOnce)
{
    category(u"Food"_s, 1);
    auto receipt = made(u"10"_s);
    saveSetUp();
    CategoryField field(model());
    field.setReceipt(receipt);
    const auto titles = [&] {
        QStringList texts;
        for (const auto& item : field.popUp()->items())
            texts << (item.value ? item.title : u"-"_s);
        return texts.join(u'|');
    };
    EXPECT_EQ(titles(), u"None|Food|-|New Category…"_s);

    auto made = category(u"Books"_s, 0);
    field.refresh();
    EXPECT_EQ(titles(), u"None|Books|Food|-|New Category…"_s) << "made, not saved";
    context().rollback();
    field.refresh();
    EXPECT_EQ(titles(), u"None|Food|-|New Category…"_s) << "undone";

    auto food = vocabulary().categories().first();
    food->setName(u"Groceries"_s);
    field.refresh();
    EXPECT_EQ(titles(), u"None|Groceries|-|New Category…"_s);
    context().deleteObject(food);
    field.refresh();
    EXPECT_EQ(titles(), u"None|-|New Category…"_s) << "deleted, not saved";
    ASSERT_TRUE(context().save().ok());
    field.refresh();
    EXPECT_EQ(titles(), u"None|-|New Category…"_s) << "the deletion saved";
}

// Each kind saved elsewhere (another context on this thread or another, the
// main context itself) is read again at its next use, before any notice of
// the save has been delivered.
TEST_F(FilingVocabularyTest, aSaveOfAnyKindItHoldsReadsTheListsAgain)
{
    category(u"Food"_s, 1);
    saveSetUp();
    auto& kept = vocabulary();
    readAll();
    int fetches = kept.fetches();

    struct Case {
        const char* what;
        std::function<void(objectstore::ModelContext&)> make;
        std::function<QStringList()> read;
        QString shown;
    };
    const std::vector<Case> cases{
        {"category",
         [](objectstore::ModelContext& other) {
             auto travel = core::ReceiptCategory::make(u"Travel"_s, u"car"_s, u"#0088FF"_s);
             travel->setSortOrder(2);
             other.insert(travel);
         },
         [&] { return names(kept.categories()); }, u"Food,Travel"_s},
        {"book",
         [](objectstore::ModelContext& other) { other.insert(core::Book::make(u"2026"_s, std::nullopt)); },
         [&] { return names(kept.books()); }, u"2026"_s},
        {"document type",
         [](objectstore::ModelContext& other) { other.insert(core::DocumentType::make(u"Invoice"_s, {})); },
         [&] { return names(kept.documentTypes()); }, u"Invoice"_s},
        {"card",
         [](objectstore::ModelContext& other) { other.insert(core::PaymentCard::make(u"Visa"_s, {})); },
         [&] { return names(kept.cards()); }, u"Visa"_s},
        {"custom field",
         [](objectstore::ModelContext& other) {
             other.insert(core::CustomField::make(u"Project"_s, core::CustomFieldKind::text));
         },
         [&] { return names(kept.customFields()); }, u"Project"_s},
        {"tag", [](objectstore::ModelContext& other) { other.insert(core::ReceiptTag::make(u"trip"_s)); },
         [&] { return names(kept.tags()); }, u"trip"_s},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        inAnotherThread([&](objectstore::ModelContext& other) {
            each.make(other);
            ASSERT_TRUE(other.save().ok());
        });
        EXPECT_EQ(each.read().join(u','), each.shown);
        EXPECT_GT(kept.fetches(), fetches);
        settle();
        readAll();
        fetches = kept.fetches();
    }

    // Renamed in another context of this thread, and the main context's own
    // save of a new tag.
    {
        objectstore::ModelContext other(*container_);
        auto tagThere = other.model<core::ReceiptTag>(kept.tags().first()->persistentModelID());
        ASSERT_TRUE(tagThere);
        tagThere->setName(u"holiday"_s);
        ASSERT_TRUE(other.save().ok());
    }
    EXPECT_EQ(names(kept.tags()), QStringList{u"holiday"_s});
    tag(u"client"_s);
    ASSERT_TRUE(context().save().ok());
    EXPECT_EQ(names(kept.tags()), (QStringList{u"client"_s, u"holiday"_s}));
    settle();
    readAll();
    fetches = kept.fetches();
    readAll();
    EXPECT_EQ(kept.fetches(), fetches) << "the late notices of those saves read nothing again";
}

// A change the window did not save (another device's, told as a remote
// change) reads every list again.
TEST_F(FilingVocabularyTest, aChangeNoSaveOfTheProcessExplainsReadsTheListsAgain)
{
    category(u"Food"_s, 1);
    saveSetUp();
    auto& kept = vocabulary();
    readAll();
    const int fetches = kept.fetches();
    model().noteRemoteChange();
    readAll();
    EXPECT_EQ(kept.fetches(), fetches + 6);
    settle();
    readAll();
    EXPECT_EQ(kept.fetches(), fetches + 6);
}

// The tag suggestions are the library's tags the receipt does not have: a
// tag added to a receipt and saved leaves them, and a new one joins them.
TEST_F(FilingVocabularyTest, tagSuggestionsFollowTheReceiptsTagsAndNewTags)
{
    auto trip = tag(u"trip"_s);
    tag(u"client"_s);
    auto receipt = made(u"10"_s);
    auto other = made(u"20"_s);
    saveSetUp();
    TagsField field(model());
    field.setReceipt(receipt);
    EXPECT_EQ(field.tagSuggestions(), (QStringList{u"client"_s, u"trip"_s}));
    receipt->setTags({trip});
    ASSERT_TRUE(context().save().ok());
    field.refresh();
    EXPECT_EQ(field.tagSuggestions(), QStringList{u"client"_s});
    field.setReceipt(other);
    EXPECT_EQ(field.tagSuggestions(), (QStringList{u"client"_s, u"trip"_s}));
    other->setTags({tag(u"office"_s)});
    field.setReceipt(receipt);
    EXPECT_EQ(field.tagSuggestions(), (QStringList{u"client"_s, u"office"_s})) << "made, not saved";
}

} // namespace
} // namespace qb::ui
