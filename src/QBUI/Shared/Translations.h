#pragma once

class QCoreApplication;
class QString;

// The application's string tables: the .qm files built from the .ts files of
// the windows' modules and embedded under ":/i18n". The source texts are
// English; the English tables hold only the forms English needs besides
// them (the singular of a counted text, "Delete 1 Receipt"), so every
// counted text goes through tr() with its count.
namespace qb::ui::Translations {

// Installs, on `application`, one translator per embedded table, in the
// person's language where a table for it exists and in English otherwise;
// `language` ("es"), when not empty, stands in for the person's language.
// Call once, on the GUI thread, after the application object is made; the
// translators belong to `application`.
void install(QCoreApplication& application, const QString& language = {});

// The person's locale once `language` ("es") is the interface language of a
// system whose locale is `systemLocale` ("en_US"): that language with the
// system's region ("es_US"), so that dates and numbers read in the language
// while the region, and what follows from it (a new library's region and
// currency, the paper size), stays the system's. An empty language keeps
// `systemLocale`.
QString localeFor(const QString& language, const QString& systemLocale);

// Makes `language` the interface language of this run, as main() does at
// start: the person's locale and Qt's default locale become
// localeFor(language, the system's locale), then the tables are installed.
// An empty language follows the system.
void useLanguage(QCoreApplication& application, const QString& language);

} // namespace qb::ui::Translations
