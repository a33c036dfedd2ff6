/*
 * Looks up a symbol and a colour for a category name in a fixed table of Greek and English names.
 * Table keys and looked-up names both pass through matchKey(), so the two sides agree on spelling
 * variants; the table is built on the first call and shared after that.
 */
#include "LegacyCategoryStyle.h"

#include "QBCore/Queries/TextMatching.h"

#include <QStringList>

namespace qb::legacyimport::LegacyCategoryStyle {

// Decides when two names are the same; a lookup in styles() with a name that has not gone through
// here may miss.
QString matchKey(const QString& name)
{
    return core::foldForMatching(name);
}

const QHash<QString, Style>& styles()
{
    // A function-local static: C++ runs the lambda once, on first use, even with several threads
    // calling.
    static const QHash<QString, Style> table = [] {
        struct Entry {
            QStringList names;
            Style style;
        };
        const QList<Entry> entries = {
            {{QStringLiteral("Γενικά Έξοδα"), QStringLiteral("General Expenses")},
             {QStringLiteral("tray"), QStringLiteral("#8E8E93")}},
            {{QStringLiteral("Διασκέδαση"), QStringLiteral("Entertainment")},
             {QStringLiteral("theatermasks"), QStringLiteral("#BF5AF2")}},
            {{QStringLiteral("Εκπαίδευση"), QStringLiteral("Education")},
             {QStringLiteral("graduationcap"), QStringLiteral("#5E5CE6")}},
            {{QStringLiteral("Ένδυση"), QStringLiteral("Clothing")},
             {QStringLiteral("tshirt"), QStringLiteral("#FF375F")}},
            {{QStringLiteral("Υγεία"), QStringLiteral("Medical/Dental"), QStringLiteral("Medical")},
             {QStringLiteral("cross.case"), QStringLiteral("#FF453A")}},
            {{QStringLiteral("Υπηρεσίες"), QStringLiteral("Services")},
             {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("#64D2FF")}},
            {{QStringLiteral("Λογαριασμοί"), QStringLiteral("Utilities"), QStringLiteral("Bills")},
             {QStringLiteral("bolt"), QStringLiteral("#FFD60A")}},
            // The second "Transportations" starts with a Greek capital Tau.
            {{QStringLiteral("Μεταφορές"), QStringLiteral("Transportations"),
              QStringLiteral("\u03A4ransportations"), QStringLiteral("Transport")},
             {QStringLiteral("car"), QStringLiteral("#0A84FF")}},
            {{QStringLiteral("Καύσιμα"), QStringLiteral("Fuel")},
             {QStringLiteral("fuelpump"), QStringLiteral("#FF9F0A")}},
            {{QStringLiteral("Τρόφιμα"), QStringLiteral("Household"), QStringLiteral("Groceries")},
             {QStringLiteral("cart"), QStringLiteral("#30D158")}},
            {{QStringLiteral("Φαγητό"), QStringLiteral("Food")},
             {QStringLiteral("fork.knife"), QStringLiteral("#FF9F0A")}},
            {{QStringLiteral("Personal Care")}, {QStringLiteral("heart"), QStringLiteral("#FF375F")}},
        };
        QHash<QString, Style> map;
        for (const Entry& entry : entries) {
            // Every name of an entry gets its own copy of the style. Should two names fold to one
            // key, the later insert replaces the earlier, so the order of the list would decide.
            for (const QString& name : entry.names)
                map.insert(matchKey(name), entry.style);
        }
        return map;
    }();
    return table;
}

Style style(const QString& name)
{
    // "FUEL" folds to the key of "Fuel" and gives "fuelpump"; a name not in the table, such as
    // "Gifts", gives the fallback.
    return styles().value(matchKey(name), Style{QStringLiteral("tag"), QStringLiteral("#8E8E93")});
}

} // namespace qb::legacyimport::LegacyCategoryStyle
