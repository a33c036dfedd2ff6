#pragma once

// A library made in a temporary folder, opened the way the application opens
// every library, with its window model and the receipt actions beside it.

#include "QBCore/Storage/LibraryStore.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "Platform/ObjectStore/ModelContainer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace qb::testsupport {

class LibraryFolder {
public:
    LibraryFolder()
    {
        EXPECT_TRUE(dir_.isValid());
        auto opened =
            core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Library")), std::nullopt);
        EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().description().toStdString());
        if (opened.ok())
            container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    }

    // Made on first use: the window model of this library.
    ui::LibraryModel& model()
    {
        if (!model_)
            model_ = std::make_unique<ui::LibraryModel>(container, false);
        return *model_;
    }
    // Made with the model: the window's receipt actions.
    ui::ReceiptActions& actions()
    {
        if (!actions_)
            actions_ = std::make_unique<ui::ReceiptActions>(model());
        return *actions_;
    }
    void closeWindow()
    {
        actions_.reset();
        model_.reset();
    }

    objectstore::ModelContext& context() { return container->mainContext(); }

private:
    QTemporaryDir dir_;

public:
    std::shared_ptr<objectstore::ModelContainer> container;

private:
    std::unique_ptr<ui::LibraryModel> model_;
    std::unique_ptr<ui::ReceiptActions> actions_;
};

} // namespace qb::testsupport
