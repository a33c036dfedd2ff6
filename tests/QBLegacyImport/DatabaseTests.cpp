/*
 * Pins down how single SQLite cells convert to integers, texts, decimals, dates and flags, and how
 * a store file is read as tables, name lists and join pairs. The value tests need no file. The
 * file tests write store.sqlite in a temporary folder with a separate SQLite shell and then read
 * it through Database, so the SQL has to run before the file is opened. Results carry either a
 * value or an error, and ok() is asserted where a failed read would otherwise be dereferenced.
 */
#include "QBLegacyImport/Store/Database.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "SqliteShell.h"

namespace qb::legacyimport {
namespace {

using testsupport::dec;

// Text counts as an integer only when it is digits with an optional sign, so a leading space or a
// ".0" gives nothing. Reals lose their fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
TEST(SQLValueTest, IntegersFromEveryKind)
{
    // Both overflow cases must give no value instead of a wrapped one: the twenty nines exceed the
    // largest qint64, 9223372036854775807, and so does 1e30.
    const std::vector<std::pair<SQLValue, std::optional<qint64>>> cases = {
        {SQLValue(QStringLiteral("+5")), 5},
        {SQLValue(QStringLiteral("5")), 5},
        {SQLValue(QStringLiteral("-12")), -12},
        {SQLValue(QStringLiteral(" 5")), std::nullopt},
        {SQLValue(QStringLiteral("5.0")), std::nullopt},
        {SQLValue(QStringLiteral("99999999999999999999")), std::nullopt},
        {SQLValue(QStringLiteral("-")), std::nullopt},
        {SQLValue(2.9), 2},
        {SQLValue(-2.9), -2},
        {SQLValue(1e30), std::nullopt},
        {SQLValue(QByteArray("1")), std::nullopt},
        {SQLValue(), std::nullopt},
    };
    // The "?" stands in where a value has no text form, such as a blob, so that the failure
    // message can still be built.
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(value.intValue(), expected)
            << value.stringValue().value_or(QStringLiteral("?")).toStdString();
}

TEST(SQLValueTest, TextsDecimalsDatesAndFlags)
{
    EXPECT_EQ(SQLValue(qint64{-7}).stringValue(), QStringLiteral("-7"));
    // A real keeps its ".0" as text, so it stays distinct from the integer 3; the next case needs
    // seventeen digits because 0.1 + 0.2 is not the double nearest to 0.3.
    EXPECT_EQ(SQLValue(3.0).stringValue(), QStringLiteral("3.0"));
    EXPECT_EQ(SQLValue(0.1 + 0.2).stringValue(), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(SQLValue(QByteArray("x")).stringValue(), std::nullopt);

    EXPECT_EQ(SQLValue(0.1).decimalValue(), dec("0.1"));
    // decimalValue rounds this real to four decimals, while exactDecimalValue keeps all five. Sums
    // that must match the source to the last digit need the exact form.
    EXPECT_EQ(SQLValue(1.23456).decimalValue(), dec("1.2346"));
    EXPECT_EQ(SQLValue(1.23456).exactDecimalValue(), dec("1.23456"));
    EXPECT_EQ(SQLValue(QStringLiteral("12.5")).decimalValue(), dec("12.5"));
    EXPECT_EQ(SQLValue(QStringLiteral("12,5")).decimalValue(), std::nullopt);
    EXPECT_EQ(SQLValue(qint64{4}).decimalValue(), dec("4"));

    // Numbers are seconds from the start of 2001 in UTC, and text is refused even when it holds a
    // number. The comparison with QDateTime below ties zero to that calendar day.
    EXPECT_EQ(SQLValue(qint64{0}).dateValue(), foundation::Date(0));
    EXPECT_EQ(SQLValue(1.5).dateValue(), foundation::Date(1.5));
    EXPECT_EQ(SQLValue(QStringLiteral("1")).dateValue(), std::nullopt);
    EXPECT_EQ(SQLValue(qint64{0}).dateValue()->unixSeconds(),
              QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch());

    // A flag is set by the value one in any of three storage kinds; 2 does not count as true.
    EXPECT_TRUE(SQLValue(qint64{1}).flag());
    EXPECT_TRUE(SQLValue(QStringLiteral("1")).flag());
    EXPECT_TRUE(SQLValue(1.0).flag());
    EXPECT_FALSE(SQLValue(qint64{2}).flag());
    EXPECT_FALSE(SQLValue(qint64{0}).flag());
    EXPECT_FALSE(SQLValue().flag());

    // Blankness is judged on the trimmed text, but the text itself comes back with its spaces;
    // trimmedText is what removes them.
    EXPECT_EQ(SQLValue(QStringLiteral("  a ")).nonBlankText(), QStringLiteral("  a "));
    EXPECT_EQ(SQLValue(QStringLiteral(" \n")).nonBlankText(), std::nullopt);
    EXPECT_EQ(trimmedText(QStringLiteral("\t x \n")), QStringLiteral("x"));
}

class DatabaseTest : public testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("store.sqlite")); }
    void make(const QString& sql) { testsupport::sqliteShell(path(), sql); }
    // Gives null after recording the failure, so callers need their own ASSERT_TRUE(db) before
    // using the pointer.
    std::unique_ptr<Database> open()
    {
        auto db = Database::open(path());
        EXPECT_TRUE(db.ok()) << (db.ok() ? "" : db.error().message.toStdString());
        return db.ok() ? std::move(db).value() : nullptr;
    }
    QTemporaryDir dir_;
};

