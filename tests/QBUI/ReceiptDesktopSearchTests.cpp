/*
 * Checks desktop search of receipts end to end: gdbus and dbus-send call a service on a private
 * session bus, and the tests compare the printed replies with the fixture's receipts. A call
 * reaches DesktopSearchService and then the ReceiptDesktopSearch it is built on, which covers the
 * libraries that running indexers have joined to it. To open a result, the search asks a callback
 * for the LibraryModel of that library's key. SetUp saves the receipts, then builds the model, the
 * search, the indexer and the service in that order, and TearDown releases them in reverse.
 */
#include "QBUI/Services/ReceiptDesktopSearch.h"
#include "QBUI/Services/ReceiptSpotlight.h"
#include "QBUI/Services/ReceiptSpotlightIndexer.h"
#include "QBUI/Services/SpotlightSetting.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/SearchIndex/DesktopSearch.h"
#include "Platform/SearchIndex/UnavailableSearchIndex.h"

#include "LibraryFixture.h"
#include "QtPrinting.h"
#include "SessionBus.h"

#include <QRegularExpression>
#include <QTest>

namespace qb::ui {
namespace {

using searchindex::DesktopSearchService;
using testsupport::SessionBus;

// A library with a few receipts, searched through a private session bus as
// GNOME Shell and KRunner search it.
class ReceiptDesktopSearchTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        // The base class supplies container_ and defaults_, which the rest of SetUp uses, so it
        // has to run first.
        LibraryFixture::SetUp();
        ASSERT_TRUE(bus_.isRunning()) << "dbus-run-session did not start a bus";
        // Three live receipts contain "coffee": two in the merchant name, the hardware store only
        // in its notes. Their dates, 14 March, 2 March and 1 February, fix the newest-first order.
        // The deleted one is dated 20 March, so it would head the list if it were found.
        corner_ = receipt(QStringLiteral("Corner Coffee"), QDate(2025, 3, 14), u"4.5");
        // The spaces around the name are intended: the result metas test expects "Coffee Beans
        // Ltd" without them.
        beans_ = receipt(QStringLiteral("  Coffee Beans Ltd "), QDate(2025, 3, 2), u"12");
        auto category = core::ReceiptCategory::make(QStringLiteral("Office"), QStringLiteral("tag"),
                                                    QStringLiteral("#8E8E93"));
        context().insert(category);
        beans_->setCategory(category);
        hardware_ = receipt(QStringLiteral("Hardware Store"), QDate(2025, 2, 1), u"80");
        hardware_->setNotes(QStringLiteral("Filters for the office coffee machine"));
        deleted_ = receipt(QStringLiteral("Coffee Cart"), QDate(2025, 3, 20), u"3");
        // The receipt is marked as deleted but its row stays in the store, which is why
        // receiptCount() gives 4 and not 3.
        deleted_->setDeletedAt(foundation::Date::now());
        ASSERT_TRUE(context().save().ok());
        model_ = makeModel();

        // The callback notes each key in asked_ before it answers, so a test can tell whether the
        // search tried to open anything. Keys other than "main" get no model.
        search_ = std::make_unique<ReceiptDesktopSearch>(
            [this](const QString& key) -> LibraryModel* {
                asked_.append(key);
                return key == QLatin1String("main") ? model_.get() : nullptr;
            },
            *defaults_);
        // The library joins as the application's feeder starts, against the
        // index this system has.
        indexer_ = std::make_unique<ReceiptSpotlightIndexer>(
            container_, QStringLiteral("main"), [] { return std::optional<QString>(); }, unavailable_,
            *defaults_);
        // The search is set before start(), because the library joins it on starting;
        // libraryKeys() lists "main" from then on.
        indexer_->setDesktopSearch(search_.get());
        indexer_->start();
        service_ = std::make_unique<DesktopSearchService>(*search_);
        ASSERT_TRUE(service_->registerOn(bus_.connect(QStringLiteral("service"))))
            << service_->errorString().toStdString();
    }

    void TearDown() override
    {
        // Users go before what they use: the indexer was given a raw pointer to the search, and
        // the search's callback reads model_. TearDown also runs when an assertion in SetUp
        // failed; reset() on a pointer that was not yet filled does nothing.
        service_.reset();
        indexer_.reset();
        search_.reset();
        model_.reset();
    }

