/*
 * Decides what to do with each wanted file in path order, then which purged copies to remove. The
 * state and occupied functions describe the disk before any action runs, so claims made earlier in
 * the plan are known only through the lower-cased paths in the taken set. For a wanted file the
 * choices are tried in order: keep the recorded copy, move it, adopt a matching file, write a new
 * one. The " (n)" names that freePath gives are the ones isNumberedVariant recognises on a later
 * run.
 */
#include "ReceiptFolderPlan.h"

#include "Platform/Foundation/Uuid.h"

#include <algorithm>
#include <cmath>

namespace qb::exporting::ReceiptFolder {

namespace {

struct Split {
    QString folder; // with its trailing "/", or empty
    QString stem;   // the last component without its extension
    QString extension;
};

Split split(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    Split parts;
    parts.folder = path.left(slash + 1);
    const QString last = path.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // A dot that is first or last in the name starts no extension: ".pdf" and "x." are all stem,
    // while "a.b.pdf" splits into "a.b" and "pdf".
    if (dot > 0 && dot < last.size() - 1) {
        parts.stem = last.left(dot);
        parts.extension = last.mid(dot + 1);
    } else {
        parts.stem = last;
    }
    return parts;
}

bool occupiedAt(const QString& path, const StateFunction& state, const OccupiedFunction& occupied)
{
    // The state function knows regular files alone, so a caller passes the other one to keep new
    // names clear of folders and links too.
    return occupied ? occupied(path) : state(path).has_value();
}

} // namespace

bool plainLess(const QString& a, const QString& b)
{
    // Comparing whole code points rather than UTF-16 units puts U+1F600 after U+FF5E; by units its
    // surrogate 0xD83D would come first.
    const QList<uint> left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

bool isUnchanged(const Manifest::Entry& entry, const std::optional<FileState>& state)
{
    return state && state->size == entry.size &&
           std::abs(state->modified.timeIntervalSinceReferenceDate() -
                    entry.modified.timeIntervalSinceReferenceDate()) < 1.0;
}

QString freePath(const QString& path, const QSet<QString>& taken, const StateFunction& state,
                 const OccupiedFunction& occupied)
{
    if (!taken.contains(path.toLower()) && !occupiedAt(path, state, occupied))
        return path;
    const Split parts = split(path);
    for (qint64 n = 2;; ++n) {
        QString candidate = parts.folder + parts.stem + QStringLiteral(" (%1)").arg(n);
        if (!parts.extension.isEmpty())
            candidate += u'.' + parts.extension;
        if (taken.contains(candidate.toLower()))
            continue;
        if (!occupiedAt(candidate, state, occupied))
            return candidate;
    }
}

bool isNumberedVariant(const QString& current, const QString& wanted)
{
    const Split a = split(current.toLower());
    const Split b = split(wanted.toLower());
    if (a.folder != b.folder || a.extension != b.extension)
        return false;
    const QString prefix = b.stem + QStringLiteral(" (");
    if (!a.stem.startsWith(prefix) || !a.stem.endsWith(u')'))
        return false;
    const QString number = a.stem.mid(prefix.size(), a.stem.size() - prefix.size() - 1);
    if (number.isEmpty())
        return false;
    // A sign is let through, so "x (+2)" counts as a variant of "x", but "x (+)" does not. The
    // digits must be ASCII, and toLongLong then refuses a number too large for 64 bits.
    qsizetype first = (number[0] == u'+' || number[0] == u'-') ? 1 : 0;
    if (first == number.size())
        return false;
    for (qsizetype i = first; i < number.size(); ++i)
        if (number[i] < u'0' || number[i] > u'9')
            return false;
    bool ok = false;
    number.toLongLong(&ok);
    return ok;
}

std::vector<Action> plan(const QList<Wanted>& wanted, const Manifest& manifest, const StateFunction& state,
                         const OccupiedFunction& occupied)
{
    QSet<QUuid> wantedIDs;
    for (const Wanted& file : wanted)
        wantedIDs.insert(file.attachmentID);
    QSet<QString> taken;

    for (auto it = manifest.files.cbegin(); it != manifest.files.cend(); ++it) {
        const std::optional<FileState> now = state(it->path);
        if (!now)
            continue;
        // An unchanged copy that is still wanted may yet move, so its path is not claimed here.
        // What is claimed are recorded files that stay put: changed ones, and those no longer
        // wanted.
        if (wantedIDs.contains(it.key()) && isUnchanged(*it, now))
            continue;
        taken.insert(it->path.toLower());
    }
    // Each wanted path lower-cased and its order key made once, not at every
    // comparison.
    struct Keyed {
        QList<uint> key;
        QString lower;
        const Wanted* file;
    };
    std::vector<Keyed> sorted;
    sorted.reserve(static_cast<std::size_t>(wanted.size()));
    for (const Wanted& file : wanted) {
        QString lower = file.path.toLower();
        QList<uint> key = lower.normalized(QString::NormalizationForm_C).toUcs4();
        sorted.push_back({std::move(key), std::move(lower), &file});
    }
    // Copies already in place claim their paths before any other file is planned. Otherwise a file
    // earlier in the order that wants the same path and has the same bytes could adopt a copy
    // recorded for another attachment.
    for (const Keyed& keyed : sorted) {
        const auto entry = manifest.files.constFind(keyed.file->attachmentID);
        if (entry != manifest.files.cend() && entry->path.toLower() == keyed.lower &&
            isUnchanged(*entry, state(entry->path)))
            taken.insert(keyed.lower);
    }
    // The order decides who gets a contested name, so it follows the paths and not the caller's
    // list; equal paths keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) {
        return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end());
    });

    std::vector<Action> actions;
    for (const Keyed& keyed : sorted) {
        const Wanted& file = *keyed.file;
        const auto entry = manifest.files.constFind(file.attachmentID);
        if (entry != manifest.files.cend()) {
            const std::optional<FileState> now = state(entry->path);
            if (isUnchanged(*entry, now)) {
                if (entry->path.toLower() == keyed.lower)
                    continue;
                // A copy at "x (2).pdf" stays there while "x.pdf" is in use. Without this,
                // freePath would find "x (2).pdf" occupied by the copy itself and move it to "x
                // (3).pdf", and so on at each run. Once "x.pdf" is free, the copy moves there.
                if (isNumberedVariant(entry->path, file.path) &&
                    (taken.contains(keyed.lower) || state(file.path).has_value())) {
                    taken.insert(entry->path.toLower());
                    continue;
                }
                const QString to = freePath(file.path, taken, state, occupied);
                taken.insert(to.toLower());
                actions.push_back(Action::move(file.attachmentID, entry->path, to));
                continue;
            }
            // The file was changed, so it is left on disk and only its entry goes. This must come
            // before the adopt or write below, which records a new entry under the same
            // identifier.
            if (now)
                actions.push_back(Action::forget(file.attachmentID));
        }
        const std::optional<FileState> there = state(file.path);
        // The size is compared before the hash, because asking for the hash reads the file's
        // bytes.
        if (there && !taken.contains(keyed.lower) && (!file.size || *file.size == there->size) &&
            file.sha256 && there->sha256 && there->sha256() == *file.sha256) {
            taken.insert(keyed.lower);
            actions.push_back(Action::adopt(file.attachmentID, file.path));
            continue;
        }
        const QString to = freePath(file.path, taken, state, occupied);
        taken.insert(to.toLower());
        actions.push_back(Action::write(file.attachmentID, to));
    }

    // A set has no fixed order, so the identifiers are sorted to give the same plan each time.
    QList<QUuid> purged = manifest.purged.values();
    std::sort(purged.begin(), purged.end(), [](const QUuid& a, const QUuid& b) {
        return foundation::uuid::toString(a) < foundation::uuid::toString(b);
    });
    for (const QUuid& id : std::as_const(purged)) {
        const auto entry = manifest.files.constFind(id);
        if (wantedIDs.contains(id) || entry == manifest.files.cend())
            continue;
        // A purged copy that was changed or is gone gets no action.
        if (isUnchanged(*entry, state(entry->path)))
            actions.push_back(Action::remove(id, entry->path));
    }
    return actions;
}

} // namespace qb::exporting::ReceiptFolder