TEST_F(DatabaseTest, NamesRowsAndRealTablesOnly)
{
    // ZTAG has a padded, a NULL and a blank name: the first is trimmed, the others keep their keys
    // with an empty name. In ZODD the key 'a1' is no integer and its row is dropped, while the
    // text '4' reads as 4.
    make(QStringLiteral(
        "CREATE TABLE ZTAG (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR, ZCOLOR VARCHAR);"
        "INSERT INTO ZTAG VALUES (1, ' Home ', 'red'), (2, NULL, 'blue'), (3, '  ', NULL);"
        "CREATE TABLE ZODD (Z_PK VARCHAR, ZNAME VARCHAR); INSERT INTO ZODD VALUES ('a1', 'x'), ('4', 'y');"
        "CREATE VIEW ZVIEW AS SELECT * FROM ZTAG;"));
    auto db = open();
    ASSERT_TRUE(db);
    EXPECT_TRUE(db->hasTable(QStringLiteral("ZTAG")));
    EXPECT_FALSE(db->hasTable(QStringLiteral("ZVIEW")));
    auto names = db->names(QStringLiteral("ZTAG"));
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(*names, (QHash<qint64, QString>{{1, QStringLiteral("Home")}, {2, QString()}, {3, QString()}}));
    auto odd = db->names(QStringLiteral("ZODD"));
    ASSERT_TRUE(odd.ok());
    EXPECT_EQ(*odd, (QHash<qint64, QString>{{4, QStringLiteral("y")}}));
    EXPECT_TRUE(db->names(QStringLiteral("ZNONE"))->isEmpty());

    // ZMISSING is left out of the row instead of failing the query, hence two entries per row.
    // SQLite sorts NULL first, so the row without a colour leads and blue comes before red.
    auto rows = db->rows(QStringLiteral("ZTAG"),
                         {QStringLiteral("ZCOLOR"), QStringLiteral("ZMISSING"), QStringLiteral("Z_PK")},
                         QStringLiteral("ZCOLOR"));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 3);
    EXPECT_EQ(rows->at(0).size(), 2);
    EXPECT_TRUE(rows->at(0).value(QStringLiteral("ZCOLOR")).isNull());
    EXPECT_EQ(rows->at(1).value(QStringLiteral("ZCOLOR")).stringValue(), QStringLiteral("blue"));
    EXPECT_TRUE(db->rows(QStringLiteral("ZNONE"), {QStringLiteral("Z_PK")})->isEmpty());
    // With none of the wanted columns present there are no rows at all, not three empty ones.
    EXPECT_TRUE(db->rows(QStringLiteral("ZTAG"), {QStringLiteral("ZMISSING")})->isEmpty());
}