    objectstore::ModelContext& context() { return container_->mainContext(); }

    // Inserts the receipt without saving it; SetUp saves all four at once.
    std::shared_ptr<core::Receipt> receipt(const QString& merchant, QDate date, QStringView total)
    {
        auto made =
            core::Receipt::make(foundation::Decimal::fromString(total).value(), QStringLiteral("EUR"));
        made->setMerchantName(merchant);
        // Noon local time leaves twelve hours on either side, so a smaller time zone shift does
        // not move the purchase to another day.
        made->setPurchaseDate(foundation::Date::fromDateTime(QDateTime(date, QTime(12, 0))));
        context().insert(made);
        return made;
    }

    static QString item(const std::shared_ptr<core::Receipt>& receipt)
    {
        return ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), receipt->id());
    }

    // Calls a method of the GNOME interface through gdbus, which reads arguments in GVariant's
    // text form. A plain string such as an item identifier can go in bare, while a list has to
    // come from stringList() or be written out as one.
    SessionBus::Output gnome(const QString& method, const QStringList& arguments)
    {
        QStringList all{
            QStringLiteral("call"),          QStringLiteral("--session"),
            QStringLiteral("--dest"),        DesktopSearchService::busName(),
            QStringLiteral("--object-path"), DesktopSearchService::gnomeObjectPath(),
            QStringLiteral("--method"),      DesktopSearchService::gnomeInterface() + u'.' + method};
        all.append(arguments);
        return bus_.run(QStringLiteral("gdbus"), all);
    }

    // `texts` as a list in GVariant's text form.
    static QString stringList(const QStringList& texts)
    {
        QStringList quoted;
        for (QString text : texts) {
            // Backslashes are doubled before quotes are escaped; the other way round, the
            // backslash put before a quote would be doubled too and the quote would end the string
            // early. For example, it's becomes 'it\'s'. The loop variable is a copy because
            // replace() changes it in place.
            text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
            quoted.append(u'\'' + text + u'\'');
        }
        return u'[' + quoted.join(QStringLiteral(", ")) + u']';
    }

    // The identifiers of a result set, in order.
    QStringList initialResults(const QStringList& terms)
    {
        const auto found = gnome(QStringLiteral("GetInitialResultSet"), {stringList(terms)});
        // A failed call prints no identifiers and would pass for an empty result set, so the exit
        // code is checked here for the tests that expect nothing.
        EXPECT_EQ(found.exitCode, 0) << found.err.toStdString();
        QStringList ids;
        // Accepts only identifiers of the "main" library with an uppercase id of 36 characters.
        // Results of another library are left out of the returned list, so tests that need those
        // look at krunner() output instead.
        static const QRegularExpression id(QStringLiteral("'(main/[0-9A-F-]{36})'"));
        for (const auto& match : id.globalMatch(found.out))
            ids.append(match.captured(1));
        return ids;
    }

    // Returns the raw reply and leaves the exit code to the caller. With --print-reply dbus-send
    // waits for the answer, here for up to 20000 milliseconds, and the "string:" prefix gives the
    // argument its type.
    SessionBus::Output krunner(const QString& query)
    {
        return bus_.run(QStringLiteral("dbus-send"),
                        {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                         QStringLiteral("--reply-timeout=20000"),
                         QStringLiteral("--dest=") + DesktopSearchService::busName(),
                         DesktopSearchService::runnerObjectPath(), QStringLiteral("org.kde.krunner1.Match"),
                         QStringLiteral("string:") + query});
    }

    // Counts every receipt row in the store, those marked as deleted included.
    qint64 receiptCount()
    {
        return context().fetchCount(objectstore::FetchDescriptor::of<core::Receipt>()).value();
    }

    SessionBus bus_;
    searchindex::UnavailableSearchIndex unavailable_;
    std::shared_ptr<core::Receipt> corner_, beans_, hardware_, deleted_;
    std::unique_ptr<LibraryModel> model_;
    std::unique_ptr<ReceiptDesktopSearch> search_;
    std::unique_ptr<ReceiptSpotlightIndexer> indexer_;
    std::unique_ptr<DesktopSearchService> service_;
    // Library keys the search asked a model for, in order; empty means that no call got as far as
    // opening a window.
    QStringList asked_;
};

