#pragma once

// A window model over a real library store in a temporary folder, with its
// own settings file, for the tool bar and search field tests.

#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "ScopedLocale.h"
#include "WidgetApplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qb::testsupport {

class ToolbarTest : public testing::Test {
protected:
    void SetUp() override
    {
        widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        auto opened =
            core::LibraryStore::openContainer(dir_.filePath(QStringLiteral("Library")), std::nullopt);
        ASSERT_TRUE(opened.ok());
        container = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
        using namespace std::chrono_literals;
        ui::LibraryModel::Timing timing;
        timing.saveDelay = 20ms;
        timing.billsDelay = 20ms;
        timing.searchDelay = 10ms;
        timing.searchIndicatorDelay = 5s;
        model = std::make_unique<ui::LibraryModel>(container, false, QString(), *defaults, timing);
    }

    void TearDown() override
    {
        model.reset();
        container.reset();
    }

    objectstore::ModelContext& context() { return container->mainContext(); }

    ScopedLocale locale_{QStringLiteral("en_US")};
    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults;
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<ui::LibraryModel> model;
};

} // namespace qb::testsupport
