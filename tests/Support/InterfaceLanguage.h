#pragma once

#include "QBUI/Shared/Translations.h"

#include "Platform/Foundation/Locale.h"

#include <QCoreApplication>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTranslator>

namespace qb::testsupport {

// Makes `language` ("es") the interface language for one test, as main()
// does for the language chosen in Settings: its tables, the person's locale
// and Qt's default locale. Puts back the tables and locales there were.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(const QString& language)
        : locale_(foundation::Locale::current().identifier())
    {
        QCoreApplication* application = QCoreApplication::instance();
        const QList<QTranslator*> before =
            application->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
        ui::Translations::useLanguage(*application, language);
        for (QTranslator* translator : application->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            if (!before.contains(translator))
                added_.append(translator);
        }
    }
    ~InterfaceLanguage()
    {
        // A translator leaves the application as it is deleted.
        for (const QPointer<QTranslator>& translator : added_)
            delete translator.data();
        foundation::Locale::setCurrent(locale_);
        QLocale::setDefault(defaultLocale_);
    }
    InterfaceLanguage(const InterfaceLanguage&) = delete;
    InterfaceLanguage& operator=(const InterfaceLanguage&) = delete;

    // Whether any table of the language was found and installed.
    bool installed() const { return !added_.isEmpty(); }

private:
    QString locale_;
    QLocale defaultLocale_;
    QList<QPointer<QTranslator>> added_;
};

} // namespace qb::testsupport
