#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace qb::testsupport {

// Another connection in the middle of a write to a store in rollback-journal
// mode: its change is not committed, but its pages are already in the file
// (as a change too large for the connection's cache leaves them), and its
// journal is kept in memory, so no "-journal" beside the store tells of it.
// A reader that takes SQLite's locks waits for the writer and then reads
// the committed store; one that ignores them reads a change that never
// happened. Holds no lock once rolled back or gone.
class HeldWrite {
public:
    // Makes a table of `paddingRows` rows of 4000 bytes in the closed store at `store`
    // (rollback-journal mode), then, in one transaction, rewrites that table
    // and runs `change`, and writes every changed page into the file. The
    // pages of `change` are written back last when the transaction rolls
    // back.
    HeldWrite(const QString& store, const char* change, int paddingRows = 400)
    {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(store).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        const QByteArray padding =
            "CREATE TABLE HeldWritePadding (bytes BLOB); "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
            QByteArray::number(paddingRows) +
            ") INSERT INTO HeldWritePadding SELECT zeroblob(4000) FROM n; "
            "PRAGMA journal_mode=MEMORY; BEGIN IMMEDIATE; UPDATE HeldWritePadding SET bytes = "
            "randomblob(4000); ";
        run(padding + change);
        EXPECT_EQ(sqlite3_db_cacheflush(db_), SQLITE_OK) << sqlite3_errmsg(db_);
    }
    ~HeldWrite()
    {
        rollBack();
        sqlite3_close(db_);
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    // Puts the pages back as they were, and lets go of the store.
    void rollBack()
    {
        if (!sqlite3_get_autocommit(db_))
            run("ROLLBACK");
    }

private:
    void run(const QByteArray& sql)
    {
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.constData(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
    }

    sqlite3* db_ = nullptr;
};

} // namespace qb::testsupport
