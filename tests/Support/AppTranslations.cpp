// Installs the application's string tables before the first test, as main()
// does, so that texts read as people see them ("1 receipt", not "1
// receipts"). Listed in the sources of every test executable that checks
// texts of the windows.
#include "WidgetApplication.h"

#include "QBUI/Shared/Translations.h"

#include <gtest/gtest.h>

namespace {

class AppTranslations : public testing::Environment {
public:
    void SetUp() override { qb::ui::Translations::install(qb::testsupport::widgetApplication()); }
};

testing::Environment* const installed = testing::AddGlobalTestEnvironment(new AppTranslations);

} // namespace