TEST_F(DatabaseTest, JoinTablesFoundByTheirColumns)
{
    // Several tables carry both columns, yet only Z_9TAGS supplies pairs. The values 100, 50 and
    // 99 would show up if another table were read, and the row with 'x' is dropped because it is
    // no integer key.
    make(QStringLiteral(
        "CREATE TABLE Z_PRIMARYKEY (Z_5ITEMS INTEGER, Z_9TAGS INTEGER);"
        "INSERT INTO Z_PRIMARYKEY VALUES (100, 100);"
        "CREATE TABLE Z_5ORDERED (Z_5ITEMS INTEGER, Z_9TAGS INTEGER, Z_FOK_5ITEMS INTEGER);"
        "INSERT INTO Z_5ORDERED VALUES (50, 50, 0);"
        "CREATE TABLE Z_9TAGS (Z_9TAGS INTEGER, Z_5ITEMS INTEGER);"
        "INSERT INTO Z_9TAGS VALUES (7, 1), (8, 2), ('x', 3);"
        "CREATE TABLE Z_9ZZZ (Z_9TAGS INTEGER, Z_5ITEMS INTEGER); INSERT INTO Z_9ZZZ VALUES (99, 99);"));
    auto db = open();
    ASSERT_TRUE(db);
    auto pairs = db->joinPairs(5, 9);
    ASSERT_TRUE(pairs.ok());
    auto sorted = *pairs;
    std::sort(sorted.begin(), sorted.end());
    // Pairs follow the order of the arguments, entity 5 first, although the table lists its
    // columns the other way round.
    EXPECT_EQ(sorted, (QList<std::pair<qint64, qint64>>{{1, 7}, {2, 8}}));
    EXPECT_TRUE(db->joinPairs(std::nullopt, 9)->isEmpty());
    EXPECT_TRUE(db->joinPairs(5, 11)->isEmpty());
    EXPECT_EQ(Database::entityNumber(QStringLiteral("Z_12TAGS")), 12);
    EXPECT_EQ(Database::entityNumber(QStringLiteral("Z_12")), std::nullopt);
    EXPECT_EQ(Database::entityNumber(QStringLiteral("ZNAME")), std::nullopt);
}

TEST_F(DatabaseTest, HostileNamesAreQuotedAndNothingIsWritten)
{
    // In SQL a doubled quote inside a quoted name means one quote, so the table is called ZA"B and
    // its column Z"N.
    make(QStringLiteral("CREATE TABLE \"ZA\"\"B\" (Z_PK INTEGER PRIMARY KEY, \"Z\"\"N\" VARCHAR);"
                        "INSERT INTO \"ZA\"\"B\" VALUES (1, 'q');"));
    const QByteArray before = [&] {
        QFile file(path());
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    auto db = open();
    ASSERT_TRUE(db);
    auto rows = db->rows(QStringLiteral("ZA\"B"), {QStringLiteral("Z\"N")});
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->front().value(QStringLiteral("Z\"N")).stringValue(), QStringLiteral("q"));
    EXPECT_FALSE(db->query(QStringLiteral("DELETE FROM \"ZA\"\"B\"")).ok());
    // The database is closed before the file is read again, so that a write made on closing would
    // show in the comparison too.
    db.reset();
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(DatabaseTest, MissingAndForeignFiles)
{
    // Opening must not create the file, as SQLite does by default. The message "open" marks this
    // case; a file that exists but is no database gives a different one.
    auto missing = Database::open(path());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, QStringLiteral("open"));
    EXPECT_FALSE(QFile::exists(path()));

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    auto foreign = Database::open(path());
    ASSERT_FALSE(foreign.ok());
    EXPECT_NE(foreign.error().message, QStringLiteral("open"));
}

} // namespace
} // namespace qb::legacyimport
