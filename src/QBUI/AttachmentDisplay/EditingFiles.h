#pragma once

#include "QBCapture/Attachments/FileKind.h"

#include "Platform/Desktop/PrivateFolder.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Result.h"

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// The files of editing attachments in another program: the folder of
// editing copies and its older names and the copies' names. Any thread;
// nothing here keeps state.
namespace qb::ui::EditingFiles {

inline constexpr QStringView folderName = u"Tallyworth Markup";
// Looked for, in this order, when the folder does not exist yet.
inline constexpr std::array<QStringView, 2> legacyFolderNames = {u"Inkmeadow Markup", u"Quillbin Markup"};

// This user's own folder in the temporary folder, "tallyworth-<uid>".
QString privateTemporaryFolder();

// The person's Downloads folder, its symbolic links resolved. Without one,
// privateTemporaryFolder() (mode 0700); or why that cannot be used when it
// cannot be made or what is there is no such folder of ours (another
// owner, another mode, a link). The shared temporary folder itself is never
// used.
foundation::Result<QString, desktop::privatefolder::Refusal> defaultBaseFolder();

// When `baseFolder` has no editing folder, renames the first older one
// found into place. A failed rename is let be; nothing more is tried.
void moveLegacyFolder(const QString& baseFolder);

// The copy's name: the trimmed merchant name and the purchase date
// (yyyy-MM-dd in the person's time zone), each when present, joined by a
// space, "Receipt" when neither is; slashes and colons become hyphens; then
// the kind's extension ("pdf" for a kind without one).
QString copyName(const std::optional<QString>& merchantName,
                 const std::optional<foundation::Date>& purchaseDate, capture::FileKind kind);

// `name` when nothing is at that name in `folder` (links count as
// something), else "<base> 2.<ext>", "<base> 3.<ext>" and so on.
QString uniqueName(const QString& folder, const QString& name);

// The content modification time of what is at `path`; none when it cannot
// be read (nothing there). A link is looked at itself, never followed.
std::optional<foundation::Date> modificationTime(const QString& path);

} // namespace qb::ui::EditingFiles
