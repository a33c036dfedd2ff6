/*
 * Offers a choice between the main library and the open library files. The static functions build
 * the list, setItems shows it, and a pick in the combo box goes out as the chosen signal with the
 * item's library. The rows of the picker and items_ have the same order, since a row number is
 * used to look up its library.
 */
#include "LibraryChoice.h"

#include "Quillbin/Libraries/LibraryRegistry.h"

#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Foundation/Text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace qb::app {

QList<LibraryChoice::Item> LibraryChoice::items(const QString& mainName,
                                                const QList<std::pair<QUuid, QString>>& open)
{
    QList<std::pair<QUuid, QString>> files = open;
    // The sort is stable, so files whose names compare equal keep the order they came in. The main
    // library is added afterwards and takes no part in it.
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return foundation::text::localizedStandardCompare(a.second, b.second) < 0;
    });
    QList<Item> all{{LibraryRef::main(), mainName}};
    for (const auto& [id, name] : std::as_const(files))
        all.append({LibraryRef::file(id), name});
    return all;
}

QList<LibraryChoice::Item> LibraryChoice::items(const LibraryRegistry& registry)
{
    QList<std::pair<QUuid, QString>> open;
    for (const LibrarySession* session : registry.sessions())
        open.append({session->id(), session->name()});
    return items(registry.mainName(), open);
}

LibraryChoice::LibraryChoice(QWidget* parent)
    : QWidget(parent)
    , picker_(new QComboBox(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel* label = ui::ScreenStyle::plainLabel(tr("Library"), this);
    label->setBuddy(picker_);
    row->addWidget(label);
    picker_->setAccessibleName(tr("Library"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(picker_);
    // activated comes from the person's picks, not from setCurrentIndex, so showing a library does
    // not announce it.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < items_.size())
            Q_EMIT chosen(items_[index].library);
    });
}

void LibraryChoice::setItems(const QList<Item>& items, const LibraryRef& chosen)
{
    // An unchanged list is not rebuilt; only the choice is set again.
    if (items != items_) {
        items_ = items;
        const QSignalBlocker blocker(picker_);
        picker_->clear();
        for (const Item& item : std::as_const(items_))
            picker_->addItem(item.name);
    }
    setChosen(chosen);
}

void LibraryChoice::setChosen(const LibraryRef& chosen)
{
    // Stays -1 when nothing matches, which clears the combo box's choice.
    int index = -1;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_[i].library == chosen)
            index = static_cast<int>(i);
    }
    const QSignalBlocker blocker(picker_);
    picker_->setCurrentIndex(index);
}

} // namespace qb::app
