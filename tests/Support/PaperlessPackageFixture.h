/*
 * Builds a package folder from two kinds of input: SQL text for the store and raw bytes for the
 * documents. The schema is fixed and runs first, then the caller's rows, which may be the sample
 * here or a test's own; the documents are written last. Nothing checks the two against each other,
 * so a caller who wants a receipt to find its picture must pass a document whose path equals that
 * row's ZPATH, such as "Documents/1.png". Any step that fails throws std::runtime_error and leaves
 * what was already written in place.
 */
#pragma once

// A Paperless library package for tests and the screens: a Core Data SQLite
// store (Z-prefixed tables, Z_METADATA, Z_PRIMARYKEY, dates in seconds after
// 2001-01-01, REAL amounts) and its documents beside it.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sqlite3.h>

#include <stdexcept>

namespace qb::testsupport {

// The numbers in Z_PRIMARYKEY return in the names of the join tables and their columns: Receipt is
// 5 and Tag is 9, so Z_5TAGS pairs Z_5RECEIPTS with Z_9TAGS. Change one and the other must follow,
// as must the Z_ENT value of each receipt row. Dates count from 2001: the sample's 726710400 is
// 8411 days of 86400 seconds, which is 2024-01-12. No foreign keys are declared, so SQLite accepts
// a row that points at a missing category or tag.
inline const char* const paperlessSchema = R"sql(
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
INSERT INTO Z_PRIMARYKEY VALUES (5, 'Receipt', 0, 0), (9, 'Tag', 0, 0), (11, 'Collection', 0, 0),
                                (13, 'CustomItem', 0, 0), (14, 'DataType', 0, 0);
CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB);
CREATE TABLE ZCATEGORY (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
CREATE TABLE ZSUBCATEGORY (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
CREATE TABLE ZTAG (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR);
CREATE TABLE ZPAYMENTMETHOD (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR, ZTYPE INTEGER);
CREATE TABLE ZDATATYPE (Z_PK INTEGER PRIMARY KEY, ZTYPEID INTEGER, ZNAME VARCHAR);
CREATE TABLE ZCUSTOMITEM (Z_PK INTEGER PRIMARY KEY, ZCUSTOMID INTEGER, ZTYPE INTEGER, ZNAME VARCHAR);
CREATE TABLE Z_13DATATYPES (Z_13CUSTOMITEMS INTEGER, Z_14DATATYPES INTEGER);
CREATE TABLE ZCOLLECTION (Z_PK INTEGER PRIMARY KEY, ZNAME VARCHAR, ZTYPE INTEGER, ZPARENT INTEGER,
                          ZSORTINDEX INTEGER, ZSMARTSEARCH BLOB);
CREATE TABLE ZRECEIPT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZMERCHANT VARCHAR, ZDATE TIMESTAMP,
                       ZIMPORTDATE TIMESTAMP, ZAMOUNT FLOAT, ZAMOUNTASSTRING VARCHAR, ZTAXAMOUNT FLOAT,
                       ZTIPAMOUNT FLOAT, ZNOTES VARCHAR, ZOCRRESULT VARCHAR, ZPATH VARCHAR,
                       ZORIGINALFILENAME VARCHAR, ZINBOXVALUE INTEGER, ZINTRASHVALUE INTEGER,
                       ZREIMBURSABLE INTEGER, ZCATEGORY INTEGER, ZSUBCATEGORY INTEGER, ZPAYMENTMETHOD INTEGER,
                       ZDATATYPE INTEGER, ZCUSTOM1 VARCHAR);
CREATE TABLE Z_5TAGS (Z_5RECEIPTS INTEGER, Z_9TAGS INTEGER);
CREATE TABLE Z_5COLLECTIONS (Z_5RECEIPTS INTEGER, Z_11COLLECTIONS INTEGER);
CREATE TABLE ZCUSTOMRECEIPTITEM (Z_PK INTEGER PRIMARY KEY, ZRECEIPT INTEGER, ZTYPE INTEGER, ZSTRINGDATA VARCHAR,
                                 ZINTEGERDATA INTEGER, ZDECIMALDATA DECIMAL, ZDATEDATA TIMESTAMP,
                                 ZCHECKBOXDATA INTEGER);
CREATE TABLE ZSUBITEM (Z_PK INTEGER PRIMARY KEY, ZRECEIPT INTEGER, ZNAME VARCHAR, ZAMOUNTASSTRING VARCHAR,
                       ZNOTE VARCHAR);
)sql";

