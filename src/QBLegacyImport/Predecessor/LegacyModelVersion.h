#pragma once

#include "LegacyImportError.h"

#include "Platform/Foundation/Result.h"

#include <QList>
#include <QString>

#include <optional>

namespace qb::legacyimport {

// The four data-model versions that wrote the predecessor's stores; the raw
// value is what an import records.
enum class LegacyModelVersion { v1 = 1, v2 = 2, v3 = 3, v4 = 4 };

// What one attribute of the predecessor's models holds.
enum class LegacyAttributeKind { text, integer, real, flag, decimal, date };

// One entity of a model version: its attributes and to-one relationships by
// name (each stored in the column "Z" followed by the name in capitals).
struct LegacyEntityShape {
    QString entity;
    QList<std::pair<QString, LegacyAttributeKind>> attributes;
    // Relationship name, then the entity it points to.
    QList<std::pair<QString, QString>> toOne;

    QString table() const { return QStringLiteral("Z") + entity.toUpper(); }
    std::optional<LegacyAttributeKind> attribute(const QString& name) const;
    std::optional<QString> relationshipTarget(const QString& name) const;
    // Z_PK, Z_ENT, Z_OPT, then one column per attribute and relationship.
    QStringList columns() const;
};

namespace LegacyModel {

inline const QString accounts = QStringLiteral("Accounts");
inline const QString categories = QStringLiteral("katigoria");
inline const QString templates = QStringLiteral("protipa");
inline const QString receipts = QStringLiteral("Apodikseis");

QList<LegacyModelVersion> allVersions();
std::optional<LegacyModelVersion> fromRaw(qint64 raw);
// "ReceiptsList_DataModel", then "ReceiptsList_DataModel 2" to 4.
QString modelName(LegacyModelVersion version);
// The four entities of the version, in the order above.
const QList<LegacyEntityShape>& entities(LegacyModelVersion version);
const LegacyEntityShape& entity(LegacyModelVersion version, const QString& name);

// The version whose model fits the store at `storePath`: the store must be
// SQLite with Core Data's bookkeeping tables (else notAQuillbinLibrary), and
// of the columns that any version reads, the store must hold exactly those
// of one version (else unknownModelVersion). Columns no version reads (the
// picture the models keep beside its file name, for one) do not count.
foundation::Result<LegacyModelVersion, LegacyImportError> detect(const QString& storePath);

} // namespace LegacyModel

} // namespace qb::legacyimport
