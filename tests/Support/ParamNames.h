#pragma once

// Names for the cases of parameterised tests, so that a failing case says
// which it is ("Table/DecimalParse.reads/12_50") rather than its index:
//
//     INSTANTIATE_TEST_SUITE_P(Table, DecimalParse, testing::Values(...),
//                              paramNames([](const ParseCase& c) { return c.text; }));

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <gtest/gtest.h>

#include <concepts>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qb::testsupport {

// `text` as a test name, which may hold ASCII letters, digits and
// underscores only: letters and digits stay (accents and compatibility forms
// dropped: "Café" gives "Cafe", "ＡＢＣ" gives "ABC"), a sign before a number
// becomes "minus" or "plus", any other character that is not ASCII, and
// every control character, becomes its code point ("U03A6"), and whatever
// else stands between words becomes one underscore. A text of spaces and
// punctuation alone is named by its code points ("U0020U002C"), the empty
// text "empty". At most 60 characters.
inline std::string paramName(QStringView text)
{
    constexpr std::size_t maxLength = 60;
    const auto isDigit = [](char32_t c) { return c >= u'0' && c <= u'9'; };
    const auto isAsciiWord = [&](char32_t c) {
        return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    std::string name;
    const auto appendCode = [&name](char32_t c) {
        char code[16];
        std::snprintf(code, sizeof code, "U%04X", static_cast<unsigned>(c));
        name += code;
    };
    const QList<uint> characters = text.toString().normalized(QString::NormalizationForm_KD).toUcs4();
    enum class Last { nothing, word, code, gap } last = Last::nothing;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        // "-5", "+5" and "−5" (U+2212), but not the dash of "2024-03".
        const bool sign = (c == u'-' || c == u'+' || c == 0x2212) && i + 1 < characters.size() &&
                          (isDigit(characters[i + 1]) || characters[i + 1] == u'.') &&
                          (i == 0 || !isAsciiWord(characters[i - 1]));
        if (sign) {
            if (last != Last::nothing)
                name += '_';
            name += c == u'+' ? "plus_" : "minus_";
            last = Last::nothing;
        } else if (isAsciiWord(c)) {
            if (last == Last::gap || last == Last::code)
                name += '_';
            name += static_cast<char>(c);
            last = Last::word;
        } else if (c >= 0x20 && c < 0x7F) {
            if (last != Last::nothing)
                last = Last::gap;
        } else if (c >= 0x80 && QChar::category(c) == QChar::Mark_NonSpacing) {
            continue; // the accent of a decomposed letter
        } else {
            if (last == Last::word || last == Last::gap)
                name += '_';
            appendCode(c);
            last = Last::code;
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back(); // after a sign with no number
    // Only spaces and punctuation: their code points tell such texts apart.
    if (name.empty()) {
        for (const char32_t c : text.toUcs4())
            appendCode(c);
    }
    if (name.size() > maxLength) {
        name.resize(maxLength);
        while (!name.empty() && name.back() == '_')
            name.pop_back();
    }
    return name.empty() ? std::string("empty") : name;
}

// The texts a case may be described by.
inline QString nameText(const QString& text)
{
    return text;
}
inline QString nameText(QStringView text)
{
    return text.toString();
}
inline QString nameText(const char* utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QStringLiteral("none");
}
inline QString nameText(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
// Copied as they are: QString::fromUtf16 would take a leading U+FEFF or
// U+FFFE for a byte-order mark.
inline QString nameText(const char16_t* utf16)
{
    return utf16 ? QStringView(utf16).toString() : QStringLiteral("none");
}
inline QString nameText(const std::u16string& utf16)
{
    return QStringView(utf16).toString();
}
inline QString nameText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
template <typename Number>
requires(std::is_arithmetic_v<Number> && !std::same_as<Number, bool>) QString nameText(Number value)
{
    // A minus would become an underscore, and "-1" and "1" the same name.
    const QString digits = QString::number(value);
    return digits.startsWith(u'-') ? QStringLiteral("minus ") + digits.mid(1) : digits;
}
template <typename T>
QString nameText(const std::optional<T>& value)
{
    return value ? nameText(*value) : QStringLiteral("none");
}
template <typename T>
QString nameText(const std::vector<T>& list)
{
    QStringList texts;
    for (const T& item : list)
        texts.append(nameText(item));
    return texts.join(u' ');
}

// The parts' texts, one space apart: the words of a name.
template <typename... Parts>
QString nameOf(const Parts&... parts)
{
    QString joined;
    ((joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + nameText(parts)), ...);
    return joined;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: the case's name is
// paramName() of what `describe` gives for it (any text nameText() takes),
// followed by "_2", "_3" ... where an earlier case of the same instantiation
// has that name already.
//
// Pass a lambda written at the instantiation. GoogleTest builds the generator
// afresh for every test of every case, so the names given so far are kept
// with the lambda's type, which is that instantiation's own.
template <typename Describe>
auto paramNames(Describe describe)
{
    static_assert(std::is_class_v<Describe>, "describe cases with a lambda written at the instantiation");
    return [describe]<typename Param>(const testing::TestParamInfo<Param>& info) {
        // By index: the name made of the description, and the name given.
        static std::vector<std::pair<std::string, std::string>> given;
        const std::string base = paramName(nameText(describe(info.param)));
        if (info.index < given.size() && given[info.index].first == base)
            return given[info.index].second;
        std::string name = base;
        for (int n = 2;; ++n) {
            bool taken = false;
            for (const auto& earlier : given)
                taken = taken || earlier.second == name;
            if (!taken)
                break;
            name = base + '_' + std::to_string(n);
        }
        if (given.size() <= info.index)
            given.resize(info.index + 1);
        given[info.index] = {base, name};
        return name;
    };
}

} // namespace qb::testsupport
