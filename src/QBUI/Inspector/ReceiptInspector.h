#pragma once

#include "QBUI/WindowModel/LibraryModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QStackedLayout;

namespace qb::ui {

class BulkEditor;
class CaptureCoordinator;
class EmptyContentView;
class ReceiptActions;
class ReceiptEditor;

// The trailing pane of a library window: it follows the selection of the
// list. Nothing selected (or only receipts not loaded): "No Selection"; one
// receipt: the receipt editor, the same editor from one receipt to the next;
// several: the editor of several receipts. Holds no state of its own.
// Borrows the model, the window's receipt actions and the coordinator (may
// be none). GUI thread only.
class ReceiptInspector : public QWidget {
    Q_OBJECT

public:
    enum class Content { empty, editor, bulk };

    ReceiptInspector(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                     QWidget* parent = nullptr);
    ~ReceiptInspector() override;

    Content content() const { return content_; }
    ReceiptEditor* editor() const { return editor_; }
    EmptyContentView* emptyState() const { return empty_; }
    BulkEditor* bulkEditor() const { return bulk_; }

    // The editor of two or more receipts, in list order.
    static BulkEditor* makeBulkEditor(LibraryModel& model, ReceiptActions& actions,
                                      const LibraryModel::Rows& receipts);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void retireBulkEditor();
    // Nothing selected on screen: the editor's form is made while the
    // window is idle, for the first receipt shown.
    void prepareWhenIdle();
    void prepareFor(const QSet<QUuid>& selection);

    LibraryModel& model_;
    ReceiptActions& actions_;
    QPointer<CaptureCoordinator> capture_;
    QStackedLayout* stack_ = nullptr;
    EmptyContentView* empty_ = nullptr;
    ReceiptEditor* editor_ = nullptr;
    BulkEditor* bulk_ = nullptr;
    Content content_ = Content::empty;
    QTimer* prepareTimer_ = nullptr;
};

} // namespace qb::ui
