/*
 * Reads a six-digit hexadecimal colour text into an opaque colour, or gives nothing when the text
 * does not fit.
 */
#include "ColorFromHex.h"

namespace qb::ui {

std::optional<QColor> colorFromHex(QStringView text)
{
    while (text.startsWith(u'#'))
        text = text.mid(1);
    while (text.endsWith(u'#'))
        text.chop(1);
    // Exactly six digits of four bits fill 24 bits, so the shifts below cannot overflow.
    if (text.size() != 6)
        return std::nullopt;
    quint32 value = 0;
    for (const QChar c : text) {
        // ASCII only: QChar::digitValue would take digits of other scripts.
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        // The first digit ends up highest: "8E8E93" becomes 0x8E8E93, which splits into 142, 142
        // and 147.
        value = value << 4 | quint32(digit);
    }
    return QColor::fromRgb(int(value >> 16 & 0xff), int(value >> 8 & 0xff), int(value & 0xff));
}

} // namespace qb::ui
