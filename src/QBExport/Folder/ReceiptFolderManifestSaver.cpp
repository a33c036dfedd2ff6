/*
 * Keeps the encoded text of each manifest entry between saves and re-encodes only what differs
 * from the last call. encodedParts() compares the manifest with the entries it knows, put()
 * updates the group an identifier belongs to, and stale groups are joined anew before the pieces
 * are handed out. Groups and their members are sorted maps, so walking them gives the order
 * Manifest::encoded() sorts into.
 */
#include "ReceiptFolderManifestSaver.h"

#include "Platform/Foundation/Uuid.h"

#include <vector>

namespace qb::exporting::ReceiptFolder {

void ManifestSaver::put(const QUuid& id, const Manifest::Entry* entry)
{
    const QString text = foundation::uuid::toString(id);
    // Made on first use; a group that later loses its last member stays in the map with an empty
    // text.
    Group& group = groups_[text.left(2)];
    if (entry) {
        group.members[text] = Manifest::encodedFile(text, *entry);
        known_.insert(id, *entry);
    } else {
        group.members.erase(text);
        known_.remove(id);
    }
    group.stale = true;
}

QByteArray ManifestSaver::Parts::joined() const
{
    qsizetype length = 0;
    for (const QByteArray& piece : pieces)
        length += piece.size();
    QByteArray bytes;
    bytes.reserve(length);
    for (const QByteArray& piece : pieces)
        bytes.append(piece);
    return bytes;
}

// Once primed, a changed entry missing from `touched` keeps its old text in the output. The
// folder, index and two sets are encoded afresh on each call and need no such notice.
ManifestSaver::Parts ManifestSaver::encodedParts(const Manifest& manifest, const QSet<QUuid>* touched)
{
    const auto update = [&](const QUuid& id) {
        const auto entry = manifest.files.constFind(id);
        const auto known = known_.constFind(id);
        if (entry == manifest.files.cend()) {
            if (known != known_.cend())
                put(id, nullptr);
        } else if (known == known_.cend() || *known != *entry) {
            put(id, &*entry);
        }
    };
    if (!touched || !primed_) {
        for (auto it = manifest.files.cbegin(); it != manifest.files.cend(); ++it)
            update(it.key());
        // Every entry is known now; more known ones than entries were dropped.
        if (known_.size() != manifest.files.size()) {
            // Collected first because put() removes from known_, which must not change while it is
            // being walked.
            std::vector<QUuid> gone;
            for (auto it = known_.cbegin(); it != known_.cend(); ++it)
                if (!manifest.files.contains(it.key()))
                    gone.push_back(it.key());
            for (const QUuid& id : gone)
                put(id, nullptr);
        }
        primed_ = true;
    } else {
        for (const QUuid& id : *touched)
            update(id);
    }

    for (auto& [prefix, group] : groups_) {
        if (!group.stale)
            continue;
        // A fresh array, so that parts handed out before keep their bytes.
        QByteArray joined;
        for (const auto& [text, member] : group.members) {
            if (!joined.isEmpty())
                joined.append(',');
            joined.append(member);
        }
        group.joined = std::move(joined);
        group.stale = false;
    }
    static const QByteArray comma(",");
    auto [before, after] = manifest.encodedAroundParts();
    Parts parts;
    // At most a comma and a text per group, plus the two outer parts: three filled groups make 3 +
    // 2 + 2 = 7 pieces, within the 8 reserved.
    parts.pieces.reserve(groups_.size() * 2 + 2);
    parts.pieces.push_back(std::move(before));
    bool first = true;
    for (const auto& [prefix, group] : groups_) {
        // An emptied group would otherwise leave two commas in a row, which is not valid JSON.
        if (group.joined.isEmpty())
            continue;
        if (!first)
            parts.pieces.push_back(comma);
        // QByteArray shares its data on copying, so this costs a reference count and not the
        // group's bytes.
        parts.pieces.push_back(group.joined);
        first = false;
    }
    parts.pieces.push_back(std::move(after));
    return parts;
}

} // namespace qb::exporting::ReceiptFolder
