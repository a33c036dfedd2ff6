// Settings keys with their unset values, the readers, per-library keys, the
// change counter, and the two one-time switches.

#include "QBCore/Model/Book.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Settings/AppSettings.h"
#include "QBCore/Settings/LibraryDefaults.h"

#include "Platform/Foundation/DateFormat.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "CoreApplication.h"
#include "ScopedLocale.h"
#include "StoreTest.h"

#include <thread>

namespace qb::core {
namespace {

using foundation::Decimal;
using foundation::Defaults;

// The key constants are views, while the calls below that store a value or build a per-library key
// are given a QString, so this makes an owning copy.
QString q(QStringView text)
{
    return text.toString();
}

// GoogleTest builds a new fixture object for each test, so each one starts with an empty folder
// and its own settings. folder_ has to stay declared before defaults_, because the initializer of
// defaults_ asks it for the file path.
class AppSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir folder_;
    Defaults defaults_{folder_.filePath(QStringLiteral("Settings.json"))};
};

TEST_F(AppSettingsTest, everyKeyHasItsUnsetValue)
{
    // The value in each row is what a key reads as while nothing is stored. An invalid QVariant,
    // as for newReceiptTypeID, means the key has no unset value at all.
    const std::vector<std::pair<const char*, QVariant>> expected{
        {"showsReimbursements", false},
        {"showsReturns", false},
        {"onboardingCompleted", false},
        {"showsBookTargets", false},
        {"merchantAutofill", true},
        {"readsPaymentMethod", true},
        {"copiesFileNameToNotes", false},
        {"readsPaperlessDetails", true},
        {"emailLoadsWebImages", false},
        {"opensFilesInPreview", false},
        {"outgoingFileNaming", QStringLiteral("dateMerchantTotal")},
        {"newReceiptTypeID", QVariant()},
        {"numericListDates", false},
        {"showsSidebarCounts", false},
        {"previewPaneHeight", 380.0},
        {"sidebarCompact", false},
        {"listCompact", false},
        {"showsAttachmentIcon", true},
        {"inspectorCompact", true},
        {"inspectorFieldNames", QStringLiteral("standard")},
        {"InspectorCompactTurnedOn33", false},
    };
    // A key added to AppSettings without a row here makes the counts differ, and ASSERT ends the
    // test before the loop. The loop alone would only check the keys already listed.
    ASSERT_EQ(AppSettings::keys().size(), expected.size());
    for (const auto& [key, value] : expected) {
        const QString name = QString::fromLatin1(key);
        EXPECT_TRUE(Defaults::sameValue(AppSettings::whenUnset(name), value)) << key;
        if (value.typeId() == QMetaType::Bool) {
            EXPECT_EQ(AppSettings::flag(name, defaults_), value.toBool()) << key;
            // This step tells most for the keys that are off when unset: showsReturns holding the
            // text "true" must still read false. AppSettings::flag is strict for
            // copiesFileNameToNotes too, although that key's own reader in the next test accepts
            // text.
            defaults_.setValue(name, QStringLiteral("true")); // text, not a boolean
            EXPECT_EQ(AppSettings::flag(name, defaults_), value.toBool()) << key;
            // Storing the opposite of the unset value shows that a real boolean is taken from the
            // settings: merchantAutofill has to read false here, showsReturns true.
            defaults_.setValue(name, !value.toBool());
            EXPECT_EQ(AppSettings::flag(name, defaults_), !value.toBool()) << key;
        }
    }
    EXPECT_FALSE(AppSettings::whenUnset(u"noSuchKey").isValid());
}

// The readers follow two rules. Autofill, payment method and Paperless stay on unless a boolean
// false is stored, so the number 0 and the text "false" leave them on. The file name reader
// converts what it finds: 1 and "YES" turn it on, "no" does not.
TEST_F(AppSettingsTest, readersFollowTheirRules)
{
    using Reader = bool (*)(const Defaults&);
    struct Case {
        const char* what;
        QStringView key;
        Reader reader;
        QVariant stored;
        bool expected;
    };
    const QStringView autofill = AppSettings::merchantAutofillKey;
    const QStringView copies = AppSettings::copiesFileNameToNotesKey;
    const QStringView images = AppSettings::emailLoadsWebImagesKey;
    const std::vector<Case> cases{
        {"autofill unset", autofill, AppSettings::merchantAutofillIsOn, QVariant(), true},
        {"autofill off", autofill, AppSettings::merchantAutofillIsOn, false, false},
        {"autofill text off", autofill, AppSettings::merchantAutofillIsOn, QStringLiteral("false"), true},
        {"autofill number 0", autofill, AppSettings::merchantAutofillIsOn, 0, true},
        {"payment off", AppSettings::readsPaymentMethodKey, AppSettings::readsPaymentMethodIsOn, false,
         false},
        {"payment unset", AppSettings::readsPaymentMethodKey, AppSettings::readsPaymentMethodIsOn, QVariant(),
         true},
        {"paperless off", AppSettings::readsPaperlessDetailsKey, AppSettings::readsPaperlessDetailsIsOn,
         false, false},
        {"paperless text", AppSettings::readsPaperlessDetailsKey, AppSettings::readsPaperlessDetailsIsOn,
         QStringLiteral("no"), true},
        {"copies unset", copies, AppSettings::copiesFileNameToNotesIsOn, QVariant(), false},
        {"copies on", copies, AppSettings::copiesFileNameToNotesIsOn, true, true},
        {"copies number 1", copies, AppSettings::copiesFileNameToNotesIsOn, 1, true},
        {"copies text YES", copies, AppSettings::copiesFileNameToNotesIsOn, QStringLiteral("YES"), true},
        {"copies text no", copies, AppSettings::copiesFileNameToNotesIsOn, QStringLiteral("no"), false},
        {"images unset", images, AppSettings::emailLoadsWebImagesIsOn, QVariant(), false},
        {"images on", images, AppSettings::emailLoadsWebImagesIsOn, true, true},
    };
    for (const Case& c : cases) {
        // All rows share one settings object, so each row overwrites what the row before left
        // under the same key. "payment unset" follows "payment off" and expects true, which holds
        // only if storing an invalid QVariant makes the key read as unset again.
        defaults_.setValue(q(c.key), c.stored);
        EXPECT_EQ(c.reader(defaults_), c.expected) << c.what;
    }
}

TEST_F(AppSettingsTest, perLibraryKeysKeepSeparateValues)
{
    const QUuid first = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    const QUuid second = QUuid::fromString(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));
    // The suffix is a dot followed by the identifier in upper case without braces: 1 + 36
    // characters gives the 37 checked below. Stored keys contain this text, so a change of case or
    // format would leave existing values under keys that are no longer read.
    const QString suffix = LibraryDefaults::suffixForLibrary(first);
    EXPECT_EQ(suffix, QStringLiteral(".0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    EXPECT_EQ(suffix.size(), 37);
    EXPECT_EQ(LibraryDefaults::key(u"newReceiptTypeID", suffix), QStringLiteral("newReceiptTypeID") + suffix);
    // An empty suffix leaves the key as it is, which is how the library without a suffix keeps its
    // values.
    EXPECT_EQ(LibraryDefaults::key(u"newReceiptTypeID", u""), QStringLiteral("newReceiptTypeID"));

    // Three handles share one base key and one settings object and differ only in their suffix, so
    // a value that leaks between libraries would show up in another handle.
    LibraryDefault main(q(LibraryDefaults::fieldLayoutOrderKey), QString(), defaults_);
    LibraryDefault file(q(LibraryDefaults::fieldLayoutOrderKey), suffix, defaults_);
    LibraryDefault other(q(LibraryDefaults::fieldLayoutOrderKey), LibraryDefaults::suffixForLibrary(second),
                         defaults_);
    EXPECT_EQ(main.value(), QString());
    main.setValue(QStringLiteral("a,b"));
    file.setValue(QStringLiteral("c"));
    EXPECT_EQ(main.value(), QStringLiteral("a,b"));
    EXPECT_EQ(file.value(), QStringLiteral("c"));
    EXPECT_EQ(other.value(), QString());
    // The base key is spelled out here instead of using the constant, so changing the constant's
    // text, and with it the place where values are stored, fails the test.
    EXPECT_EQ(defaults_.text(QStringLiteral("fieldLayout.order") + suffix), QStringLiteral("c"));

    file.setValue(QString()); // the empty text is stored, not removed
    EXPECT_EQ(defaults_.text(file.storedKey()), QStringLiteral(""));
    EXPECT_EQ(file.value(), QString());
    // The value is written past the handle, directly into the settings. The handle must therefore
    // read the settings on each call and not keep the text it last set.
    defaults_.setValue(file.storedKey(), 42); // a number reads as its text
    EXPECT_EQ(file.value(), QStringLiteral("42"));
    defaults_.setValue(file.storedKey(), true); // not readable as text
    EXPECT_EQ(file.value(), QString());
}

TEST_F(AppSettingsTest, libraryFlagsReadTheirDefaultUnlessABooleanIsStored)
{
    const QString suffix = LibraryDefaults::suffixForLibrary(QUuid::createUuid());
    for (QStringView key : LibraryDefaults::sidebarSectionKeys) {
        // The default is true, so the text "false" stored below would show at once if it were
        // converted instead of ignored.
        LibraryFlag flag(q(key), true, suffix, defaults_);
        LibraryFlag mainFlag(q(key), true, QString(), defaults_);
        EXPECT_TRUE(flag.value()) << q(key).toStdString();
        defaults_.setValue(flag.storedKey(), QStringLiteral("false"));
        EXPECT_TRUE(flag.value()) << q(key).toStdString();
        // Setting the flag replaces the stored text with a real boolean, and only then does the
        // default give way.
        flag.setValue(false);
        EXPECT_FALSE(flag.value());
        EXPECT_TRUE(mainFlag.value()); // another library's value
        EXPECT_EQ(defaults_.boolean(q(key) + suffix), false);
    }
    // The same rule from the other side: with a default of false, the number 1 must not turn the
    // flag on.
    LibraryFlag offByDefault(QStringLiteral("someFlag"), false, QString(), defaults_);
    defaults_.setValue(QStringLiteral("someFlag"), 1);
    EXPECT_FALSE(offByDefault.value());
}

TEST_F(AppSettingsTest, newReceiptTypeIsReadPerLibraryAsAnIdentifier)
{
    const QUuid type = QUuid::createUuid();
    const QString suffix = LibraryDefaults::suffixForLibrary(QUuid::createUuid());
    EXPECT_EQ(AppSettings::newReceiptTypeForLibrary(u"", defaults_), std::nullopt);
    // The identifier is stored in the form the suffix uses, upper case without braces, and has to
    // compare equal to the original QUuid when read back.
    LibraryDefault(q(AppSettings::newReceiptTypeIDKey), suffix, defaults_)
        .setValue(type.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(AppSettings::newReceiptTypeForLibrary(suffix, defaults_), type);
    EXPECT_EQ(AppSettings::newReceiptTypeForLibrary(u"", defaults_), std::nullopt);
    // The last entry is a valid identifier, but QUuid::toString() adds braces by default, and the
    // reader accepts only the form without them.
    for (const QString& bad : {QStringLiteral("not a uuid"), QStringLiteral(""), type.toString()}) {
        defaults_.setValue(QStringLiteral("newReceiptTypeID"), bad);
        EXPECT_EQ(AppSettings::newReceiptTypeForLibrary(u"", defaults_), std::nullopt) << bad.toStdString();
    }
}

TEST_F(AppSettingsTest, changeCounterRisesOnEveryChangeOnItsOwnThread)
{
    // processEvents() further down needs an application object to deliver the change made on the
    // other thread.
    testsupport::coreApplication();
    // Held by pointer so that the counter can be destroyed in the middle of the test while
    // defaults_ lives on.
    auto changes = std::make_unique<DefaultsChanges>(defaults_);
    std::vector<int> told;
    QObject::connect(changes.get(), &DefaultsChanges::countChanged,
                     [&](int count) { told.push_back(count); });
    EXPECT_EQ(changes->count(), 0);
    LibraryFlag(QStringLiteral("sidebarTagsExpanded"), true, QString(), defaults_).setValue(false);
    defaults_.setValue(QStringLiteral("showsReturns"), true);
    defaults_.setValue(QStringLiteral("showsReturns"), true); // no change
    EXPECT_EQ(changes->count(), 2);

    // join() makes sure the write has finished before the count is checked, so the 2 shows a
    // change still waiting in this thread's queue and not a write that has yet to happen.
    std::thread([&] { defaults_.setValue(QStringLiteral("listCompact"), true); }).join();
    EXPECT_EQ(changes->count(), 2); // delivered through this thread's events
    QCoreApplication::processEvents();
    EXPECT_EQ(changes->count(), 3);
    EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));

    changes.reset(); // stops counting
    defaults_.setValue(QStringLiteral("listCompact"), false);
    EXPECT_EQ(told.size(), 3u);
}

TEST_F(AppSettingsTest, compactInspectorIsTurnedOnOnce)
{
    // The key already reads as true when unset, so a stored false is needed to show that the first
    // call overwrites a value.
    defaults_.setValue(QStringLiteral("inspectorCompact"), false);
    EXPECT_TRUE(InspectorLayout::turnOnCompactOnce(defaults_));
    EXPECT_EQ(defaults_.boolean(QStringLiteral("InspectorCompactTurnedOn33")), true);
    EXPECT_EQ(defaults_.boolean(QStringLiteral("inspectorCompact")), true);

    defaults_.setValue(QStringLiteral("inspectorCompact"), false); // the person's later choice
    // The first call stored InspectorCompactTurnedOn33 as true. That mark, not the current layout,
    // decides that this call changes nothing and returns false.
    EXPECT_FALSE(InspectorLayout::turnOnCompactOnce(defaults_));
    EXPECT_EQ(defaults_.boolean(QStringLiteral("inspectorCompact")), false);
}

TEST_F(AppSettingsTest, listDateStyleFollowsTheLocale)
{
    // Noon in UTC, formatted with the UTC zone, keeps the expected day independent of the
    // machine's time zone.
    const QDateTime day(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC);
    const QTimeZone utc("UTC");
    // A skeleton names only the fields and their width; the locale supplies order and separators.
    // That is why yMMdd gives 03/05/2024 in en_US and 05.03.2024 in de_DE.
    EXPECT_EQ(listDateStyle(true).skeleton, QStringLiteral("yMMdd"));
    EXPECT_EQ(listDateStyle(false).skeleton, QStringLiteral("yMMMd"));
    testsupport::ScopedLocale english(QStringLiteral("en_US"));
    EXPECT_EQ(foundation::formatDate(day, listDateStyle(true).skeleton, foundation::Locale::current(), utc),
              QStringLiteral("03/05/2024"));
    EXPECT_EQ(foundation::formatDate(day, listDateStyle(false).skeleton, foundation::Locale::current(), utc),
              QStringLiteral("Mar 5, 2024"));
    EXPECT_EQ(foundation::formatDate(day, listDateStyle(true).skeleton,
                                     foundation::Locale(QStringLiteral("de_DE")), utc),
              QStringLiteral("05.03.2024"));
    // This call takes neither a locale nor a time zone, so the test asks only for some text and
    // not for an exact date.
    EXPECT_FALSE(listDateStyle(true).format(day).isEmpty());
}

class BookTargetsSeed : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        // The next line dereferences container_, so the base class has to set up first.
        StoreTest::SetUp();
        context_ = std::make_unique<objectstore::ModelContext>(*container_);
    }

    // A null target adds a book without any target amount, which is a different case from a target
    // of "0".
    void addBook(const char* target)
    {
        auto book = Book::make(QString::fromLatin1(target ? target : "none"), std::nullopt);
        if (target)
            book->setTargetAmount(Decimal::fromString(std::string_view(target)));
        context_->insert(book);
    }

    QTemporaryDir folder_;
    Defaults defaults_{folder_.filePath(QStringLiteral("Settings.json"))};
    std::unique_ptr<objectstore::ModelContext> context_;
};

