#pragma once

// A store seeded by a test with labelled receipts, and the check that a
// predicate selects the expected labels three ways: evaluated in memory on
// the unsaved receipts, as SQL on the saved rows while the search index
// still waits for them, and as SQL once the index has caught up.

#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

// Before any use of a Qt value in an assertion, so that it prints as text.
#include "QtPrinting.h"

#include "DecimalText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"
#include "TestCalendars.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qb::testsupport {

struct SelectionCase {
    std::string what;
    objectstore::Predicate predicate;
    std::string expected; // labels, sorted, separated by spaces
};

class ReceiptSelectionTest : public StoreTest<&core::SchemaV4::schema> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        seeding_ = std::make_unique<objectstore::ModelContext>(*container_);
    }

    // A receipt labelled in `externalReference` (which no search reads),
    // created at a fixed moment, inserted and left unsaved.
    std::shared_ptr<core::Receipt> add(const char* label, const char* total = "1")
    {
        auto receipt = core::Receipt::make(dec(total), QStringLiteral("EUR"));
        receipt->setExternalReference(QString::fromLatin1(label));
        receipt->setCreatedAt(at("2020-06-01T12:00:00Z"));
        seeding_->insert(receipt);
        return receipt;
    }

    // Any other model object, inserted and left unsaved.
    template <typename Model>
    std::shared_ptr<Model> insert(std::shared_ptr<Model> object)
    {
        seeding_->insert(object);
        return object;
    }

    static std::string labels(objectstore::ModelContext& context, const objectstore::Predicate& predicate)
    {
        auto found = context.fetch<core::Receipt>(objectstore::FetchDescriptor::of<core::Receipt>(predicate));
        EXPECT_TRUE(found.ok()) << (found.ok() ? "" : found.error().description().toStdString()) << "\n"
                                << predicate.toString().toStdString();
        if (!found.ok())
            return "<failed>";
        std::vector<std::string> names;
        for (const auto& receipt : *found)
            names.push_back(receipt->externalReference().value_or(QString()).toStdString());
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : " ") + name;
        return joined;
    }

    void expectSelections(const std::vector<SelectionCase>& cases)
    {
        for (const SelectionCase& c : cases)
            EXPECT_EQ(labels(*seeding_, c.predicate), c.expected) << "in memory: " << c.what;
        ASSERT_TRUE(succeeded(seeding_->save()));
        {
            objectstore::ModelContext reader(*container_);
            for (const SelectionCase& c : cases)
                EXPECT_EQ(labels(reader, c.predicate), c.expected) << "in the store: " << c.what;
        }
        container_->waitForSearchIndexes();
        objectstore::ModelContext reader(*container_);
        for (const SelectionCase& c : cases)
            EXPECT_EQ(labels(reader, c.predicate), c.expected) << "in the store, indexed: " << c.what;
    }

    std::unique_ptr<objectstore::ModelContext> seeding_;
};

} // namespace qb::testsupport
