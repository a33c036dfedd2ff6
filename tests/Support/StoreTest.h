#pragma once

// A store of the given schema in a temporary folder, opened before each
// test, and the sqlite3 shell on it.

#include "Platform/ObjectStore/ModelContainer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// Before any use of a Qt value in an assertion, so that it prints as text.
#include "QtPrinting.h"

#include "SqliteShell.h"

namespace qb::testsupport {

template <const objectstore::Schema& (*schema)()>
class StoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        container_ = open();
        ASSERT_TRUE(container_);
    }

    std::unique_ptr<objectstore::ModelContainer> open()
    {
        auto container = objectstore::ModelContainer::open(storePath(), schema());
        EXPECT_TRUE(container.ok()) << (container.ok() ? "" : container.error().description().toStdString());
        return container.ok() ? std::move(container).value() : nullptr;
    }

    QString storePath() const { return dir_.filePath(QStringLiteral("Library.store")); }
    QString dataFolder() const { return dir_.filePath(QStringLiteral(".Library_SUPPORT/_EXTERNAL_DATA")); }
    QString shell(const QString& sql) const { return sqliteShell(storePath(), sql); }

    QTemporaryDir dir_;
    std::unique_ptr<objectstore::ModelContainer> container_;
};

} // namespace qb::testsupport