// A small everyday library: three receipts with pictures in "Documents"
// (one in the Inbox, one without a picture file), one in the Trash, two
// categories, a tag, a text field "Vendor", a collection and a smart one.
inline const char* const paperlessSample = R"sql(
INSERT INTO Z_METADATA VALUES (1, 'SAMPLE-PAPERLESS-1', NULL);
INSERT INTO ZCATEGORY VALUES (1, 'Travel'), (2, 'Groceries');
INSERT INTO ZTAG VALUES (1, 'work');
INSERT INTO ZPAYMENTMETHOD VALUES (1, 'Visa', 2);
INSERT INTO ZCUSTOMITEM VALUES (1, 20, 4, 'Vendor');
INSERT INTO ZCOLLECTION VALUES (1, 'Library', 0, NULL, 0, NULL), (2, 'Trips 2024', 1, 1, 1, NULL),
    (3, 'Large amounts', 1, NULL, 2, x'01');
INSERT INTO ZRECEIPT VALUES
 (1, 5, 'City Taxi', 726710400, 726796800, 23.8, '€23.80', NULL, NULL, 'Airport', NULL, 'Documents/1.png',
  'taxi.png', 0, 0, 1, 1, NULL, 1, NULL, NULL),
 (2, 5, 'Fresh Market', 727056000, NULL, 41.37, NULL, 3.1, NULL, NULL, NULL, 'Documents/2.png',
  'market.png', 1, 0, 0, 2, NULL, NULL, NULL, NULL),
 (3, 5, 'Hotel Lumen', 727142400, NULL, 189, NULL, NULL, NULL, NULL, NULL, 'Documents/3.pdf',
  'hotel.pdf', 0, 0, 0, 1, NULL, 1, NULL, NULL),
 (4, 5, 'Old receipt', 700000000, NULL, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, 1, 0,
  NULL, NULL, NULL, NULL, NULL);
INSERT INTO Z_5TAGS VALUES (1, 1);
INSERT INTO Z_5COLLECTIONS VALUES (1, 2), (3, 2);
INSERT INTO ZCUSTOMRECEIPTITEM VALUES (1, 1, 1, 'City Taxi Ltd', NULL, NULL, NULL, NULL);
)sql";

// Writes the package at `package` (a folder ending in ".paperless"): the
// store with `rows` run after the schema, and `documents` by their path
// inside the package.
inline void writePaperlessPackage(const QString& package, const char* rows,
                                  const QList<std::pair<QString, QByteArray>>& documents)
{
    QDir().mkpath(package);
    const QString store = package + QStringLiteral("/DocumentWallet.documentwalletsql");
    // The schema uses plain CREATE TABLE, which fails on a table that exists, so writing to the
    // same folder twice needs a fresh store. Only the store is removed: documents of an earlier
    // run stay unless they are overwritten below.
    QFile::remove(store);
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(store).constData(), &db) != SQLITE_OK)
        throw std::runtime_error("the Paperless store could not be made");
    char* error = nullptr;
    const QByteArray sql = QByteArray(paperlessSchema) + rows;
    // Runs every statement of the joined text in order and stops at the first that fails, so a
    // mistake in `rows` surfaces here with SQLite's own message.
    const int result = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the text; `error` stays null when all went well. The
    // throw waits until the database is closed, so a failed fill does not leave the handle open.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (result != SQLITE_OK)
        throw std::runtime_error("the Paperless store could not be filled: " + message);
    for (const auto& [path, bytes] : documents) {
        const QString file = package + u'/' + path;
        // A document path may hold folders, and QFile does not create them: "Documents/1.png"
        // needs "Documents" first.
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        // An existing file is truncated on opening. write() returns the count of bytes taken or
        // -1, so a short write throws too, while an empty document passes with 0 equal to 0.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            throw std::runtime_error("a document could not be written");
    }
}

} // namespace qb::testsupport
