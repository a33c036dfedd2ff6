#pragma once

#include <QCoreApplication>

#include <memory>

namespace qb::testsupport {

// A Qt application while it lives, unless one runs already: for tests of
// what depends on the event loop or the GUI thread.
class TestApplication {
public:
    TestApplication()
    {
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }

private:
    int argc_ = 1;
    char name_[17] = "ObjectStoreTests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

} // namespace qb::testsupport
