#include "ReceiptInspector.h"

#include "ReceiptEditor.h"

#include "QBUI/BulkEditor/BulkEditor.h"
#include "QBUI/Inspector/Attachments/AttachmentThumbnail.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/EmptyContentView.h"

#include "QBCore/Model/Receipt.h"

#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qb::ui {

namespace {
// Long enough for the window's first layout and paint to come first.
constexpr int prepareDelayMs = 300;
} // namespace

ReceiptInspector::ReceiptInspector(LibraryModel& model, ReceiptActions& actions, CaptureCoordinator* capture,
                                   QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , actions_(actions)
    , capture_(capture)
{
    setObjectName(QStringLiteral("receiptInspector"));
    stack_ = new QStackedLayout(this);
    empty_ = new EmptyContentView(u"sidebar.trailing", tr("No Selection"));
    empty_->addDescription(tr("Select a receipt to see and edit it."));
    stack_->addWidget(empty_);
    editor_ = new ReceiptEditor(model, actions, capture);
    stack_->addWidget(editor_);
    prepareTimer_ = new QTimer(this);
    prepareTimer_->setSingleShot(true);
    prepareTimer_->setInterval(prepareDelayMs);
    connect(prepareTimer_, &QTimer::timeout, this, &ReceiptInspector::prepareWhenIdle);
    connect(&model, &LibraryModel::selectionChanged, this, &ReceiptInspector::follow);
    connect(&model, &LibraryModel::rowsChanged, this, &ReceiptInspector::follow);
    connect(&model, &LibraryModel::selectionForeseen, this, &ReceiptInspector::prepareFor);
    follow();
}

void ReceiptInspector::prepareWhenIdle()
{
    if (content_ != Content::empty)
        return;
    // Not on screen: asked again once it is.
    if (!isVisible())
        return;
    editor_->prepareForm();
    // The symbol of a file whose thumbnail is still to come: read from its
    // file and tinted now, not in the turn that shows the first receipt.
    (void)AttachmentThumbnail::symbol(*editor_);
}

// The receipt to be selected next turn fills the editor now, while it is
// out of sight: the turn of the selection only brings it on screen.
void ReceiptInspector::prepareFor(const QSet<QUuid>& selection)
{
    if (content_ == Content::editor || selection.size() != 1)
        return;
    const QUuid& id = *selection.cbegin();
    for (const auto& row : model_.rows()) {
        if (row->id() == id) {
            editor_->prepareFor(row);
            return;
        }
    }
}

void ReceiptInspector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (content_ == Content::empty && !editor_->hasPreparedForm())
        prepareTimer_->start();
}

ReceiptInspector::~ReceiptInspector() = default;

BulkEditor* ReceiptInspector::makeBulkEditor(LibraryModel& model, ReceiptActions& actions,
                                             const LibraryModel::Rows& receipts)
{
    auto* editor = new BulkEditor(model, actions, receipts);
    editor->setObjectName(QStringLiteral("bulkEditor"));
    return editor;
}

// The bulk editor's own buttons change the selection: it goes on the next turn.
void ReceiptInspector::retireBulkEditor()
{
    if (!bulk_)
        return;
    stack_->removeWidget(bulk_);
    bulk_->hide();
    bulk_->setParent(nullptr);
    bulk_->deleteLater();
    // Cleared at once, before the deferred deletion: a follow() in between then makes a new editor
    // instead of using the retired one.
    bulk_ = nullptr;
}

void ReceiptInspector::follow()
{
    const LibraryModel::Rows selected = model_.selectedReceipts();
    if (selected.size() != 1)
        editor_->setReceipt(nullptr);
    if (selected.size() < 2 && bulk_) {
        retireBulkEditor();
    }
    if (selected.isEmpty()) {
        content_ = Content::empty;
        stack_->setCurrentWidget(empty_);
        if (!editor_->hasPreparedForm())
            prepareTimer_->start();
    } else if (selected.size() == 1) {
        content_ = Content::editor;
        // On screen first: coming on screen reads the library's settings
        // again, and the receipt is then shown once, with them.
        stack_->setCurrentWidget(editor_);
        editor_->setReceipt(selected.first());
    } else {
        // One bulk editor from one choice of several receipts to the next:
        // its buttons may be what changed the choice.
        if (!bulk_) {
            bulk_ = makeBulkEditor(model_, actions_, selected);
            stack_->addWidget(bulk_);
        } else if (bulk_->receipts() != selected) {
            bulk_->setReceipts(selected);
        }
        content_ = Content::bulk;
        stack_->setCurrentWidget(bulk_);
    }
}

} // namespace qb::ui
