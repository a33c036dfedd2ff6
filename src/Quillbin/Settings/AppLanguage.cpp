/*
 * Keeps the chosen interface language in Defaults as a list holding one code. current() and
 * holdsWithdrawnOverride() both judge what storedCode() extracts, and apply() writes what code()
 * returns.
 */
#include "AppLanguage.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QVariantList>

namespace qb::app::AppLanguages {

namespace {

// The first two letters of the override's first entry; empty when there is
// no override or it is not a list of texts.
QString storedCode(const foundation::Defaults& defaults)
{
    const std::optional<QVariantList> stored = defaults.list(languagesKey.toString());
    if (!stored || stored->isEmpty())
        return {};
    // One entry of another kind rejects the whole list, even behind a good first one: "en"
    // followed by a number reads as no override.
    for (const QVariant& entry : *stored) {
        if (entry.typeId() != QMetaType::QString)
            return {};
    }
    // Cuts off the region: "es-MX" becomes "es".
    return stored->first().toString().left(2);
}

} // namespace

AppLanguage current(const foundation::Defaults& defaults)
{
    const QString first = storedCode(defaults);
    if (first == QLatin1String("en"))
        return AppLanguage::english;
    if (first == QLatin1String("es"))
        return AppLanguage::spanish;
    return AppLanguage::system;
}

bool holdsWithdrawnOverride(const foundation::Defaults& defaults)
{
    return storedCode(defaults) == QLatin1String("el");
}

void apply(AppLanguage language, foundation::Defaults& defaults)
{
    // `system` is stored as the absence of the key, since code() has only an empty text for it.
    if (language == AppLanguage::system) {
        defaults.remove(languagesKey.toString());
        return;
    }
    defaults.setValue(languagesKey.toString(), QVariantList{code(language)});
}

QString code(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return {};
    case AppLanguage::english:
        return QStringLiteral("en");
    case AppLanguage::spanish:
        return QStringLiteral("es");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

QString shownName(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QCoreApplication::translate("AppLanguage", "Same as the system");
    case AppLanguage::english:
        // Not passed to translate(), so it reads the same whatever language the interface has.
        return QStringLiteral("English");
    case AppLanguage::spanish:
        return QStringLiteral("Español");
    }
    return {};
}

} // namespace qb::app::AppLanguages
