#include "Platform/Foundation/Locale.h"

#include <QLocale>

#include <unicode/ucurr.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>

#include <mutex>
#include <utility>

namespace qb::foundation {

namespace {

// Qt reads the system locale from the environment once; so do we.
const QString& systemIdentifier()
{
    static const QString identifier = QLocale::system().name();
    return identifier;
}

struct CurrentLocale {
    std::mutex mutex;
    QString identifier; // guarded by mutex; empty follows the system
};

CurrentLocale& currentLocale()
{
    static CurrentLocale state;
    return state;
}

} // namespace

Locale::Locale(QString identifier)
    : identifier_(std::move(identifier))
{}

Locale Locale::current()
{
    CurrentLocale& state = currentLocale();
    {
        const std::lock_guard lock(state.mutex);
        if (!state.identifier.isEmpty()) {
            return Locale(state.identifier);
        }
    }
    return Locale(systemIdentifier());
}

void Locale::setCurrent(const QString& identifier)
{
    CurrentLocale& state = currentLocale();
    const std::lock_guard lock(state.mutex);
    state.identifier = identifier;
}

std::optional<QString> Locale::regionCode() const
{
    const QByteArray id = identifier_.toUtf8();
    char region[ULOC_COUNTRY_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getCountry(id.constData(), region, ULOC_COUNTRY_CAPACITY, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || length <= 0) {
        return std::nullopt;
    }
    return QString::fromLatin1(region, length).toUpper();
}

std::optional<QString> Locale::currencyCode() const
{
    // ICU would otherwise guess a region from the language ("de" -> "DE").
    if (!regionCode()) {
        return std::nullopt;
    }
    const QByteArray id = identifier_.toUtf8();
    char16_t code[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(id.constData(), code, 4, &status);
    if (U_FAILURE(status) || length != 3) {
        return std::nullopt;
    }
    QString result(reinterpret_cast<const QChar*>(code), length);
    // "XXX" is ISO 4217's code for "no currency" (Antarctica, for one).
    if (result == QLatin1String("XXX")) {
        return std::nullopt;
    }
    return result;
}

bool Locale::usesLetterPaper() const
{
    // CLDR gives the paper in millimetres: Letter is 279 high, A4 297.
    const QByteArray id = identifier_.toUtf8();
    int32_t height = 0;
    int32_t width = 0;
    UErrorCode status = U_ZERO_ERROR;
    ulocdata_getPaperSize(id.constData(), &height, &width, &status);
    return U_SUCCESS(status) && height == 279;
}

} // namespace qb::foundation
