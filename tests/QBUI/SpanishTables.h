#pragma once

#include "QBUI/Shared/Translations.h"

#include "WidgetApplication.h"

#include <QCoreApplication>
#include <QList>
#include <QTranslator>

namespace qb::testsupport {

// Installs the Spanish tables over the English ones for one test and takes
// them off again at its end, so the tests after it read English. Translators
// installed last are asked first, so the Spanish ones win while they are on.
class SpanishTables {
public:
    SpanishTables()
    {
        QApplication& application = widgetApplication();
        const QList<QTranslator*> before = application.findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
        ui::Translations::install(application, QStringLiteral("es"));
        for (QTranslator* translator : application.findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            if (!before.contains(translator))
                installed_.append(translator);
        }
    }
    ~SpanishTables()
    {
        for (QTranslator* translator : installed_) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }
    SpanishTables(const SpanishTables&) = delete;
    SpanishTables& operator=(const SpanishTables&) = delete;

    // Whether any Spanish table was found and installed.
    bool installed() const { return !installed_.isEmpty(); }

private:
    QList<QTranslator*> installed_;
};

} // namespace qb::testsupport
