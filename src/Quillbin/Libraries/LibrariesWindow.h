#pragma once

#include "LibrariesRow.h"
#include "LibraryRegistry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

class QHBoxLayout;
class QMenu;
class QMimeData;
class QTableView;

namespace qb::app {

class LibrariesTableModel;

// Every library the application knows, the main library first, with where
// it lives and how many receipts it holds; the place to open, create,
// rename, copy, forget and trash libraries, and to drop receipts dragged
// out of a library window into another library. It keeps no library state:
// it shows the registry and hands every change to the registry's
// operations. Its own are the selection, the counts of the last recount,
// the rename alert and the Move to Trash confirmation.
//
// Counts are read from the stores on disk off the GUI thread, each time
// the window comes on screen and whenever the known list changes; nothing
// else recounts. GUI thread only.
class LibrariesWindow : public QWidget {
    Q_OBJECT

public:
    // `reveal` shows a path selected in the file manager.
    LibrariesWindow(LibraryRegistry& registry, LibraryRegistry::OpenWindow openWindow,
                    std::function<void(const QString& path)> reveal, QWidget* parent = nullptr);
    ~LibrariesWindow() override;

    LibrariesTableModel& tableModel() const { return *model_; }
    QTableView* table() const { return table_; }
    QPushButton* newLibraryButton() const { return newLibrary_; }
    QPushButton* openLibraryButton() const { return openLibrary_; }
    QPushButton* actionsButton() const { return actions_; }
    QPushButton* openButton() const { return open_; }

    std::optional<LibraryRef> selection() const { return selection_; }
    void setSelection(const std::optional<LibraryRef>& ref);

    // The library menu of `ref`, made anew, owned by `parent`.
    QMenu* libraryMenu(const LibraryRef& ref, QWidget* parent);

    // The receipts outside Recently Deleted of each library in its folder,
    // over read-only connections that trust nothing the files define; a
    // store that cannot be read or counted gets no entry. Any thread.
    static QHash<LibraryRef, qint64> countReceipts(const QList<std::pair<LibraryRef, QString>>& folders);

    // Reads the counts again; `recounted` follows on the GUI thread.
    void recount();
    bool isCounting() const { return counting_ > 0; }

    // The rename alert and the Move to Trash confirmation while they are up.
    QDialog* renameAlert() const { return renameAlert_.data(); }
    QLineEdit* renameField() const { return renameField_.data(); }
    QMessageBox* trashConfirmation() const { return trashConfirmation_.data(); }
    QPushButton* trashButton() const { return trashButton_.data(); }

    // The confirmation's texts for a library and its count.
    static QString trashTitle(const QString& name);
    static QString trashMessage(std::optional<qint64> count);

    // A drop of dragged receipts on a library's row: refused for a missing
    // library and for the library the receipts came from. The receipts are
    // copied while `modifiers` hold the copy modifier of library windows,
    // else moved.
    bool dropReceipts(const LibrariesRow& row, const QMimeData& data, Qt::KeyboardModifiers modifiers);

Q_SIGNALS:
    void recounted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's steps: the table, the buttons under it, then what
    // each button and the table do.
    void makeTable();
    QHBoxLayout* makeButtonBar();
    void connectButtons();
    void connectTable();

    void updateRows();
    void updateButtons();
    void handOver();
    void open(const LibraryRef& ref);
    void rename(const LibraryRef& ref);
    void confirmTrash(const QUuid& id);
    void fillLibraryMenu(QMenu& menu, const LibraryRef& ref);

    QPointer<LibraryRegistry> registry_;
    LibraryRegistry::OpenWindow openWindow_;
    std::function<void(const QString&)> reveal_;
    LibrariesTableModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* newLibrary_ = nullptr;
    QPushButton* openLibrary_ = nullptr;
    QPushButton* actions_ = nullptr;
    QPushButton* open_ = nullptr;

    std::optional<LibraryRef> selection_;
    QString newName_;
    QPointer<QDialog> renameAlert_;
    QPointer<QLineEdit> renameField_;
    QPointer<QMessageBox> trashConfirmation_;
    QPointer<QPushButton> trashButton_;
    int counting_ = 0;
    quint64 countGeneration_ = 0;
};

} // namespace qb::app
