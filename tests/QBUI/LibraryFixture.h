#pragma once

#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"

#include "QBCore/Storage/LibraryStore.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContainer.h"

#include "WidgetApplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qb::testsupport {

// A fresh library store with settings of its own in a temporary folder, for
// tests of the window and its model.
class LibraryFixture : public testing::Test {
protected:
    ~LibraryFixture() override { finishBackgroundWork(); }

    void SetUp() override
    {
        widgetApplication();
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
        auto opened = core::LibraryStore::openContainer(libraryFolder(), std::nullopt);
        ASSERT_TRUE(opened.ok());
        container_ = std::shared_ptr<objectstore::ModelContainer>(std::move(*opened));
    }

    QString libraryFolder() const { return dir_.filePath(QStringLiteral("Library")); }
    QString storePath() const { return libraryFolder() + QStringLiteral("/Library.store"); }

public:
    // Short delays, so that tests wait for debounced work briefly.
    static ui::LibraryModel::Timing quickTiming()
    {
        using namespace std::chrono_literals;
        ui::LibraryModel::Timing timing;
        timing.saveDelay = 30ms;
        timing.billsDelay = 30ms;
        timing.searchDelay = 20ms;
        timing.searchIndicatorDelay = 5s;
        return timing;
    }

protected:
    std::unique_ptr<ui::LibraryModel> makeModel(ui::LibraryModel::Timing timing = quickTiming())
    {
        return std::make_unique<ui::LibraryModel>(container_, false, QString(), *defaults_, timing);
    }
    // The receipt actions of a window on `model`, made beside it as a window's are.
    static std::unique_ptr<ui::ReceiptActions> makeActions(ui::LibraryModel& model)
    {
        return std::make_unique<ui::ReceiptActions>(model);
    }

    QTemporaryDir dir_;
    std::unique_ptr<foundation::Defaults> defaults_;
    std::shared_ptr<objectstore::ModelContainer> container_;
};

} // namespace qb::testsupport
