// Installs the application's string tables before the first test, as main()
// does, so that texts read as people see them ("1 receipt", not "1
// receipts"). Listed in the sources of every test executable that checks
// texts of the windows.
//
// The application object is never destroyed here, so the wait its
// destructor makes for the global pool's work, and the delivery of what the
// work posted back, are made after the last test: work still holding a
// library would otherwise outlive the static schema.
#include "WidgetApplication.h"

#include "QBUI/Shared/Translations.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

class AppTranslations : public testing::Environment {
public:
    void SetUp() override { qb::ui::Translations::install(qb::testsupport::widgetApplication()); }
    void TearDown() override
    {
        qb::capture::AttachmentActions::preparingThreads().waitForDone();
        qb::ui::BackgroundWork::pool().waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        // Background work hands what it held back to this thread in a posted
        // call: delivered here, so a library it held closes now, not never.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

testing::Environment* const installed = testing::AddGlobalTestEnvironment(new AppTranslations);

} // namespace
