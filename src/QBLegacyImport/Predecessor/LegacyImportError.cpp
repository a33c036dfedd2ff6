/*
 * Builds the one-line log text of an import error from its kind, detail and reason.
 */
#include "LegacyImportError.h"

namespace qb::legacyimport {

QString LegacyImportError::description() const
{
    QString name;
    // There is no default branch: a kind added to the enum needs a case here, or its text lacks a
    // name.
    switch (kind) {
    case Kind::sidecarCopyMismatch:
        name = QStringLiteral("sidecarCopyMismatch");
        break;
    case Kind::unreadable:
        name = QStringLiteral("unreadable");
        break;
    case Kind::libraryNotFound:
        name = QStringLiteral("libraryNotFound");
        break;
    case Kind::notAQuillbinLibrary:
        name = QStringLiteral("notAQuillbinLibrary");
        break;
    case Kind::unknownModelVersion:
        name = QStringLiteral("unknownModelVersion");
        break;
    case Kind::writeAheadLogNotApplied:
        name = QStringLiteral("writeAheadLogNotApplied");
        break;
    case Kind::fileSystem:
        name = QStringLiteral("fileSystem");
        break;
    }
    // With detail "a.db" and reason "disk full" the text reads "fileSystem: a.db (disk full)";
    // empty parts leave no punctuation behind.
    QString text = detail.isEmpty() ? name : name + QStringLiteral(": ") + detail;
    if (!reason.isEmpty())
        text += QStringLiteral(" (") + reason + u')';
    return text;
}

} // namespace qb::legacyimport
