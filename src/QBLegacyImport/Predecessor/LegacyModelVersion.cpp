/*
 * Describes the tables and columns of four generations of a Core Data store and works out which
 * generation a given SQLite file belongs to. makeEntities builds the shapes step by step,
 * entities() keeps them for the life of the program, and entity() hands out references into that
 * cache. detect() turns the shapes into sets of column names and compares these with the columns
 * the file has. An attribute or relationship renamed in makeEntities therefore also changes which
 * stores are recognised.
 */
#include "LegacyModelVersion.h"

#include "QBLegacyImport/Store/Database.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace qb::legacyimport {

// Matches the model's own spelling, case included: "afm" is found among the receipts' attributes,
// the column name "ZAFM" is not.
std::optional<LegacyAttributeKind> LegacyEntityShape::attribute(const QString& name) const
{
    for (const auto& [attribute, kind] : attributes) {
        if (attribute == name)
            return kind;
    }
    return std::nullopt;
}

// Searches the to-one relationships alone, so the name of a plain attribute gives none.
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
    // For version 1 of the accounts the result is Z_PK, Z_ENT, Z_OPT, ZNAME, ZETOS, ZSTOXOS.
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
    // No version adds to the categories, so they cannot tell versions apart. The accounts gain at
    // least one column at each step, which keeps the four column sets distinct.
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
    // The steps add up rather than exclude each other: version 3 passes this test and the next, so
    // its templates have both "perigrafi" and "vatPercent".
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
    // The range is checked before the cast, because entities() uses the value as a list index. A
    // new version has to be added here, in allVersions() and in entities() together.
    if (raw < 1 || raw > 4)
        return std::nullopt;
    return static_cast<LegacyModelVersion>(raw);
}

QString modelName(LegacyModelVersion version)
{
    // The first model carries no number; version 3 gives "ReceiptsList_DataModel 3".
    if (version == LegacyModelVersion::v1)
        return QStringLiteral("ReceiptsList_DataModel");
    return QStringLiteral("ReceiptsList_DataModel ") + QString::number(static_cast<int>(version));
}

const QList<LegacyEntityShape>& entities(LegacyModelVersion version)
{
    // Built once, on the first call. The references that entities() and entity() return stay valid
    // because this list is never changed or destroyed before the program ends.
    static const QList<QList<LegacyEntityShape>> all = {makeEntities(1), makeEntities(2), makeEntities(3),
                                                        makeEntities(4)};
    // Versions count from 1 and the list from 0, so v4 is at index 3.
    return all[static_cast<int>(version) - 1];
}

const LegacyEntityShape& entity(LegacyModelVersion version, const QString& name)
{
    const QList<LegacyEntityShape>& shapes = entities(version);
    for (const LegacyEntityShape& shape : shapes) {
        if (shape.entity == name)
            return shape;
    }
    // The name must be one of the four entity constants; any other is a programming error and
    // undefined behaviour, not a lookup that reports failure.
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
    // Having the table is not enough: its first row must also hold a store identifier that is not
    // blank.
    auto metadata = db.query(QStringLiteral("SELECT Z_UUID FROM Z_METADATA"));
    if (!metadata || metadata->isEmpty() || !metadata->front().value(0).nonBlankText())
        return LegacyImportError{Kind::notAQuillbinLibrary, {}};
    auto entityRows = db.query(QStringLiteral("SELECT Z_NAME FROM Z_PRIMARYKEY"));
    if (!entityRows)
        return LegacyImportError{Kind::notAQuillbinLibrary, {}};
    // The entities as the store itself lists them. Each one looked for below must appear here and
    // also have its table.
    QSet<QString> entityNames;
    for (const auto& row : *entityRows) {
        if (auto name = row.value(0).stringValue())
            entityNames.insert(*name);
    }

    // The columns of each entity that some version reads. The real models
    // carry more (a picture kept through a value transformer, Core Data's
    // own bookkeeping): those are no one's to tell versions apart by.
    QHash<QString, QSet<QString>> readByAny;
    // The union over all versions, so for the accounts it equals the columns of version 4, the
    // largest.
    for (LegacyModelVersion version : allVersions()) {
        for (const LegacyEntityShape& shape : entities(version)) {
            const QStringList columns = shape.columns();
            readByAny[shape.entity].unite(QSet<QString>(columns.begin(), columns.end()));
        }
    }
    QHash<QString, QSet<QString>> present;
    for (auto it = readByAny.cbegin(); it != readByAny.cend(); ++it) {
        const QString table = QStringLiteral("Z") + it.key().toUpper();
        if (!entityNames.contains(it.key()) || !db.hasTable(table))
            return LegacyImportError{Kind::unknownModelVersion, {}};
        auto columns = db.columns(table);
        if (!columns)
            return LegacyImportError{Kind::unknownModelVersion, {}};
        // Intersecting drops the columns that no version reads, so that an extra one cannot spoil
        // the exact comparison below.
        present.insert(it.key(), QSet<QString>(columns->begin(), columns->end()).intersect(it.value()));
    }

    // A version fits when the columns it reads are there and no column that
    // only another version reads is.
    QList<LegacyModelVersion> fitting;
    for (LegacyModelVersion version : allVersions()) {
        // The sets must be equal, not merely contain each other. A version 2 store has ZONOMA,
        // which version 1 does not read, and lacks ZELEGXOSAFM, which version 3 needs, so version
        // 2 alone fits.
        const bool fits = std::all_of(
            entities(version).begin(), entities(version).end(), [&](const LegacyEntityShape& shape) {
                const QStringList wanted = shape.columns();
                return present.value(shape.entity) == QSet<QString>(wanted.begin(), wanted.end());
            });
        if (fits)
            fitting.append(version);
    }
    // The column sets differ between versions, so two can never fit at once; a mixture, such as
    // ZAUTOCOMPLETE without ZELEGXOSAFM, fits none.
    if (fitting.size() != 1)
        return LegacyImportError{Kind::unknownModelVersion, {}};
    return fitting.front();
}

} // namespace LegacyModel

} // namespace qb::legacyimport
