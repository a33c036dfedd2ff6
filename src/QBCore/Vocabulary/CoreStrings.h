#pragma once

#include "Platform/Foundation/Locale.h"

#include <QString>

// The core's own string table: the texts the core itself writes into a
// library (the names of the default categories). The English text is the key
// and the fallback; each language has one JSON object of key to translation,
// compiled into the core as a resource (QBCore/Resources/Strings/<locale>.json,
// named by the locale it serves: "es", "el", or a full name such as "es_MX").
//
// The locale is an argument of every lookup: nothing here depends on the
// process's current locale. The tables are read once, on the first lookup,
// and never change; lookups are safe from any thread.
namespace qb::core::CoreStrings {

// `key` in `locale`: the table named by the locale's full name ("es_MX",
// without a codeset or "@" keywords; "-" is read as "_") when it has the key,
// else the table of its language ("es"), else `key` itself. An empty
// translation counts as none.
QString localized(const QString& key, const foundation::Locale& locale);

} // namespace qb::core::CoreStrings