TEST_F(BookTargetsSeed, storesWhetherAnyBookHasATargetOnce)
{
    struct Case {
        const char* what;
        std::vector<const char*> targets;
        bool expected;
    };
    // Only a target above zero counts, and one such book is enough: in the last row the missing
    // target and the 0 are passed over, and 0.01 makes the result true.
    const std::vector<Case> cases{
        {"no books", {}, false},
        {"no target", {nullptr}, false},
        {"zero and negative targets", {"0", "-5"}, false},
        {"one cent", {nullptr, "0", "0.01"}, true},
    };
    for (const Case& c : cases) {
        // The settings must be new for each case, because seeding leaves a stored value alone: the
        // false from "no books" would otherwise still be there for "one cent".
        QTemporaryDir folder;
        Defaults defaults(folder.filePath(QStringLiteral("Settings.json")));
        // Each case also gets its own context, so it seeds from the books it inserted itself. The
        // test does not call save before seeding.
        objectstore::ModelContext context(*container_);
        for (const char* target : c.targets) {
            auto book = Book::make(QStringLiteral("Book"), std::nullopt);
            if (target)
                book->setTargetAmount(Decimal::fromString(std::string_view(target)));
            context.insert(book);
        }
        BookTargets::seedDefault(context, defaults);
        EXPECT_EQ(defaults.boolean(QStringLiteral("showsBookTargets")), c.expected) << c.what;
    }
}

TEST_F(BookTargetsSeed, aStoredValueIsNeverRevisited)
{
    defaults_.setValue(QStringLiteral("showsBookTargets"), false);
    // With this book in the context a fresh seeding would store true, so the false that remains
    // shows the stored value was respected.
    addBook("100");
    BookTargets::seedDefault(*context_, defaults_);
    EXPECT_EQ(defaults_.boolean(QStringLiteral("showsBookTargets")), false);

    // Seeding looks at whether a value is present, not at its type, unlike the flag readers, which
    // ignore text.
    defaults_.setValue(QStringLiteral("showsBookTargets"), QStringLiteral("junk")); // any value counts
    BookTargets::seedDefault(*context_, defaults_);
    EXPECT_EQ(defaults_.text(QStringLiteral("showsBookTargets")), QStringLiteral("junk"));
}

} // namespace
} // namespace qb::core
