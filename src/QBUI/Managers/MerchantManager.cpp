#include "MerchantManager.h"

#include "ManagerList.h"
#include "ManagerPieces.h"
#include "MerchantForm.h"

#include "QBUI/Shared/ScreenStyle.h"
#include "QBUI/Shared/SheetSupport.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Merchant.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include "Platform/ObjectStore/FetchDescriptor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

namespace qb::ui {

using core::Merchant;

MerchantManager::MerchantManager(LibraryModel& library, QWidget* parent)
    : QWidget(parent)
    , library_(library)
    , filter_(new QLineEdit)
    , list_(new ManagerList(true))
    , detail_(new DetailArea)
{
    filter_->setPlaceholderText(tr("Filter"));
    filter_->setAccessibleName(tr("Filter"));
    filter_->setClearButtonEnabled(true);
    QHBoxLayout* bar = layOutPane(*this, 240, filter_, *list_, *detail_);
    delete_ = loneMinus(tr("Delete Merchant"), this);
    bar->addWidget(delete_);
    bar->addStretch(1);

    connect(filter_, &QLineEdit::textChanged, this, &MerchantManager::setFilter);
    connect(delete_, &QToolButton::clicked, this, &MerchantManager::askToDelete);
    connect(list_, &ManagerList::deletePressed, this, &MerchantManager::askToDelete);
    connect(list_, &ManagerList::selectionChangedByPerson, this, [this] {
        showDetail();
        updateButtons();
    });
    connect(&library_, &LibraryModel::dataVersionChanged, this, &MerchantManager::reload);
    reload();
}

MerchantManager::~MerchantManager()
{
    if (confirmation_)
        confirmation_->deleteLater();
}

void MerchantManager::reload()
{
    using objectstore::SortDescriptor;
    auto fetched = library_.mainContext().fetch<Merchant>(objectstore::FetchDescriptor::of<Merchant>(
        std::nullopt, {SortDescriptor{QStringLiteral("name"), true}}));
    merchants_ = fetched.ok() ? *fetched : QList<std::shared_ptr<Merchant>>();
    QList<ManagerRow> rows;
    rows.reserve(merchants_.size());
    for (const auto& merchant : std::as_const(merchants_)) {
        ManagerRow row;
        row.id = merchant->id();
        row.title = merchant->name();
        if (merchant->isRecurring()) {
            row.trailingSymbol = QStringLiteral("calendar.badge.clock");
            row.trailingName = tr("Recurring bill");
            row.trailingHelp = tr("Recurring bill: listed in Recurring Bills every time it is due");
        } else if (merchant->isPinned()) {
            row.trailingSymbol = QStringLiteral("pin.fill");
            row.trailingName = tr("Template");
            row.trailingHelp =
                tr("Template from Quillbin 2: select it to say whether it is a bill you pay regularly");
        }
        rows.append(std::move(row));
    }
    list_->setRows(std::move(rows));
    showDetail();
    updateButtons();
}

void MerchantManager::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    linkOnAppear();
}

void MerchantManager::linkOnAppear()
{
    objectstore::ModelContext& context = library_.mainContext();
    const auto created = core::VocabularyLists::linkReceiptsForPane(context, library_.defaults());
    // A failed link changes nothing and is not shown: the list shows what
    // the store holds.
    if (!created.ok())
        return;
    if (*created > 0 || context.hasChanges()) {
        saveLibrary(context);
        reload();
    }
}

void MerchantManager::setFilter(const QString& text)
{
    if (filter_->text() != text)
        filter_->setText(text);
    list_->setFilter(text);
    showDetail();
    updateButtons();
}

QList<std::shared_ptr<Merchant>> MerchantManager::visibleMerchants() const
{
    QList<std::shared_ptr<Merchant>> visible;
    const ManagerListModel& rows = list_->rows();
    visible.reserve(rows.visible().size());
    for (int position : rows.visible())
        visible.append(merchants_[position]);
    return visible;
}

