#include "DateFormat.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <memory>
#include <vector>

namespace qb::foundation {

namespace {
const UChar* uchars(const QString& text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

using FormatHandle = std::unique_ptr<UDateFormat, decltype(&udat_close)>;

FormatHandle openFormat(const QByteArray& localeID, const QString& skeleton, const QString& zoneID)
{
    FormatHandle none(nullptr, &udat_close);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UDateTimePatternGenerator, decltype(&udatpg_close)> generator(
        udatpg_open(localeID.constData(), &status), &udatpg_close);
    if (U_FAILURE(status))
        return none;
    UChar pattern[128];
    const int32_t patternLength =
        udatpg_getBestPattern(generator.get(), uchars(skeleton), static_cast<int32_t>(skeleton.size()),
                              pattern, static_cast<int32_t>(std::size(pattern)), &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING)
        return none;
    FormatHandle format(udat_open(UDAT_PATTERN, UDAT_PATTERN, localeID.constData(), uchars(zoneID),
                                  static_cast<int32_t>(zoneID.size()), pattern, patternLength, &status),
                        &udat_close);
    if (U_FAILURE(status))
        return none;
    return format;
}

// Opening a formatter costs far more than formatting (lists format a date
// per row), so each thread keeps the few it used last. A formatter is used
// by one thread only, as ICU requires.
UDateFormat* cachedFormat(const QByteArray& localeID, const QString& skeleton, const QString& zoneID)
{
    struct Entry {
        QByteArray localeID;
        QString skeleton;
        QString zoneID;
        FormatHandle format;
    };
    constexpr std::size_t capacity = 16;
    thread_local std::vector<Entry> cache;
    for (const Entry& entry : cache) {
        if (entry.localeID == localeID && entry.skeleton == skeleton && entry.zoneID == zoneID)
            return entry.format.get();
    }
    FormatHandle format = openFormat(localeID, skeleton, zoneID);
    if (!format)
        return nullptr;
    if (cache.size() >= capacity)
        cache.clear();
    cache.push_back(Entry{localeID, skeleton, zoneID, std::move(format)});
    return cache.back().format.get();
}
} // namespace

QString formatDate(const QDateTime& instant, QStringView skeleton, const Locale& locale,
                   const QTimeZone& zone)
{
    if (!instant.isValid())
        return {};
    const QString zoneID = QString::fromUtf8(zone.isValid() ? zone.id() : QByteArrayLiteral("UTC"));
    UDateFormat* format = cachedFormat(locale.identifier().toUtf8(), skeleton.toString(), zoneID);
    if (format == nullptr)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    UChar out[256];
    const int32_t length = udat_format(format, static_cast<UDate>(instant.toMSecsSinceEpoch()), out,
                                       static_cast<int32_t>(std::size(out)), nullptr, &status);
    if (U_FAILURE(status) || length > static_cast<int32_t>(std::size(out)))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out), length);
}

} // namespace qb::foundation
