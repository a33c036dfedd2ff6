#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

class CaptureCoordinator;

// The folder a scanner's own app saves its scans to before it opens each
// one with Tallyworth: one for the whole application, kept under
// "scannerFolderBookmark" as the folder's path. Files opened with the
// application that lie in it become receipts and then go to the Trash, so
// no scan is kept twice; files opened from anywhere else are taken in and
// never moved.
//
// A file goes to the Trash only once its receipt is saved with it: one
// refused, or whose receipt could not be saved, stays where it is. GUI
// thread only.
class ScannerFolder {
    Q_DECLARE_TR_FUNCTIONS(ScannerFolder)

public:
    static constexpr QStringView folderKey = u"scannerFolderBookmark";

    // Asks for a folder; none when the person cancelled.
    using Chooser = std::function<std::optional<QString>(QWidget* parent)>;
    // Moves a file to the Trash; whether it went.
    using Trasher = std::function<bool(const QString& path)>;

    // The scanner folder, when one is stored and it is a folder now.
    static std::optional<QString> savedFolder(const foundation::Defaults& defaults);
    // The folder panel: one folder, starting in Documents.
    static Chooser standardChooser();
    // Asks for the folder and stores it; false, with nothing stored, when
    // the person cancelled.
    static bool chooseFolder(foundation::Defaults& defaults, QWidget* parent,
                             const Chooser& choose = standardChooser());
    static void forgetFolder(foundation::Defaults& defaults);

    // Whether `file` lies in `folder` or a folder inside it, both with
    // their links resolved; the test is on the path text, case-sensitive,
    // so "Scans 2" is not inside "Scans".
    static bool liesInside(const QString& folder, const QString& file);

    // The freedesktop Trash of the file's own file system; links are not
    // followed and only a regular file is moved.
    static Trasher standardTrasher();

    // Files opened with the application: those outside the scanner folder
    // go to the coordinator in one import; each inside is taken in on its
    // own and moved to the Trash once its receipt is saved.
    static void importOpenedFiles(const QStringList& files, CaptureCoordinator& capture,
                                  const foundation::Defaults& defaults, Trasher trash = standardTrasher());
    // After an opened file was taken care of as the receipt `receiptID`:
    // moves it to the Trash when it lies in the scanner folder and the
    // library holds that receipt. Whether it was moved.
    static bool trashIfTaken(const QString& file, const QUuid& receiptID, const CaptureCoordinator& capture,
                             const foundation::Defaults& defaults, const Trasher& trash = standardTrasher());
};

} // namespace qb::ui
