#include "ReceiptInspector.h"

#include "ReceiptEditor.h"

#include "QBUI/Capture/CaptureCoordinator.h"
#include "QBUI/Shared/EmptyContentView.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "QBCore/Model/Receipt.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qb::ui {

ReceiptInspector::ReceiptInspector(LibraryModel& model, CaptureCoordinator* capture, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , capture_(capture)
{
    setObjectName(QStringLiteral("receiptInspector"));
    stack_ = new QStackedLayout(this);
    empty_ = new EmptyContentView(u"sidebar.trailing", tr("No Selection"));
    empty_->addDescription(tr("Select a receipt to see and edit it."));
    stack_->addWidget(empty_);
    editor_ = new ReceiptEditor(model, capture);
    stack_->addWidget(editor_);
    connect(&model, &LibraryModel::selectionChanged, this, &ReceiptInspector::follow);
    connect(&model, &LibraryModel::rowsChanged, this, &ReceiptInspector::follow);
    follow();
}

ReceiptInspector::~ReceiptInspector() = default;

// The bulk editor comes with its own part of the inspector; until then the
// pane says how many receipts are selected.
QWidget* ReceiptInspector::makeBulkEditor(LibraryModel&, const LibraryModel::Rows& receipts)
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("bulkEditor"));
    auto* layout = new QVBoxLayout(pane);
    auto* title = ScreenStyle::plainLabel(tr("%n Receipts Selected", nullptr, int(receipts.size())));
    ScreenStyle::setTextStyle(title, ScreenStyle::TextStyle::headline);
    layout->addWidget(title);
    layout->addStretch(1);
    return pane;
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
    bulk_ = nullptr;
    bulkIDs_.clear();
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
    } else if (selected.size() == 1) {
        content_ = Content::editor;
        editor_->setReceipt(selected.first());
        stack_->setCurrentWidget(editor_);
    } else {
        QList<QUuid> ids;
        for (const auto& receipt : selected)
            ids.append(receipt->id());
        if (!bulk_ || ids != bulkIDs_) {
            retireBulkEditor();
            bulk_ = makeBulkEditor(model_, selected);
            bulkIDs_ = ids;
            stack_->addWidget(bulk_);
        }
        content_ = Content::bulk;
        stack_->setCurrentWidget(bulk_);
    }
}

} // namespace qb::ui
