#pragma once

// A library in a temporary folder with its window model, for the tests of
// the sheets and receipt menus: small makers of vocabulary and receipts,
// and the sqlite3 shell on the saved store.

#include "QBUI/Shared/Symbols.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/Foundation/UndoManager.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "SqliteShell.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qb::testsupport {

class SheetFixture : public LibraryFixture {
protected:
    void SetUp() override
    {
        using namespace std::chrono_literals;
        LibraryFixture::SetUp();
        ui::Symbols::installTheme();
        // Long enough that a loaded machine never saves between an edit and
        // the check that a save is waiting; tests wait for the save itself.
        model_ = std::make_unique<ui::LibraryModel>(container_, false, QString(), *defaults_,
                                                    ui::LibraryModel::Timing{400ms, 30ms});
        actions_ = makeActions(*model_);
    }

    objectstore::ModelContext& context() { return container_->mainContext(); }
    ui::LibraryModel& model() { return *model_; }
    ui::ReceiptActions& actions() { return *actions_; }
    foundation::UndoManager& undo() { return *context().undoManager(); }

    std::shared_ptr<core::Book> book(const QString& name, qint64 order, bool archived = false)
    {
        auto made = core::Book::make(name, std::nullopt);
        made->setSortOrder(order);
        made->setIsArchived(archived);
        context().insert(made);
        return made;
    }

    std::shared_ptr<core::ReceiptCategory> category(const QString& name, qint64 order, bool archived = false)
    {
        auto made = core::ReceiptCategory::make(name, QStringLiteral("cart"), QStringLiteral("#FF8800"));
        made->setSortOrder(order);
        made->setIsArchived(archived);
        context().insert(made);
        return made;
    }

    std::shared_ptr<core::ReceiptTag> tag(const QString& name)
    {
        auto made = core::ReceiptTag::make(name);
        context().insert(made);
        return made;
    }

    std::shared_ptr<core::Receipt> receipt(const QString& notes, bool deleted = false)
    {
        auto made = core::Receipt::make(foundation::Decimal(10), QStringLiteral("EUR"));
        made->setNotes(notes);
        if (deleted)
            made->setDeletedAt(foundation::Date::now());
        context().insert(made);
        return made;
    }

    // Saves what the test set up, as a step no undo reaches.
    void saveSetUp()
    {
        ASSERT_TRUE(model_->saveNow().ok());
        settle();
        undo().removeAllActions();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    QString sql(const QString& query) { return sqliteShell(container_->path(), query); }

    // The titles of the menu's items, "-" for a divider and "name>" for a submenu.
    static QStringList titles(const QMenu& menu)
    {
        QStringList texts;
        for (const QAction* action : menu.actions())
            texts.append(action->isSeparator()
                             ? QStringLiteral("-")
                             : action->text() + (action->menu() ? QStringLiteral(">") : QString()));
        return texts;
    }

    static QAction* item(const QMenu& menu, const QString& title)
    {
        for (QAction* action : menu.actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }

    // A small picture file, to attach to receipts.
    static QByteArray pngBytes()
    {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // Lets a deletion of a book, categories or a tag, which runs in batches
    // over turns of the event loop, end.
    void waitForDeletions()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !actions_->isDeletingInBatches(); }, 10000))
            << "the deletion ended";
        settle();
    }

    // Lets the copies Quick Look writes on a worker arrive and open.
    void waitForQuickLook()
    {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !actions_->isPreparingQuickLook(); }, 10000))
            << "the preview's copies were written";
        settle();
    }

    // Undoes the sheet's change through the main context's undo manager,
    // and lets an undo that runs in batches (of a deleted book, category or
    // tag) end.
    void undoLast()
    {
        settle();
        ASSERT_TRUE(undo().canUndo());
        undo().undo();
        waitForDeletions();
        ASSERT_TRUE(model_->saveNow().ok());
    }

    std::unique_ptr<ui::LibraryModel> model_;
    std::unique_ptr<ui::ReceiptActions> actions_;
};

} // namespace qb::testsupport
