#include "ReceiptFolderManifestSaver.h"

#include "Platform/Foundation/Uuid.h"

#include <vector>

namespace qb::exporting::ReceiptFolder {

void ManifestSaver::put(const QUuid& id, const Manifest::Entry* entry)
{
    const QString text = foundation::uuid::toString(id);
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

QByteArray ManifestSaver::encoded(const Manifest& manifest, const QSet<QUuid>* touched)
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

    qsizetype length = 0;
    for (auto& [prefix, group] : groups_) {
        if (group.stale) {
            group.joined.clear();
            for (const auto& [text, member] : group.members) {
                if (!group.joined.isEmpty())
                    group.joined.append(',');
                group.joined.append(member);
            }
            group.stale = false;
        }
        length += group.joined.size() + 1;
    }
    QByteArray files;
    files.reserve(length);
    for (const auto& [prefix, group] : groups_) {
        if (group.joined.isEmpty())
            continue;
        if (!files.isEmpty())
            files.append(',');
        files.append(group.joined);
    }
    return manifest.encodedAround(files);
}

} // namespace qb::exporting::ReceiptFolder
