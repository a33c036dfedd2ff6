#include "DateFormat.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>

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
    const QByteArray localeID = locale.identifier().toUtf8();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(
        udatpg_open(localeID.constData(), &status), &udatpg_close);
    if (U_FAILURE(status))
        return {};
    const QString skeletonText = skeleton.toString();
    UChar pattern[128];
    const int32_t patternLength = udatpg_getBestPattern(generator.get(), uchars(skeletonText),
                                                        static_cast<int32_t>(skeletonText.size()), pattern,
                                                        static_cast<int32_t>(std::size(pattern)), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return {};
    const QString zoneID = QString::fromUtf8(zone.isValid() ? zone.id() : QByteArrayLiteral("UTC"));
    std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, localeID.constData(), uchars(zoneID),
                  static_cast<int32_t>(zoneID.size()), pattern, patternLength, &status),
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
