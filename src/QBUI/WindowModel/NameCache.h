#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace qb::objectstore {
class ModelContext;
}

namespace qb::ui {

// The names of the objects that search tokens and smart-folder rules refer
// to by UUID alone (categories, books, tags, document types, payment cards,
// folders), for one window. A miss looks the id up in the store and keeps
// the answer, also "names nothing", so every later call for the same id is a
// lookup in memory until clear(). The window model clears it at every
// reload, so a changed or deleted object then shows its current state.
//
// Not observed: reading or filling it never makes a view redraw. GUI thread
// only, with the window's main context.
class NameCache {
public:
    // The name of the object whose `id` is `id`, or none when no object of
    // the kinds above has it. Kinds are tried in the order ReceiptCategory,
    // Book, ReceiptTag, DocumentType, PaymentCard, Folder; the first that
    // yields an object answers; a failed fetch goes on with the next kind.
    std::optional<QString> cachedName(const QUuid& id, objectstore::ModelContext& context);

    void clear() { names_.clear(); }
    qsizetype size() const { return names_.size(); }

private:
    QHash<QUuid, std::optional<QString>> names_;
};

} // namespace qb::ui
