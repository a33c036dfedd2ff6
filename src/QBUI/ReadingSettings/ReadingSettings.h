#pragma once

#include "QBUI/Shared/MerchantSource.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

class MerchantSourceRow;

// The Reading pane of the settings window: how new receipts are read, for
// every library. Switches for reading automatically and the language model,
// the person's order of the sources of a merchant's name with a switch for
// each (MerchantSource), known merchants' details, payment methods, names
// of files and what Paperless saved in PDFs. Every control writes its
// setting the moment it changes; reading reads the same keys for the next
// receipt. The two switches each library's capture coordinator keeps a copy
// of are also told to the callbacks, never when the pane is first shown.
//
// The order and the sources' switches are read when the pane is made; a
// drag, a drop or a move writes the whole order. GUI thread only.
class ReadingSettings : public QWidget {
    Q_OBJECT

public:
    using Changed = std::function<void(bool)>;

    static constexpr QStringView readsAutomaticallyKey = u"readsAutomatically";
    static constexpr QStringView usesLanguageModelKey = u"usesAppleIntelligence";

    ReadingSettings(foundation::Defaults& defaults, Changed readsAutomaticallyChanged,
                    Changed appleIntelligenceChanged, QWidget* parent = nullptr);

    QCheckBox* readsAutomaticallySwitch() const { return readsAutomatically_; }
    QCheckBox* languageModelSwitch() const { return languageModel_; }
    QCheckBox* merchantAutofillSwitch() const { return merchantAutofill_; }
    QCheckBox* readsPaymentSwitch() const { return readsPayment_; }
    QComboBox* fileNamePolicyPicker() const { return fileNamePolicy_; }
    QCheckBox* fileNameToNotesSwitch() const { return fileNameToNotes_; }
    QCheckBox* readsDocumentDetailsSwitch() const { return readsDocumentDetails_; }

    const QList<MerchantSource>& order() const { return order_; }
    const QSet<MerchantSource>& on() const { return on_; }
    const std::optional<MerchantSource>& dropTarget() const { return dropTarget_; }
    // The rows of the sources, in order.
    const QList<MerchantSourceRow*>& sourceRows() const { return rows_; }
    MerchantSourceRow* row(MerchantSource source) const;

    // What the rows do.
    void setSourceOn(MerchantSource source, bool on);
    void move(MerchantSource source, MoveDirection direction);
    // A drop of `text` on the row of `target`; whether it was taken.
    bool drop(const QString& text, MerchantSource target);
    void setDropTarget(std::optional<MerchantSource> target);
    // The drag left the row of `source`.
    void dragLeft(MerchantSource source);

private:
    // The constructor's sections, top to bottom, each into `column` of
    // `content`. Whether receipts are read, and with the language model.
    void addReadingSection(QVBoxLayout& column, QWidget& content);
    // The merchant's sources in their order, then what the page gives.
    void addSourcesSection(QVBoxLayout& column, QWidget& content);
    // What known merchants and the payment fill in.
    void addFillingSection(QVBoxLayout& column, QWidget& content);
    // What file names and Paperless's details give.
    void addFileNameSection(QVBoxLayout& column, QWidget& content);

    QCheckBox* addSwitch(QVBoxLayout& section, QStringView key, bool whenUnset, const QString& title,
                         const QString& description);
    void rebuildRows();

    foundation::Defaults& defaults_;
    Changed readsAutomaticallyChanged_;
    Changed appleIntelligenceChanged_;
    QList<MerchantSource> order_;
    QSet<MerchantSource> on_;
    std::optional<MerchantSource> dropTarget_;
    QList<MerchantSourceRow*> rows_;
    QVBoxLayout* sources_ = nullptr;

    QCheckBox* readsAutomatically_ = nullptr;
    QCheckBox* languageModel_ = nullptr;
    QCheckBox* merchantAutofill_ = nullptr;
    QCheckBox* readsPayment_ = nullptr;
    QComboBox* fileNamePolicy_ = nullptr;
    QCheckBox* fileNameToNotes_ = nullptr;
    QCheckBox* readsDocumentDetails_ = nullptr;
};

// One source's row of the Reading pane: a drag handle, the source's switch
// with its title and detail, Move Up and Move Down in its menu and as
// accessibility actions, and the bar that marks where a dragged source
// would go. It takes drops of plain text. Made and owned by the pane.
class MerchantSourceRow : public QWidget {
    Q_OBJECT

public:
    MerchantSourceRow(ReadingSettings& pane, MerchantSource source, QWidget* parent);

    MerchantSource source() const { return source_; }
    QCheckBox* sourceSwitch() const { return switch_; }
    QWidget* handle() const { return handle_; }
    // Whether the bar over the row's top edge is drawn.
    bool showsDropBar() const;

    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void moveDown();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startDrag();

    ReadingSettings& pane_;
    MerchantSource source_;
    QWidget* handle_;
    QCheckBox* switch_;
    QPoint pressedAt_;
    bool pressed_ = false;
};

} // namespace qb::ui
