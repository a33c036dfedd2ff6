#include "DateFormat.h"

#include "DateParsing.h"

#include <unicode/udat.h>

#include <memory>

namespace qb::foundation {

namespace {
const UChar* uchars(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}
} // namespace

QString formatDate(const QDateTime& instant, QStringView skeleton, const Locale& locale,
                   const QTimeZone& zone)
{
    if (!instant.isValid())
        return {};
    const QString pattern = datePattern(skeleton, locale);
    if (pattern.isEmpty())
        return {};
    const QByteArray localeID = locale.identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    const QString zoneID = QString::fromUtf8(zone.isValid() ? zone.id() : QByteArrayLiteral("UTC"));
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, localeID.constData(), uchars(zoneID),
                  static_cast<int32_t>(zoneID.size()), uchars(pattern), static_cast<int32_t>(pattern.size()),
                  &status),
        &udat_close);
    if (U_FAILURE(status))
        return {};
    UChar out[256];
    const int32_t length = udat_format(format.get(), static_cast<UDate>(instant.toMSecsSinceEpoch()), out,
                                       static_cast<int32_t>(std::size(out)), nullptr, &status);
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(out)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out), length);
}

} // namespace qb::foundation