TEST_F(ReceiptDesktopSearchTest, gnomeShellFindsLiveReceiptsNewestFirstByTheLibrarysOwnSearch)
{
    EXPECT_EQ(initialResults({QStringLiteral("coffee")}),
              (QStringList{item(corner_), item(beans_), item(hardware_)}))
        << "merchant names and notes are searched; Recently Deleted is not";
    // Terms are combined with "and" and ignore case: "coffee" alone finds three receipts, but only
    // the notes of the hardware store also contain "machine".
    EXPECT_EQ(initialResults({QStringLiteral("COFFEE"), QStringLiteral("machine")}),
              QStringList{item(hardware_)});
    // An amount typed as the list's search field takes it.
    EXPECT_EQ(initialResults({QStringLiteral("12.00")}), QStringList{item(beans_)});
    EXPECT_EQ(initialResults({QStringLiteral("tea")}), QStringList());
}

TEST_F(ReceiptDesktopSearchTest, resultMetasNameTheMerchantAndDescribeDateAndTotal)
{
    // The malformed identifier and the deleted receipt are passed over without failing the call.
    // The others come back in the order asked for, so the beans stand before the newer corner
    // receipt.
    const auto metas =
        gnome(QStringLiteral("GetResultMetas"),
              {stringList({item(beans_), QStringLiteral("main/not-an-id"), item(deleted_), item(corner_)})});
    ASSERT_EQ(metas.exitCode, 0) << metas.err.toStdString();
    // The whole reply is compared, so the order of the dictionary keys counts as well. Passing all
    // four values to one arg() call fills the places in a single pass, and a percent sign inside a
    // value is not taken for another place.
    const QString expected =
        QStringLiteral(
            "([{'description': <'%1'>, 'gicon': <'text-x-generic'>, 'id': <'%2'>, 'name': <'Coffee Beans "
            "Ltd'>}, {'description': <'%3'>, 'gicon': <'text-x-generic'>, 'id': <'%4'>, 'name': <'Corner "
            "Coffee'>}],)")
            .arg(ReceiptSpotlight::description(*beans_, std::nullopt), item(beans_),
                 ReceiptSpotlight::description(*corner_, std::nullopt), item(corner_));
    EXPECT_EQ(metas.out.trimmed(), expected);
    // With no library name given, the description ends with the category; a named library puts its
    // name there, as the "Taxes" library does below.
    EXPECT_TRUE(
        ReceiptSpotlight::description(*beans_, std::nullopt).endsWith(QStringLiteral(" \u00B7 Office")));
}

TEST_F(ReceiptDesktopSearchTest, activatingAResultSelectsTheReceiptInItsWindow)
{
    // Narrowing the list to "hardware" first hides the beans receipt, so activating it has to do
    // more than select a visible row. The rows are waited for because they follow the search text
    // with a delay.
    model_->setSearchText(QStringLiteral("hardware"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model_->rows().size() == 1; }, 5000));
    const auto activated = gnome(QStringLiteral("ActivateResult"),
                                 {item(beans_), QStringLiteral("['coffee']"), QStringLiteral("0")});
    ASSERT_EQ(activated.exitCode, 0) << activated.err.toStdString();
    // One activation asks for the model exactly once, by the key in front of the slash of the
    // identifier.
    EXPECT_EQ(asked_, QStringList{QStringLiteral("main")});
    EXPECT_EQ(model_->selection(), QSet<QUuid>{beans_->id()});
    EXPECT_TRUE(model_->searchText().isEmpty()) << "the search is widened to show the receipt";

    // KRunner's Run opens a result as well.
    const auto run =
        bus_.run(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                  QStringLiteral("--dest=") + DesktopSearchService::busName(),
                  DesktopSearchService::runnerObjectPath(), QStringLiteral("org.kde.krunner1.Run"),
                  QStringLiteral("string:") + item(hardware_), QStringLiteral("string:")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The new selection replaces the former one: the beans receipt is no longer in the set.
    EXPECT_EQ(model_->selection(), QSet<QUuid>{hardware_->id()});

    // Launching the search shows it in the main window.
    const auto launched =
        gnome(QStringLiteral("LaunchSearch"), {QStringLiteral("['corner', 'coffee']"), QStringLiteral("0")});
    ASSERT_EQ(launched.exitCode, 0) << launched.err.toStdString();
    // The terms arrive as a list and are put into the search field joined by a single space.
    EXPECT_EQ(model_->searchText(), QStringLiteral("corner coffee"));
}

