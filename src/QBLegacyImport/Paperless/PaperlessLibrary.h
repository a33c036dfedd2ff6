#pragma once

#include "PaperlessImportError.h"

#include "QBLegacyImport/Store/Database.h"

#include "QBCore/Model/CustomFieldKind.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Result.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace qb::legacyimport {

// One custom value of a Paperless receipt.
struct PaperlessValue {
    std::variant<QString, foundation::Decimal, foundation::Date, bool> value;

    friend bool operator==(const PaperlessValue&, const PaperlessValue&) = default;
};

// A custom item that is a field (custom id 20 and above).
struct PaperlessField {
    qint64 pk = 0;
    QString name;
    core::CustomFieldKind kind = core::CustomFieldKind::text;
    QList<qint64> typePKs;

    static std::optional<PaperlessField> fromRow(const Database::NamedRow& row,
                                                 const QList<std::pair<qint64, qint64>>& typePairs);
    friend bool operator==(const PaperlessField&, const PaperlessField&) = default;
};

// A data type (a kind of document).
struct PaperlessType {
    qint64 pk = 0;
    qint64 typeID = 0;
    QString name;

    static std::optional<PaperlessType> fromRow(const Database::NamedRow& row);
    friend bool operator==(const PaperlessType&, const PaperlessType&) = default;
};

struct PaperlessCollection {
    enum class Kind { library, plain, smart };

    qint64 pk = 0;
    QString name;
    Kind kind = Kind::plain;
    std::optional<qint64> parentPK;
    qint64 sortIndex = 0;

    static std::optional<PaperlessCollection> fromRow(const Database::NamedRow& row);
    friend bool operator==(const PaperlessCollection&, const PaperlessCollection&) = default;
};

// One receipt of the library, with what the other tables say of it.
struct PaperlessItem {
    qint64 pk = 0;
    std::optional<QString> merchant;
    std::optional<foundation::Date> date;
    std::optional<foundation::Date> importDate;
    std::optional<foundation::Decimal> amount;
    std::optional<QString> amountText;
    std::optional<foundation::Decimal> tax;
    std::optional<foundation::Decimal> tip;
    std::optional<QString> notes;
    std::optional<QString> ocrText;
    std::optional<QString> path;
    std::optional<QString> originalFileName;
    bool inInbox = false;
    bool inTrash = false;
    bool reimbursable = false;
    std::optional<QString> category;
    std::optional<QString> subCategory;
    std::optional<qint64> paymentKind;
    std::optional<QString> paymentName;
    std::optional<qint64> typePK;
    QStringList tags;
    QList<qint64> collectionPKs;
    QMap<qint64, PaperlessValue> values;
    QMap<int, QString> legacyCustom;
    QStringList lineItems;

    // The currency the amount's text names (a code standing alone, then the
    // known symbols), else one decided from `fallback`.
    QString currencyCode(const QString& fallback) const;

    friend bool operator==(const PaperlessItem&, const PaperlessItem&) = default;
};

// Everything a Paperless library's store holds that an import uses.
struct PaperlessLibrary {
    // The store's own identifier, made with it and never changed: Z_UUID, or
    // where that is missing the store UUID written into its metadata;
    // "unknown" when the store holds neither.
    QString uuid = QStringLiteral("unknown");
    QList<PaperlessItem> items;
    QList<PaperlessField> fields;
    QList<PaperlessType> types;
    QList<PaperlessCollection> collections;
    QMap<int, QString> legacyCustomNames;

    // Reads the copied store: notALibrary without a receipts table,
    // unreadable when a statement fails.
    static foundation::Result<PaperlessLibrary, PaperlessImportError> read(const QString& storePath);
};

} // namespace qb::legacyimport
