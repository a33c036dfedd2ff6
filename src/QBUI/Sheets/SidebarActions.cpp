/*
 * Carries out the sidebar's own actions on the window's model: deleting a tag, leaving a list that
 * is going away, and taking a drop on a book. Deletion starts in makeDeleteTagConfirmation, whose
 * destructive button runs deleteTag. The paths that leave a list share leaveScope, which changes
 * the window only if it shows that very list.
 */
#include "SidebarActions.h"

#include "QBUI/Shared/SheetSupport.h"

#include "QBUI/Capture/ReceiptDrop.h"
#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/WindowModel/LibraryModel.h"
#include "QBUI/WindowModel/ReceiptActions.h"
#include "QBUI/WindowModel/ReceiptDragText.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Settings/AppSettings.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>

namespace qb::ui::SidebarActions {

using core::ReceiptFilter;
using Kind = ReceiptFilter::Scope::Kind;

namespace {

// A null `id` matches whatever list of that kind is shown, which suits kinds that have a single
// list; with an id, only that one item's list is left.
void leaveScope(LibraryModel& model, Kind kind, const QUuid& id = {})
{
    const ReceiptFilter::Scope& scope = model.scope();
    if (scope.kind() == kind && (id.isNull() || scope.id() == id))
        model.setScope(ReceiptFilter::Scope::all());
}

} // namespace

QString tagRemovalMessage(qint64 live)
{
    if (live <= 0)
        return QCoreApplication::translate("SidebarActions", "No receipts have this tag.");
    // The plural form is chosen by an int, while the number put into the text is formatted from
    // the full 64-bit count.
    const int count = static_cast<int>(live);
    return QCoreApplication::translate(
               "SidebarActions", "It is taken off %1 receipts. The receipts themselves stay as they are.",
               nullptr, count)
        .arg(ScreenStyle::locale().toString(live));
}

void deleteTag(ReceiptActions& actions, const QUuid& tagID)
{
    auto tag = SheetSupport::fetchByID<core::ReceiptTag>(actions.model().mainContext(), tagID);
    if (!tag)
        return;
    // The window leaves the list first, so it is not left showing a tag that is being deleted.
    leaveScope(actions.model(), Kind::tag, tagID);
    actions.deleteTag(tagID);
}

QMessageBox* makeDeleteTagConfirmation(ReceiptActions& actions, const QUuid& tagID, QWidget* parent)
{
    auto& context = actions.model().mainContext();
    auto tag = SheetSupport::fetchByID<core::ReceiptTag>(context, tagID);
    if (!tag)
        return nullptr;
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // Plain text shows a tag name with markup characters in it exactly as typed.
    box->setTextFormat(Qt::PlainText);
    box->setText(QCoreApplication::translate("SidebarActions", "Delete the tag “%1”?").arg(tag->name()));
    box->setInformativeText(
        tagRemovalMessage(SheetSupport::liveReceiptCount(context, ReceiptFilter::Scope::tag(tagID))));
    QPushButton* remove = box->addButton(QCoreApplication::translate("SidebarActions", "Delete Tag"),
                                         QMessageBox::DestructiveRole);
    SheetSupport::markDestructive(remove);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    // The box may outlive the actions object, so the click checks a guarded pointer instead of a
    // bare reference.
    QPointer<ReceiptActions> target(&actions);
    QObject::connect(remove, &QPushButton::clicked, box, [target, tagID] {
        if (target)
            deleteTag(*target, tagID);
    });
    return box;
}

void leaveHiddenScope(LibraryModel& model, QStringView settingKey, bool shows)
{
    if (shows)
        return;
    if (settingKey == core::Reimbursements::showsKey)
        leaveScope(model, Kind::notReimbursed);
    else if (settingKey == core::ReturnTracking::showsKey)
        leaveScope(model, Kind::returns);
}

void leaveDeletedCategory(LibraryModel& model, const QUuid& categoryID)
{
    leaveScope(model, Kind::category, categoryID);
}

const QStringList& bookDropTypes()
{
    static const QStringList types = QStringList{QStringLiteral("text/plain")} + ReceiptDrop::dropTypes();
    return types;
}

bool finishBookDrop(ReceiptActions& actions, CaptureCoordinator* capture, const QStringList& texts,
                    const QMimeData& data, const QUuid& bookID)
{
    const QStringList payload = actions.receiptDragPayload(texts, {&data}, foundation::Date::now());
    for (const QString& text : payload) {
        // One text that parses to receipts is enough, and then the whole payload is filed; files
        // and messages in the same drop are not looked at.
        if (!parseReceiptDragText(text).isEmpty())
            return actions.dropReceipts(payload, ReceiptFilter::Scope::book(bookID),
                                        QGuiApplication::queryKeyboardModifiers());
    }
    if (!capture)
        return false;
    auto book = SheetSupport::fetchByID<core::Book>(actions.model().mainContext(), bookID);
    // A book deleted during the drag gives no book here, so the drop is refused.
    return book && ReceiptDrop::acceptDrop(data, capture, book);
}

} // namespace qb::ui::SidebarActions
