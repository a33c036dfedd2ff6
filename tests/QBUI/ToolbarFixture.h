#pragma once

// A window model over a real library store in a temporary folder, with its
// own settings file, for the tool bar and search field tests.

#include "QBUI/WindowModel/LibraryModel.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "ScopedLocale.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace qb::testsupport {

class ToolbarTest : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        defaults = defaults_.get();
        container = container_;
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
        container_.reset();
    }

    objectstore::ModelContext& context() { return container->mainContext(); }

    ScopedLocale locale_{QStringLiteral("en_US")};
    foundation::Defaults* defaults = nullptr;
    std::shared_ptr<objectstore::ModelContainer> container;
    std::unique_ptr<ui::LibraryModel> model;
};

} // namespace qb::testsupport
