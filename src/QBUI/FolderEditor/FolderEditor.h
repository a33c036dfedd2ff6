#pragma once

#include "QBUI/SmartFolderRules/SmartRule.h"

#include "QBCore/Queries/ReceiptFilter.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qb::core {
class Folder;
} // namespace qb::core

namespace qb::ui {

class ColorSwatchRow;
class LibraryModel;
class SmartFolderRulesEditor;
class SymbolGrid;

// The sheet that creates a folder or a smart folder, or edits one: name,
// symbol, colour, description and, for a smart folder, its rules. Nothing
// reaches the library until "Create" or "Save" (disabled while the trimmed
// name is empty), which writes the folder, saves at once and, for a new one,
// shows it in the window. "Cancel" changes nothing. Window-modal; open it
// with open(). GUI thread only.
class FolderEditor : public QDialog {
    Q_OBJECT

public:
    // What the sheet does.
    struct Mode {
        enum class Kind { newFolder, newSmart, edit };
        Kind kind = Kind::newFolder;
        // newFolder and newSmart: the folder to create inside (none: top level).
        std::optional<QUuid> parentID;
        // newSmart: the filter the folder starts from.
        core::ReceiptFilter filter;
        // edit: the folder.
        QUuid folderID;

        static Mode newFolder(std::optional<QUuid> parent = std::nullopt)
        {
            return {Kind::newFolder, parent, {}, {}};
        }
        static Mode newSmart(const core::ReceiptFilter& filter, std::optional<QUuid> parent = std::nullopt)
        {
            return {Kind::newSmart, parent, filter, {}};
        }
        static Mode edit(const QUuid& folder) { return {Kind::edit, std::nullopt, {}, folder}; }
        // "new-" or "smart-" and the parent's id ("top" without one); the
        // folder's id for edit.
        QString id() const;
    };

    // The sheet's state, a plain value.
    struct Values {
        QString name;
        QString symbol = QStringLiteral("folder");
        std::optional<QString> colorHex;
        QString notes;
        SmartRule::Editing rules;
        // Whether the sheet edits a smart folder (and shows its rules).
        bool isSmart = false;
    };

    // The offered symbols, in order; the colours are swatchColors().
    static const QStringList& symbolChoices();

    FolderEditor(LibraryModel& model, Mode mode, QWidget* parent = nullptr);

    const Mode& mode() const { return mode_; }
    Values values() const;
    void setValues(const Values& values);

    // What the sheet starts with for `mode` (and the folder it edits).
    static Values load(LibraryModel& model, const Mode& mode);
    // Writes the folder, saves, reloads and, for a new folder, shows it; the
    // folder written, or nullptr when it could not be made (nothing changed).
    static std::shared_ptr<core::Folder> save(LibraryModel& model, const Mode& mode, const Values& values);
    // Adds every ancestor of `folder` to the folders the sidebar shows open.
    static void expandAncestors(LibraryModel& model, const core::Folder& folder);

    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* descriptionField() const { return notes_; }
    SymbolGrid* symbolGrid() const { return symbols_; }
    ColorSwatchRow* colorRow() const { return colors_; }
    SmartFolderRulesEditor* rulesEditor() const { return rules_; }
    QPushButton* confirmButton() const { return confirm_; }

    void confirm();

private:
    void update();
    void paintChoices();

    QPointer<LibraryModel> model_;
    Mode mode_;
    bool isSmart_ = false;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    SymbolGrid* symbols_ = nullptr;
    ColorSwatchRow* colors_ = nullptr;
    SmartFolderRulesEditor* rules_ = nullptr;
    QPushButton* confirm_ = nullptr;
};

} // namespace qb::ui
