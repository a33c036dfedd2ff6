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

    LibrariesTableModel& tableModel() const { return *m_model; }
    QTableView* table() const { return m_table; }
    QPushButton* newLibraryButton() const { return m_newLibrary; }
    QPushButton* openLibraryButton() const { return m_openLibrary; }
    QPushButton* actionsButton() const { return m_actions; }
    QPushButton* openButton() const { return m_open; }

    std::optional<LibraryRef> selection() const { return m_selection; }
    void setSelection(const std::optional<LibraryRef>& ref);

    // The library menu of `ref`, made anew, owned by `parent`.
    QMenu* libraryMenu(const LibraryRef& ref, QWidget* parent);

    // The receipts outside Recently Deleted of each library in its folder,
    // over read-only connections that trust nothing the files define; a
    // store that cannot be read or counted gets no entry. Any thread.
    static QHash<LibraryRef, qint64> countReceipts(const QList<std::pair<LibraryRef, QString>>& folders);

    // Reads the counts again; `recounted` follows on the GUI thread.
    void recount();
    bool isCounting() const { return m_counting > 0; }

    // The rename alert and the Move to Trash confirmation while they are up.
    QDialog* renameAlert() const { return m_renameAlert.data(); }
    QLineEdit* renameField() const { return m_renameField.data(); }
    QMessageBox* trashConfirmation() const { return m_trashConfirmation.data(); }
    QPushButton* trashButton() const { return m_trashButton.data(); }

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
    void updateRows();
    void updateButtons();
    void handOver();
    void open(const LibraryRef& ref);
    void rename(const LibraryRef& ref);
    void confirmTrash(const QUuid& id);
    void fillLibraryMenu(QMenu& menu, const LibraryRef& ref);

    QPointer<LibraryRegistry> m_registry;
    LibraryRegistry::OpenWindow m_openWindow;
    std::function<void(const QString&)> m_reveal;
    LibrariesTableModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QPushButton* m_newLibrary = nullptr;
    QPushButton* m_openLibrary = nullptr;
    QPushButton* m_actions = nullptr;
    QPushButton* m_open = nullptr;

    std::optional<LibraryRef> m_selection;
    QString m_newName;
    QPointer<QDialog> m_renameAlert;
    QPointer<QLineEdit> m_renameField;
    QPointer<QMessageBox> m_trashConfirmation;
    QPointer<QPushButton> m_trashButton;
    int m_counting = 0;
    quint64 m_countGeneration = 0;
};

} // namespace qb::app
