#pragma once

#include <QString>

#include <optional>

namespace qb::foundation {

// The person's locale, as an ICU locale identifier ("en_US", "de_CH").
//
// By default it follows the system (LC_ALL, LC_MESSAGES, LANG, as Qt reads
// them); the application's language and region settings can replace it with
// setCurrent(). Reading and setting are safe from any thread.
class Locale {
public:
    explicit Locale(QString identifier);

    // The locale in effect now.
    static Locale current();
    // Makes `identifier` the current locale; an empty identifier returns to
    // the system's.
    static void setCurrent(const QString& identifier);

    const QString& identifier() const { return identifier_; }
    // The region the identifier names explicitly ("CH" for "de_CH"), upper
    // case; nothing when it names none ("de", "C").
    std::optional<QString> regionCode() const;
    // The ISO 4217 code of the region's currency ("CHF" for "de_CH"), from
    // ICU's data (a "@currency=" keyword in the identifier wins); nothing when
    // the locale names no region or the region has no currency ("XXX").
    std::optional<QString> currencyCode() const;
    // Whether paper in the locale's region is usually US Letter (the United
    // States, Canada, Mexico and a few more, by ICU's data) rather than A4.
    // A locale without a region counts as its language's likeliest one.
    bool usesLetterPaper() const;

private:
    QString identifier_;
};

} // namespace qb::foundation
