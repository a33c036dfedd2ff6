/*
 * Converts identifiers to and from one strict text form, checking its shape before Qt parses it.
 */
#include "Uuid.h"

namespace qb::foundation::uuid {

QString toString(const QUuid& value)
{
    return value.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> fromString(QStringView text)
{
    // 32 digits and 4 hyphens; Qt's own parser would also take braces.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    const QUuid value = QUuid::fromString(text);
    // Qt answers a null value on failure too, so only the all-zero text may yield one.
    if (value.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return value;
}

QUuid make()
{
    return QUuid::createUuid();
}

} // namespace qb::foundation::uuid
