#pragma once

#include "EditorFieldRows.h"
#include "FieldArrangement.h"

#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/RegionProfile.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/PersistentIdentifier.h"

#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;

class QPushButton;
class QScrollArea;

namespace qb::objectstore {
class ModelContainer;
} // namespace qb::objectstore

namespace qb::core {
class DefaultsChanges;
class Receipt;
} // namespace qb::core

namespace qb::ui {

class CaptureCoordinator;
class LibraryModel;
class ListCellCommits;
class ReceiptActions;

// The editor of one receipt in the inspector: its fields laid out by the
// receipt's document type, the library's region and the person's field
// layout (compact or standard), where reading stands and which read values
// are unsure, the review bar with Confirm and Next, the question before
// confirming without a category, and the notices of a possible duplicate
// and of Recently Deleted.
//
// It holds no copy of the receipt: rows read the model object and write it
// at once. The same editor shows one receipt after another: the rows of the
// form are made again only when its layout changes, and otherwise show the
// next receipt with the widgets they have. Nothing typed carries over: what
// is typed is committed to its receipt first, and the focus leaves the form. Borrows the model, the window's
// receipt actions and the coordinator (which may be none), which outlive it. GUI thread only.
class ReceiptEditor : public QWidget {
    Q_OBJECT

public:
    ReceiptEditor(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                  QWidget* parent = nullptr);
    ~ReceiptEditor() override;

    const std::shared_ptr<core::Receipt>& receipt() const { return receipt_; }
    // Shows `receipt`; another receipt than before resets the passing state.
    void setReceipt(std::shared_ptr<core::Receipt> receipt);
    // Reads the receipt, the library and the settings again.
    void refresh();
    // How often the editor read its receipt again, and how often it made
    // its rows anew, since it was made.
    int refreshCount() const { return refreshes_; }
    int rebuildCount() const { return rebuilds_; }
    // How often its rows were filled with a receipt's values, made anew or not.
    int fillCount() const { return fills_; }
    // How often the possible duplicates were looked up in the store.
    int duplicateLookupCount() const { return duplicateLookups_; }

    // While it shows no receipt, makes the form a new receipt taken in
    // would get, for a receipt of its own that no context holds, so that
    // the first receipt of that layout fills rows already made instead of
    // making them while the person waits. The form stays until a receipt
    // of another layout comes; nothing when a form is there already.
    void prepareForm();
    bool hasPreparedForm() const { return prepared_ != nullptr; }
    // While it is out of sight and shows no receipt, fills the form for
    // `receipt`, the one it is about to show: setReceipt() with it then
    // only reads it again if the library's data changed meanwhile.
    void prepareFor(std::shared_ptr<core::Receipt> receipt);

    // Confirm and Next, asking first when the receipt has no category and
    // the setting "warnsConfirmingWithoutCategory" is on.
    void confirmAndNext();
    // Brings the category field into view and opens its pop-up ("Choose a
    // Category"); nothing when the layout shows no category field.
    void openCategoryChoices();
    // Queues the receipt for reading again ("Read", "Read Again").
    void readAgain();
    // Writes what is typed but not yet committed into the receipt.
    void commitPending();

    bool hasStatus() const;
    bool isUncertain(core::ExtractedReceipt::Field field) const;
    FieldArrangement arrangement() const;
    bool compact() const;

    // The library's region and base currency, read each time the editor
    // comes on screen; the United States and "USD" until then or when the
    // settings row cannot be read.
    core::RegionProfile region() const { return region_; }
    const QString& baseCurrency() const { return baseCurrency_; }
    void loadLibrarySettings();

    bool askingWithoutCategory() const { return missingCategoryQuestion_ != nullptr; }
    QMessageBox* missingCategoryQuestion() const { return missingCategoryQuestion_; }

    // The pieces of the frame, for tests and the screens tool: the top bar
    // of the compact layout, the review bar and the status area (none while
    // not shown).
    QWidget* topBar() const { return topBar_; }
    QWidget* reviewBar() const { return reviewBar_; }
    QWidget* statusArea() const { return statusArea_; }
    QPushButton* confirmButton() const { return confirmButton_; }
    // The widget that holds the field rows.
    QWidget* content() const { return content_; }

