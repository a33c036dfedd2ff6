#include "ChosenFiles.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace qb::ui {

QStringList typedFileNames(const QString& text, const QString& folder)
{
    if (!text.contains(u'"'))
        return {};
    // Quotes alternate with separators: every odd piece is a name.
    const QStringList pieces = text.split(u'"');
    const QDir base(folder);
    QStringList names;
    for (qsizetype i = 1; i < pieces.size(); i += 2) {
        const QString& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        const QFileInfo info(QDir::isAbsolutePath(piece) ? piece : base.filePath(piece));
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
    return typed.size() > selected.size() ? typed : selected;
}

} // namespace qb::ui