QList<std::shared_ptr<Merchant>> MerchantManager::selectedMerchants() const
{
    QList<std::shared_ptr<Merchant>> selected;
    const QSet<QUuid>& ids = list_->selection();
    if (ids.isEmpty())
        return selected;
    for (int position : list_->rows().visible()) {
        if (ids.contains(merchants_[position]->id()))
            selected.append(merchants_[position]);
    }
    return selected;
}

const QSet<QUuid>& MerchantManager::selection() const
{
    return list_->selection();
}

void MerchantManager::setSelection(const QSet<QUuid>& ids)
{
    list_->setSelection(ids);
    showDetail();
    updateButtons();
}

void MerchantManager::showDetail()
{
    const auto selected = selectedMerchants();
    const int count = static_cast<int>(selected.size());
    const QUuid id = count == 1 ? selected.first()->id() : QUuid();
    if (detail_->content() && count == shownCount_ && id == shownID_)
        return;
    shownCount_ = count;
    shownID_ = id;
    if (count == 1) {
        detail_->setContent(
            new MerchantForm(selected.first(), library_.mainContext(), [this](const QUuid& merged) {
                reload();
                setSelection({merged});
            }));
    } else if (count == 0) {
        detail_->setContent(
            emptyDetail(tr("Select a merchant"),
                        tr("Merchants are added as you enter receipts. Pin one to use it as a template."),
                        nullptr, u"storefront"));
    } else {
        detail_->setContent(new SeveralSelected(tr("%n merchants selected", nullptr, count),
                                                tr("Delete %n Merchants…", nullptr, count),
                                                [this] { askToDelete(); }));
    }
}

void MerchantManager::updateButtons()
{
    delete_->setEnabled(!selectedMerchants().isEmpty());
}

void MerchantManager::askToDelete()
{
    if (confirmation_)
        return;
    confirmingDelete_ = selectedMerchants();
    if (confirmingDelete_.isEmpty())
        return;
    const int count = static_cast<int>(confirmingDelete_.size());
    auto* box = new QMessageBox(this);
    confirmation_ = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    QPushButton* remove = nullptr;
    if (count == 1) {
        box->setText(tr("Delete “%1”?").arg(confirmingDelete_.first()->name()));
        box->setInformativeText(
            tr("Its receipts keep the merchant name. What Tallyworth learned about it (usual category and "
               "details) is forgotten, and it is no longer a template."));
        remove = box->addButton(tr("Delete Merchant"), QMessageBox::DestructiveRole);
    } else {
        box->setText(tr("Delete %n merchants?", nullptr, count));
        box->setInformativeText(
            tr("Their receipts keep the merchant names. What Tallyworth learned about them (usual categories "
               "and details) is forgotten, and none of them is a template any more."));
        remove = box->addButton(tr("Delete %n Merchants", nullptr, count), QMessageBox::DestructiveRole);
    }
    ScreenStyle::showPlainTexts(*box);
    SheetSupport::markDestructive(remove);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    // The box has closed (and emptied confirmingDelete_) when its button's
    // clicked() reaches the pane: the merchants are those asked about.
    connect(remove, &QPushButton::clicked, this, [this, asked = confirmingDelete_] {
        confirmingDelete_ = asked;
        deleteConfirmed();
    });
    connect(box, &QMessageBox::finished, this, [this] {
        confirmingDelete_.clear();
        confirmation_ = nullptr;
    });
    box->open();
}

void MerchantManager::deleteConfirmed()
{
    objectstore::ModelContext& context = library_.mainContext();
    const auto deleting = std::exchange(confirmingDelete_, {});
    for (const auto& merchant : deleting) {
        // Its names are kept before it is gone.
        core::DeletedMerchantNames::remember(*merchant, library_.defaults());
        context.deleteObject(merchant);
    }
    saveLibrary(context);
    list_->setSelection({});
    reload();
}

} // namespace qb::ui
