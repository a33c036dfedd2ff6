#pragma once

#include "QBUI/Inspector/FieldLayout.h"

#include "QBCore/Model/CustomFieldKind.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <limits>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qb::core {
class CustomField;
class DocumentType;
} // namespace qb::core

namespace qb::ui {

class GroupedForm;
class LibraryModel;
class TypeIdentity;

// The right side of the Fields pane: the inspector layout of one document
// type (with its identity above) or, for none, of receipts without a type.
// Lists the fields the inspector shows, in order, each with Rename, Edit
// Field (custom fields) and Take Off; rows are dragged to move them, and a
// menu shows fields that are off, adds custom fields and dividers. Every
// change is stored and saved at once: a type's layout on the type, the
// Default layout in the library's "fieldLayout." settings. GUI thread only.
class TypeFieldsForm : public QWidget {
    Q_OBJECT

public:
    // The drag payload's prefix; the entry's key follows.
    static constexpr QStringView dragPrefix = u"quillbin.field:";
    static constexpr qint64 toTop = std::numeric_limits<qint64>::min();
    static constexpr qint64 toBottom = std::numeric_limits<qint64>::max();

    TypeFieldsForm(LibraryModel& library, std::shared_ptr<core::DocumentType> type,
                   QWidget* parent = nullptr);

    const std::shared_ptr<core::DocumentType>& type() const { return type_; }

    // The layout, resolved: every entry, the entries shown as rows, and the
    // entries the person can show again.
    QList<InspectorField> allEntries() const;
    QList<InspectorField> shownEntries() const;
    QList<InspectorField> offEntries() const;
    bool isShown(const InspectorField& entry) const;
    QHash<QString, QString> ownNames() const;
    QString standardTitle(const InspectorField& entry) const;
    QString displayTitle(const InspectorField& entry) const;

    void saveOrder(const QList<InspectorField>& entries);
    void restoreStandardOrder();
    void moveEntry(const InspectorField& entry, qint64 offset);
    QList<InspectorField> reattachHidden(const QList<InspectorField>& rows) const;
    void removeEntry(const InspectorField& entry);
    void setShown(const InspectorField& entry, bool shown);
    // Makes "New Field" of the kind for this layout and opens its editor.
    std::shared_ptr<core::CustomField> addField(core::CustomFieldKind kind);
    void addDivider();
    // A drop of `texts` before `target` (none: at the end); false when
    // refused.
    bool drop(const QStringList& texts, const std::optional<InspectorField>& target);
    void startRenaming(const InspectorField& entry);
    void applyRename(const InspectorField& entry, const QString& text);
    void mergeDuplicates();
    void openDeleteSheet(const std::optional<QUuid>& ticked);
    void editField(const QUuid& id);

    // The widgets, for tests and screens: one row per shown entry, then the
    // end row with the menu.
    QList<QWidget*> rows() const { return rows_; }
    QToolButton* addMenuButton() const { return addMenu_; }
    // Fills the "New Field or Divider" menu.
    void fillAddMenu(QMenu& menu);
    void fillRowMenu(QMenu& menu, const InspectorField& entry);
    QWidget* mergeNotice() const { return merge_; }
    QPushButton* deleteFieldsButton() const { return deleteFields_; }
    TypeIdentity* identity() const { return identity_; }
    // The sheet open now, if any.
    QWidget* openSheet() const { return sheet_; }

    void reload();

Q_SIGNALS:
    // The type's name, icon or colour changed.
    void typeChanged();

private:
    QStringList storedOrder() const;
    QStringList hiddenList() const;
    void storeHidden(const QStringList& hidden);
    std::shared_ptr<core::CustomField> fieldWithID(const QUuid& id) const;
    QWidget* makeRow(const InspectorField& entry, qsizetype index, qsizetype count);
    void present(QWidget* sheet);
    void rebuild();
    // Reloads after a change of the store, once nothing holds the rows.
    void followStore();
    void hold(bool on);

    LibraryModel& library_;
    std::shared_ptr<core::DocumentType> type_;
    QList<std::shared_ptr<core::CustomField>> fields_;
    GroupedForm* form_;
    QWidget* merge_ = nullptr;
    QLabel* mergeTitle_ = nullptr;
    TypeIdentity* identity_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<QWidget*> rows_;
    QToolButton* addMenu_ = nullptr;
    QPushButton* deleteFields_ = nullptr;
    QPointer<QWidget> sheet_;
    bool rebuilding_ = false;
    int holds_ = 0;
    bool reloadWaits_ = false;
};

} // namespace qb::ui
