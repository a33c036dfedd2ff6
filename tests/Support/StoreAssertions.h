#pragma once

#include "Platform/ObjectStore/StoreError.h"

#include <gtest/gtest.h>

// Before any use of a Qt value in an assertion, so that it prints as text.
#include "QtPrinting.h"

namespace qb::testsupport {

// `ASSERT_TRUE(succeeded(context.save()))` prints the store's reason when it fails.
inline testing::AssertionResult succeeded(const objectstore::StoreStatus& status)
{
    if (status.ok())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << status.error().description().toStdString();
}

} // namespace qb::testsupport