TEST_F(ReceiptDesktopSearchTest, krunnerMatchesCarryRelevanceAndTheDescription)
{
    const auto matched = krunner(QStringLiteral("coffee"));
    ASSERT_EQ(matched.exitCode, 0) << matched.err.toStdString();
    // dbus-send spreads its reply over indented lines. Collapsing each run of white space to one
    // space lets the expected text be written as one line; that text gets the same treatment,
    // since the description is filled into it.
    const QString out = matched.out.simplified();
    // Found by the merchant's name ranks above found in the notes.
    const QString merchantMatch =
        QStringLiteral("struct { string \"%1\" string \"Corner Coffee\" string "
                       "\"text-x-generic\" int32 30 double 0.9 array [ dict entry( "
                       "string \"subtext\" variant string \"%2\" ) ] }")
            .arg(item(corner_), ReceiptSpotlight::description(*corner_, std::nullopt))
            .simplified();
    EXPECT_TRUE(out.contains(merchantMatch)) << out.toStdString();
    // The same type number 30 as for the merchant match, but relevance 0.6 instead of 0.9. The
    // text stops there, so the subtext of this match is not compared.
    const QString notesMatch =
        QStringLiteral("string \"%1\" string \"Hardware Store\" string \"text-x-generic\" "
                       "int32 30 double 0.6")
            .arg(item(hardware_));
    EXPECT_TRUE(out.contains(notesMatch)) << out.toStdString();
    EXPECT_FALSE(out.contains(item(deleted_)));
}

TEST_F(ReceiptDesktopSearchTest, switchedOffNothingIsFoundDescribedOrOpened)
{
    // The setting is changed while the service is already registered, and again at the end, so it
    // has to be looked up for each call and not just once at the start.
    defaults_->setValue(SpotlightSetting::key.toString(), false);
    EXPECT_EQ(initialResults({QStringLiteral("coffee")}), QStringList());
    const auto metas = gnome(QStringLiteral("GetResultMetas"), {stringList({item(corner_)})});
    // An empty array has no elements to show its type, so gdbus prints the type in front of it.
    EXPECT_EQ(metas.out.trimmed(), QStringLiteral("(@aa{sv} [],)"));
    const auto matched = krunner(QStringLiteral("coffee"));
    EXPECT_FALSE(matched.out.contains(item(corner_))) << matched.out.toStdString();
    // The replies of these two calls are not looked at; what counts is that no model is asked for
    // and the selection stays empty.
    gnome(QStringLiteral("ActivateResult"),
          {item(corner_), QStringLiteral("['coffee']"), QStringLiteral("0")});
    gnome(QStringLiteral("LaunchSearch"), {QStringLiteral("['coffee']"), QStringLiteral("0")});
    EXPECT_TRUE(asked_.isEmpty());
    EXPECT_TRUE(model_->selection().isEmpty());

    defaults_->setValue(SpotlightSetting::key.toString(), true);
    EXPECT_EQ(initialResults({QStringLiteral("corner")}), QStringList{item(corner_)});
}

