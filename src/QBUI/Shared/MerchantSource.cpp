/*
 * Keeps two settings as lists of raw strings, the order of the sources and the ones switched off,
 * and turns them into enumeration values on reading. Unknown or repeated names drop out, and
 * storedOrder() fills in what is missing, so later code can count on a complete order.
 * activeOrder() joins both settings. moveOneStep() and dropOnSource() work on the order passed in
 * rather than on a fresh read, and return the new order once saveOrder() has written it, so a
 * caller that keeps a list should replace it with the returned one.
 */
#include "MerchantSource.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace qb::ui {

namespace {

// A stored value of any other kind, or a list holding anything but text,
// reads as absent.
std::optional<QStringList> stringList(const foundation::Defaults& defaults, QStringView key)
{
    const std::optional<QVariantList> stored = defaults.list(key.toString());
    if (!stored)
        return std::nullopt;
    QStringList strings;
    strings.reserve(stored->size());
    for (const QVariant& entry : *stored) {
        // One entry of another type rejects the whole list, not just that entry, so callers fall
        // back to their defaults instead of using half a setting.
        if (entry.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(entry.toString());
    }
    return strings;
}

} // namespace

QString sourceTitle(MerchantSource source)
{
    switch (source) {
    case MerchantSource::rules:
        return QCoreApplication::translate("MerchantSource", "Your rules");
    case MerchantSource::knownInFileName:
        return QCoreApplication::translate("MerchantSource", "A known merchant in the file name");
    case MerchantSource::fileNameAsWritten:
        return QCoreApplication::translate("MerchantSource", "The file name as written");
    case MerchantSource::knownInText:
        return QCoreApplication::translate("MerchantSource", "A known merchant at the top of the receipt");
    }
    // Reached only by a value outside the cases above. The switch has no default, so a compiler
    // that checks switches can point out a newly added source.
    return {};
}

QString sourceDetail(MerchantSource source)
{
    switch (source) {
    case MerchantSource::rules:
        return QCoreApplication::translate("MerchantSource",
                                           "A rule on the receipt’s text or its file’s name, from Settings > "
                                           "Rules. Off, no rule runs, so rules don’t set a category or book "
                                           "either.");
    case MerchantSource::knownInFileName:
        return QCoreApplication::translate(
            "MerchantSource", "“Costco (8893).png” is Costco, when Costco is one of your merchants.");
    case MerchantSource::fileNameAsWritten:
        return QCoreApplication::translate(
            "MerchantSource", "“Costco (8893).png” is “Costco (8893)”. Names a camera, scanner or "
                              "screenshot app gives, such as IMG_1234, are skipped.");
    case MerchantSource::knownInText:
        return QCoreApplication::translate(
            "MerchantSource", "One of your merchants, found in the first lines of the receipt, such "
                              "as COSTCO under the store’s address.");
    }
    return {};
}

QSet<MerchantSource> offByDefault()
{
    return {MerchantSource::fileNameAsWritten};
}

QList<MerchantSource> storedOrder(const foundation::Defaults& defaults)
{
    QList<MerchantSource> order;
    // An absent or unusable list counts as empty; the second loop then builds the full order as
    // declared.
    for (const QString& raw : stringList(defaults, merchantSourceOrderKey).value_or(QStringList())) {
        const std::optional<MerchantSource> source = foundation::fromRaw<MerchantSource>(raw);
        if (source && !order.contains(*source))
            order.append(*source);
    }
    // A missing source goes right after the furthest-back of the sources
    // declared before it, so a stored order written before a source existed
    // keeps the person's order and puts the newcomer near its default place.
    constexpr auto declared = foundation::allCases<MerchantSource>();
    for (std::size_t i = 0; i < declared.size(); ++i) {
        if (order.contains(declared[i]))
            continue;
        qsizetype insertAt = 0;
        // Earlier sources are already in the list here, because the outer loop inserts each
        // missing one before going on. With A, B, C, D declared and D, B stored: A goes to 0,
        // giving A, D, B; then C goes after B, at 3, giving A, D, B, C.
        for (std::size_t earlier = 0; earlier < i; ++earlier)
            insertAt = std::max(insertAt, order.indexOf(declared[earlier]) + 1);
        order.insert(insertAt, declared[i]);
    }
    return order;
}

QSet<MerchantSource> sourcesOff(const foundation::Defaults& defaults)
{
    const std::optional<QStringList> stored = stringList(defaults, merchantSourcesOffKey);
    if (!stored)
        return offByDefault();
    QSet<MerchantSource> off;
    // Unknown names are skipped, so a list of nothing but unknown names leaves every source on;
    // the defaults do not come back for it.
    for (const QString& raw : *stored) {
        if (const std::optional<MerchantSource> source = foundation::fromRaw<MerchantSource>(raw))
            off.insert(*source);
    }
    return off;
}

QList<MerchantSource> activeOrder(const foundation::Defaults& defaults)
{
    const QSet<MerchantSource> off = sourcesOff(defaults);
    QList<MerchantSource> active;
    for (MerchantSource source : storedOrder(defaults)) {
        if (!off.contains(source))
            active.append(source);
    }
    return active;
}

void setOn(MerchantSource source, bool on, foundation::Defaults& defaults)
{
    // Starts from the effective set, defaults included. With nothing stored, turning rules off
    // therefore writes both rules and fileNameAsWritten, and turning fileNameAsWritten on writes
    // an empty list.
    QSet<MerchantSource> off = sourcesOff(defaults);
    if (on)
        off.remove(source);
    else
        off.insert(source);
    QStringList raws;
    for (MerchantSource each : off)
        raws.append(foundation::rawValue(each));
    // QSet iterates in no fixed order; sorting makes the same set always write the same list.
    raws.sort(Qt::CaseSensitive);
    defaults.setValue(merchantSourcesOffKey.toString(), raws);
}

// Checks nothing: gaps or repeats in the list are written too, and storedOrder() mends them on the
// next read.
void saveOrder(const QList<MerchantSource>& order, foundation::Defaults& defaults)
{
    QStringList raws;
    raws.reserve(order.size());
    for (MerchantSource source : order)
        raws.append(foundation::rawValue(source));
    defaults.setValue(merchantSourceOrderKey.toString(), raws);
}

QString merchantSourceDragText(MerchantSource source)
{
    return merchantSourceDragPrefix.toString() + foundation::rawValue(source);
}

std::optional<QList<MerchantSource>> moveOneStep(const QList<MerchantSource>& order, MerchantSource source,
                                                 MoveDirection direction, foundation::Defaults& defaults)
{
    const qsizetype from = order.indexOf(source);
    if (from < 0)
        return std::nullopt;
    const qsizetype to = direction == MoveDirection::up ? from - 1 : from + 1;
    // The first source cannot go up (0 becomes -1), nor the last one down.
    if (to < 0 || to >= order.size())
        return std::nullopt;
    QList<MerchantSource> moved = order;
    moved.swapItemsAt(from, to);
    saveOrder(moved, defaults);
    return moved;
}

std::optional<QList<MerchantSource>> dropOnSource(const QList<MerchantSource>& order, QStringView droppedText,
                                                  MerchantSource target, foundation::Defaults& defaults)
{
    if (!droppedText.startsWith(merchantSourceDragPrefix))
        return std::nullopt;
    // Slicing relies on the prefix check above, which ensures the text is at least that long.
    const std::optional<MerchantSource> dragged =
        foundation::fromRaw<MerchantSource>(droppedText.sliced(merchantSourceDragPrefix.size()));
    if (!dragged || *dragged == target)
        return std::nullopt;
    const qsizetype from = order.indexOf(*dragged);
    const qsizetype to = order.indexOf(target);
    if (from < 0 || to < 0)
        return std::nullopt;
    QList<MerchantSource> moved = order;
    // The dragged source takes the target's index, so it lands after the target when moved down
    // and before it when moved up. In A, B, C, D, dropping A on C gives B, C, A, D; dropping D on
    // B gives A, D, B, C.
    moved.move(from, to);
    saveOrder(moved, defaults);
    return moved;
}

} // namespace qb::ui
