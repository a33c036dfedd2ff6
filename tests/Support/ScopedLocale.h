#pragma once

#include "Platform/Foundation/Locale.h"

#include <QString>

namespace qb::testsupport {

// Makes a locale current for one test and puts the previous one back.
class ScopedLocale {
public:
    explicit ScopedLocale(const QString& identifier)
        : previous_(foundation::Locale::current().identifier())
    {
        foundation::Locale::setCurrent(identifier);
    }
    ~ScopedLocale() { foundation::Locale::setCurrent(previous_); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QString previous_;
};

} // namespace qb::testsupport