    static QString duplicateNoticeText(const core::Receipt& shown, const core::Receipt& duplicate, int more);
    static QString deletedNoticeText(foundation::Date deletedAt,
                                     const foundation::Locale& locale = foundation::Locale::current());

Q_SIGNALS:
    // The shown receipt, its layout or its status changed on screen.
    void updated();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Everything the layout depends on; the rows are made again only when it changes.
    struct Structure {
        bool compact = true;
        bool deleted = false;
        bool hasStatus = false;
        bool showsPreviewPane = false;
        core::RegionProfile region = core::RegionProfile::unitedStates;
        QString baseCurrency;
        QString labelStyle;
        QStringList keys;
        QStringList labels;
        friend bool operator==(const Structure&, const Structure&) = default;
    };
    Structure structure(const FieldArrangement& arrangement) const;
    void rebuild(const FieldArrangement& arrangement);
    void readLibrarySettings();
    // Reads receipt_ into the form; `rowsFilled`: its rows hold it already.
    void fill(bool rowsFilled);
    // What the next turn reads again: nothing, the status, or everything.
    enum class Pending { none, status, all };
    void refreshStatus();
    QList<std::shared_ptr<core::Receipt>> possibleDuplicates();
    void followSaveForDuplicates();
    bool mayChangeDuplicates(const objectstore::PersistentIdentifier& changed) const;
    void scheduleRefresh();
    void scheduleStatusRefresh();
    void queueRefresh(Pending pending);
    void askWithoutCategory();
    // The focus leaves the form without a signal of the widget that had it:
    // what it shows is about to be another receipt's.
    void dropFocus();
    QWidget* makeFieldsBlock(const FieldBlock& block, const FieldRowContext& context);
    QWidget* makeImageBlock();
    void linkRows();
    QWidget* makeStatusContent();
    QWidget* makeDeletedNotice(bool asRow);
    QWidget* makeDuplicateNotice(const QList<std::shared_ptr<core::Receipt>>& duplicates);
    QWidget* makeReviewBar();

    LibraryModel& model_;
    ReceiptActions& actions_;
    QPointer<CaptureCoordinator> capture_;
    bool hasCapture_ = false;
    std::unique_ptr<ListCellCommits> commits_;
    core::DefaultsChanges* settingsChanges_ = nullptr;
    std::shared_ptr<core::Receipt> receipt_;
    core::RegionProfile region_ = core::RegionProfile::unitedStates;
    QString baseCurrency_ = QStringLiteral("USD");
    Pending pending_ = Pending::none;
    int refreshes_ = 0;
    int rebuilds_ = 0;
    int fills_ = 0;
    std::optional<Structure> built_;
    // The receipt the rows show, pointed at each receipt in turn.
    ShownReceipt shown_;
    QList<FieldRow> rows_;
    // The stand-in or the receipt the prepared form was made for, until a
    // receipt comes; the data version it was filled at.
    std::shared_ptr<core::Receipt> prepared_;
    qint64 preparedVersion_ = 0;
    // The receipt's hidden keys as of the last refresh, for the unsure marks.
    QStringList hiddenKeys_;
    QString statusSignature_;
    // The possible duplicates of the shown receipt, kept while no receipt
    // that can change them changes: what of the receipt they were found for,
    // and the receipts the main context saved whose notice has not come yet
    // (their objects here hold what was stored).
    struct Duplicates {
        QUuid receipt;
        std::optional<QString> contentHash;
        std::optional<QString> merchantName;
        std::optional<foundation::Date> purchaseDate;
        foundation::Decimal total;
        QList<std::shared_ptr<core::Receipt>> found;
    };
    std::optional<Duplicates> duplicates_;
    QSet<objectstore::PersistentIdentifier> ownSaves_;
    std::weak_ptr<objectstore::ModelContainer> savesOf_;
    int saveToken_ = 0;
    int duplicateLookups_ = 0;

    QBoxLayout* layout_ = nullptr;
    QWidget* topBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* statusArea_ = nullptr;
    QWidget* reviewBar_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QPointer<QMessageBox> missingCategoryQuestion_;
};

} // namespace qb::ui
