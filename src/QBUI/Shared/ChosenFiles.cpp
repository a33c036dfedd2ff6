/*
 * Remembers, per kind of choice, the folder in which a file chooser was last confirmed, and works
 * out which files the chooser was given. startChooser() sets the starting folder and hooks the
 * dialog's acceptance, which writes the folder that chooserFolder() reads next time. After
 * acceptance chosenFiles() weighs the dialog's own selection against the names typed in its field.
 */
#include "ChosenFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

namespace qb::ui {

namespace {

// These texts are the stored keys: changing one loses the folder remembered under it. `folders`
// leaves the switch for the final return, which also gives every path a value.
QString folderKey(ChoiceKind kind)
{
    switch (kind) {
    case ChoiceKind::receiptFiles:
        return QStringLiteral("chooserFolder.receiptFiles");
    case ChoiceKind::exports:
        return QStringLiteral("chooserFolder.exports");
    case ChoiceKind::backups:
        return QStringLiteral("chooserFolder.backups");
    case ChoiceKind::imports:
        return QStringLiteral("chooserFolder.imports");
    case ChoiceKind::libraries:
        return QStringLiteral("chooserFolder.libraries");
    case ChoiceKind::folders:
        break;
    }
    return QStringLiteral("chooserFolder.folders");
}

// Where the confirmed choice of `dialog` was made.
QString folderOfChoice(const QFileDialog& dialog)
{
    const QStringList chosen = dialog.selectedFiles();
    if (dialog.fileMode() == QFileDialog::Directory || chosen.isEmpty())
        return dialog.directory().absolutePath();
    return QFileInfo(chosen.constFirst()).absolutePath();
}

} // namespace

QString chooserFolder(ChoiceKind kind, const foundation::Defaults& defaults)
{
    const std::optional<QString> last = defaults.text(folderKey(kind));
    // The stored folder may have been deleted or unmounted since, so it is checked at each use.
    if (last && !last->isEmpty() && QDir::isAbsolutePath(*last) && QFileInfo(*last).isDir())
        return *last;
    return QDir::homePath();
}

void startChooser(QFileDialog& dialog, ChoiceKind kind, foundation::Defaults& defaults, const QString& named)
{
    // Set in every case: without a folder Qt's chooser starts where the
    // process was started from, or where any chooser of any program of the
    // person's last was.
    const bool namedFolder = !named.isEmpty() && QFileInfo(named).isDir();
    dialog.setDirectory(namedFolder ? named : chooserFolder(kind, defaults));
    QPointer<foundation::Defaults> kept(&defaults);
    // The dialog is the connection's context, so the captured reference cannot outlive it. The
    // defaults may go earlier, hence the guarded pointer.
    QObject::connect(&dialog, &QFileDialog::accepted, &dialog, [&dialog, kept, kind] {
        const QString folder = folderOfChoice(dialog);
        if (kept && !folder.isEmpty())
            kept->setValue(folderKey(kind), QDir::cleanPath(folder));
    });
}

QStringList typedFileNames(const QString& text, const QString& folder)
{
    if (!text.contains(u'"'))
        return {};
    // Quotes alternate with separators: every odd piece is a name.
    const QStringList pieces = text.split(u'"');
    const QDir base(folder);
    QStringList names;
    // For example, "a.pdf" "b.pdf" splits into an empty piece, a.pdf, a space, b.pdf and an empty
    // piece, so the names are at 1 and 3. Text without a closing quote still yields its last name.
    for (qsizetype i = 1; i < pieces.size(); i += 2) {
        const QString& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        const QFileInfo info(QDir::isAbsolutePath(piece) ? piece : base.filePath(piece));
        // One name that is no file voids the whole list, so that chosenFiles() falls back to the
        // dialog's selection instead of a partial one.
        if (!info.isFile())
            return {};
        names << QDir::cleanPath(info.absoluteFilePath());
    }
    return names;
}

QStringList chosenFiles(const QFileDialog& dialog)
{
    const QStringList selected = dialog.selectedFiles();
    const auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!field)
        return selected;
    const QStringList typed = typedFileNames(field->text(), dialog.directory().absolutePath());
    // Typed names win only when there are more of them; on a tie the dialog's selection stands.
    return typed.size() > selected.size() ? typed : selected;
}

} // namespace qb::ui
