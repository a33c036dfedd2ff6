/*
 * Loads the embedded string tables and sets the locale of the run. `useLanguage` combines language
 * and region in `localeFor`, makes the result current for both the foundation layer and Qt, then
 * hands the language to `install`. The table names come from the embedded files themselves, so a
 * new table needs no change here.
 */
#include "Translations.h"

#include "Platform/Foundation/Locale.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace qb::ui::Translations {

namespace {

const QString folder = QStringLiteral(":/i18n");

} // namespace

void install(QCoreApplication& application, const QString& language)
{
    // Tables are named "<table>_<language>.qm".
    QSet<QString> tables;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.qm")}, QDir::Files)) {
        // Cuts at the first underscore: "Books_es.qm" and "Books_en.qm" both give "Books", which
        // the set keeps once. A table's own name must therefore contain no underscore.
        const qsizetype separator = file.indexOf(u'_');
        if (separator > 0)
            tables.insert(file.left(separator));
    }
    const QLocale locale(language.isEmpty() ? foundation::Locale::current().identifier() : language);
    for (const QString& table : tables) {
        auto* translator = new QTranslator(&application);
        if (translator->load(locale, table, QStringLiteral("_"), folder) ||
            translator->load(table + QStringLiteral("_en"), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
}

QString localeFor(const QString& language, const QString& systemLocale)
{
    if (language.isEmpty())
        return systemLocale;
    // A system locale that names no region leaves the bare language.
    const std::optional<QString> region = foundation::Locale(systemLocale).regionCode();
    return region ? language + u'_' + *region : language;
}

void useLanguage(QCoreApplication& application, const QString& language)
{
    // With no language given, both locales stay as they are and `install` reads the current
    // foundation locale.
    if (!language.isEmpty()) {
        const QString identifier = localeFor(language, QLocale::system().name());
        foundation::Locale::setCurrent(identifier);
        QLocale::setDefault(QLocale(identifier));
    }
    install(application, language);
}

} // namespace qb::ui::Translations
