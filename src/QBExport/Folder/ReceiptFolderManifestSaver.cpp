#include "ReceiptFolderManifestSaver.h"

#include "Platform/Foundation/Uuid.h"

namespace qb::exporting::ReceiptFolder {

QByteArray ManifestSaver::encoded(const Manifest& manifest)
{
    qsizetype length = 0;
    for (auto it = manifest.files.cbegin(); it != manifest.files.cend(); ++it) {
        const auto known = byId_.constFind(it.key());
        if (known == byId_.cend()) {
            const QString text = foundation::uuid::toString(it.key());
            const auto added =
                members_.insert_or_assign(text, Member{*it, Manifest::encodedFile(text, *it)}).first;
            byId_.insert(it.key(), added);
        } else if ((*known)->second.entry != *it) {
            (*known)->second = Member{*it, Manifest::encodedFile((*known)->first, *it)};
        }
    }
    // Every entry is known now; more known ones than entries were dropped.
    if (byId_.size() != manifest.files.size()) {
        for (auto it = byId_.begin(); it != byId_.end();) {
            if (manifest.files.contains(it.key())) {
                ++it;
                continue;
            }
            members_.erase(it.value());
            it = byId_.erase(it);
        }
    }
    for (const auto& [text, member] : members_)
        length += member.text.size() + 1;
    QByteArray files;
    files.reserve(length);
    for (const auto& [text, member] : members_) {
        if (!files.isEmpty())
            files.append(',');
        files.append(member.text);
    }
    return manifest.encodedAround(files);
}

} // namespace qb::exporting::ReceiptFolder
