#include "AppLanguage.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QCoreApplication>
#include <QVariantList>

namespace qb::app::AppLanguages {

AppLanguage current(const foundation::Defaults& defaults)
{
    const std::optional<QVariantList> stored = defaults.list(languagesKey.toString());
    if (!stored || stored->isEmpty() || stored->first().typeId() != QMetaType::QString)
        return AppLanguage::system;
    for (const QVariant& entry : *stored) {
        if (entry.typeId() != QMetaType::QString)
            return AppLanguage::system;
    }
    const QString first = stored->first().toString().left(2);
    if (first == QLatin1String("en"))
        return AppLanguage::english;
    if (first == QLatin1String("el"))
        return AppLanguage::greek;
    if (first == QLatin1String("es"))
        return AppLanguage::spanish;
    return AppLanguage::system;
}

void apply(AppLanguage language, foundation::Defaults& defaults)
{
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
    case AppLanguage::greek:
        return QStringLiteral("el");
    case AppLanguage::spanish:
        return QStringLiteral("es");
    }
    return {};
}

QString shownName(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QCoreApplication::translate("AppLanguage", "Same as the system");
    case AppLanguage::english:
        return QStringLiteral("English");
    case AppLanguage::greek:
        return QStringLiteral("Ελληνικά");
    case AppLanguage::spanish:
        return QStringLiteral("Español");
    }
    return {};
}

} // namespace qb::app::AppLanguages
