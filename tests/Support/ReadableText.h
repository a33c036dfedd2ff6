#pragma once

#include <QString>
#include <QStringView>

#include <cstdio>
#include <string>

namespace qb::testsupport {

// Quoted, printable ASCII as it is and everything else as U+XXXX: parameter
// values name the tests, and must stay on one line.
inline std::string readable(QStringView text)
{
    std::string out = "\"";
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            out += code;
        }
    }
    return out + "\"";
}

inline std::string readable(const char* utf8)
{
    return readable(QString::fromUtf8(utf8));
}

} // namespace qb::testsupport
