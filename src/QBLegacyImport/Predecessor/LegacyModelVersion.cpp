#include "LegacyModelVersion.h"

#include "QBLegacyImport/Store/Database.h"

#include <QSet>

namespace qb::legacyimport {

std::optional<LegacyAttributeKind> LegacyEntityShape::attribute(const QString& name) const
{
    for (const auto& [attribute, kind] : attributes) {
        if (attribute == name)
            return kind;
    }
    return std::nullopt;
}

std::optional<QString> LegacyEntityShape::relationshipTarget(const QString& name) const
{
    for (const auto& [relationship, target] : toOne) {
        if (relationship == name)
            return target;
    }
    return std::nullopt;
}

QStringList LegacyEntityShape::columns() const
{
    QStringList names = {QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
    for (const auto& attribute : attributes)
        names.append(QStringLiteral("Z") + attribute.first.toUpper());
    for (const auto& relationship : toOne)
        names.append(QStringLiteral("Z") + relationship.first.toUpper());
    return names;
}

namespace LegacyModel {

namespace {

using Kind = LegacyAttributeKind;

// The models as each version of the predecessor shipped them: every version
// adds to the one before.
QList<LegacyEntityShape> makeEntities(int version)
{
    LegacyEntityShape books{accounts,
                            {{QStringLiteral("name"), Kind::text},
                             {QStringLiteral("etos"), Kind::integer},
                             {QStringLiteral("stoxos"), Kind::real}},
                            {}};
    LegacyEntityShape kinds{categories, {{QStringLiteral("name"), Kind::text}}, {}};
    LegacyEntityShape presets{templates,
                              {{QStringLiteral("eponimia"), Kind::text},
                               {QStringLiteral("afm"), Kind::text},
                               {QStringLiteral("poso"), Kind::decimal}},
                              {{QStringLiteral("katigoria"), categories}}};
    LegacyEntityShape receiptsShape{
        receipts,
        {{QStringLiteral("eponimia"), Kind::text},
         {QStringLiteral("afm"), Kind::text},
         {QStringLiteral("arithmos"), Kind::text},
         {QStringLiteral("hmniaParast"), Kind::date},
         {QStringLiteral("poso"), Kind::decimal},
         {QStringLiteral("imageName"), Kind::text}},
        {{QStringLiteral("account"), accounts}, {QStringLiteral("katigoria"), categories}}};
    if (version >= 2) {
        books.attributes.append({{QStringLiteral("onoma"), Kind::text},
                                 {QStringLiteral("eponimo"), Kind::text},
                                 {QStringLiteral("sxolio"), Kind::text}});
        presets.attributes.append({QStringLiteral("perigrafi"), Kind::text});
        receiptsShape.attributes.append(
            {{QStringLiteral("perigrafi"), Kind::text}, {QStringLiteral("hminiaKatax"), Kind::date}});
    }
    if (version >= 3) {
        books.attributes.append({QStringLiteral("elegxosAfm"), Kind::flag});
        presets.attributes.append({QStringLiteral("vatPercent"), Kind::decimal});
        receiptsShape.attributes.append({QStringLiteral("vatPercent"), Kind::decimal});
    }
    if (version >= 4) {
        books.attributes.append({QStringLiteral("autoComplete"), Kind::integer});
        books.toOne.append({QStringLiteral("defaultKatigoria"), categories});
    }
    return {books, kinds, presets, receiptsShape};
}

} // namespace

QList<LegacyModelVersion> allVersions()
{
    return {LegacyModelVersion::v1, LegacyModelVersion::v2, LegacyModelVersion::v3, LegacyModelVersion::v4};
}

std::optional<LegacyModelVersion> fromRaw(qint64 raw)
{
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<LegacyModelVersion>(raw);
}

QString modelName(LegacyModelVersion version)
{
    if (version == LegacyModelVersion::v1)
        return QStringLiteral("ReceiptsList_DataModel");
    return QStringLiteral("ReceiptsList_DataModel ") + QString::number(static_cast<int>(version));
}

const QList<LegacyEntityShape>& entities(LegacyModelVersion version)
{
    static const QList<QList<LegacyEntityShape>> all = {makeEntities(1), makeEntities(2), makeEntities(3),
                                                        makeEntities(4)};
    return all[static_cast<int>(version) - 1];
}

const LegacyEntityShape& entity(LegacyModelVersion version, const QString& name)
{
    const QList<LegacyEntityShape>& shapes = entities(version);
    for (const LegacyEntityShape& shape : shapes) {
        if (shape.entity == name)
            return shape;
    }
    Q_UNREACHABLE();
}

foundation::Result<LegacyModelVersion, LegacyImportError> detect(const QString& storePath)
{
    using Kind = LegacyImportError::Kind;
    auto opened = Database::open(storePath);
    if (!opened)
        return LegacyImportError{Kind::notAQuillbinLibrary, {}};
    const Database& db = **opened;
    // Core Data's own bookkeeping: without it the file is no store of the
    // predecessor, whatever its other tables.
    if (!db.hasTable(QStringLiteral("Z_METADATA")) || !db.hasTable(QStringLiteral("Z_PRIMARYKEY")))
        return LegacyImportError{Kind::notAQuillbinLibrary, {}};
    auto metadata = db.query(QStringLiteral("SELECT Z_UUID FROM Z_METADATA"));
    if (!metadata || metadata->isEmpty() || !metadata->front().value(0).nonBlankText())
        return LegacyImportError{Kind::notAQuillbinLibrary, {}};
    auto entityRows = db.query(QStringLiteral("SELECT Z_NAME FROM Z_PRIMARYKEY"));
    if (!entityRows)
        return LegacyImportError{Kind::notAQuillbinLibrary, {}};
    QSet<QString> entityNames;
    for (const auto& row : *entityRows) {
        if (auto name = row.value(0).stringValue())
            entityNames.insert(*name);
    }

    QList<LegacyModelVersion> fitting;
    for (LegacyModelVersion version : allVersions()) {
        bool fits = true;
        for (const LegacyEntityShape& shape : entities(version)) {
            if (!entityNames.contains(shape.entity) || !db.hasTable(shape.table())) {
                fits = false;
                break;
            }
            auto columns = db.columns(shape.table());
            const QStringList wanted = shape.columns();
            if (!columns || QSet<QString>(columns->begin(), columns->end()) !=
                                QSet<QString>(wanted.begin(), wanted.end())) {
                fits = false;
                break;
            }
        }
        if (fits)
            fitting.append(version);
    }
    if (fitting.size() != 1)
        return LegacyImportError{Kind::unknownModelVersion, {}};
    return fitting.front();
}

} // namespace LegacyModel

} // namespace qb::legacyimport