TEST_F(ReceiptDesktopSearchTest, hostileTermsAreWordsLikeAnyOtherAndHugeOnesFindNothing)
{
    // None of the receipts contains these texts literally, so an empty result is right. Taken as
    // patterns, "%" or "*" would match everything and "%coffee%" would find three receipts.
    const QStringList wildcards = {QStringLiteral("%"),
                                   QStringLiteral("_"),
                                   QStringLiteral("*"),
                                   QStringLiteral("%coffee%"),
                                   QStringLiteral("\\"),
                                   QStringLiteral("'"),
                                   QStringLiteral("coffee');DELETE/**/FROM/**/ZRECEIPT;--")};
    for (const QString& term : wildcards)
        EXPECT_EQ(initialResults({term}), QStringList()) << term.toStdString();
    // Linux limits one program argument to 131072 bytes with 4 KiB pages, so a term of 100000
    // letters still reaches gdbus. The call has to succeed and find nothing.
    EXPECT_EQ(initialResults({QString(100000, u'c')}), QStringList());
    QStringList many;
    for (int i = 0; i < 500; ++i)
        many.append(QStringLiteral("coffee"));
    // One "coffee" finds three receipts, so 500 of them finding none shows that the size of the
    // query stops the search, not a lack of matches.
    EXPECT_EQ(initialResults(many), QStringList());
    const auto matched = krunner(QString(5000, u'x'));
    ASSERT_EQ(matched.exitCode, 0) << matched.err.toStdString();
    EXPECT_FALSE(matched.out.contains(QStringLiteral("main/")));

    // All four rows are still there after the term with DELETE in it, and an ordinary search still
    // gets its answer after the huge ones.
    EXPECT_EQ(receiptCount(), 4);
    EXPECT_EQ(initialResults({QStringLiteral("coffee")}).size(), 3);
}

TEST_F(ReceiptDesktopSearchTest, aLibraryIsSearchedWhileItsFeederRuns)
{
    // A library file joins with its name, which ends its descriptions.
    const QString fileKey = foundation::uuid::toString(foundation::uuid::make());
    auto opened = core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Other")), std::nullopt);
    ASSERT_TRUE(opened.ok());
    // Held as a shared pointer because two indexers below are given this container.
    std::shared_ptr<objectstore::ModelContainer> other(std::move(*opened));
    auto taxi = core::Receipt::make(foundation::Decimal::fromString(u"31").value(), QStringLiteral("EUR"));
    taxi->setMerchantName(QStringLiteral("Coffee Taxi"));
    other->mainContext().insert(taxi);
    ASSERT_TRUE(other->mainContext().save().ok());
    ReceiptSpotlightIndexer fileIndexer(
        other, fileKey, [] { return std::optional<QString>(QStringLiteral("Taxes")); }, unavailable_,
        *defaults_);
    fileIndexer.setDesktopSearch(search_.get());
    fileIndexer.start();
    // Keys are listed in the order of joining: "main" comes first although a key of hexadecimal
    // digits would sort before it.
    EXPECT_EQ(search_->libraryKeys(), (QStringList{QStringLiteral("main"), fileKey}));

    const QString taxiItem = ReceiptSpotlight::itemIdentifier(fileKey, taxi->id());
    const auto matched = krunner(QStringLiteral("taxi"));
    EXPECT_TRUE(matched.out.contains(taxiItem)) << matched.out.toStdString();
    // The closing quote right after the name shows that the description ends there. The taxi
    // receipt has no category, so the library's name is the last part.
    EXPECT_TRUE(matched.out.contains(QStringLiteral(" \u00B7 Taxes\""))) << matched.out.toStdString();

    fileIndexer.stop();
    EXPECT_EQ(search_->libraryKeys(), QStringList{QStringLiteral("main")});
    EXPECT_FALSE(krunner(QStringLiteral("taxi")).out.contains(taxiItem));

    // A feeder of the same key that stops late leaves its successor alone.
    indexer_->stop();
    EXPECT_TRUE(search_->libraryKeys().isEmpty());
    EXPECT_EQ(initialResults({QStringLiteral("coffee")}), QStringList());
    // Takes the key "main" again after indexer_ has given it up. The indexers of this test are
    // locals, so they are gone before TearDown releases the search they point to.
    ReceiptSpotlightIndexer successor(container_, QStringLiteral("main"), {}, unavailable_, *defaults_);
    successor.setDesktopSearch(search_.get());
    successor.start();
    // This one never starts, yet it carries the successor's key and a different container. Its
    // stop() must therefore not remove a library by key alone, or "main" would vanish from the
    // search.
    ReceiptSpotlightIndexer stale(other, QStringLiteral("main"), {}, unavailable_, *defaults_);
    stale.setDesktopSearch(search_.get());
    stale.stop();
    EXPECT_EQ(search_->libraryKeys(), QStringList{QStringLiteral("main")});
    EXPECT_EQ(initialResults({QStringLiteral("corner")}), QStringList{item(corner_)});
}

} // namespace
} // namespace qb::ui
