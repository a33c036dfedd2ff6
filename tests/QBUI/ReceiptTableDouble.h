#pragma once

#include "QBUI/ReceiptList/ReceiptTableRoles.h"

#include "QBCore/Model/Receipt.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace qb::testsupport {

// A receipt table as the list shows one, for the in-cell editing: a column
// per title, a row per receipt, each index holding its receipt's id under
// ReceiptTableRoles::receiptId, in a window with one more field to take the
// focus away.
class ReceiptTableDouble {
public:
    explicit ReceiptTableDouble(const QStringList& titles)
    {
        items.setColumnCount(static_cast<int>(titles.size()));
        items.setHorizontalHeaderLabels(titles);
        view = new QTableView(&window);
        view->setModel(&items);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->verticalHeader()->hide();
        other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        layout->addWidget(other);
        window.resize(900, 320);
    }

    // Without `ids` the indexes hold no receipt ids.
    void fill(const QList<std::shared_ptr<core::Receipt>>& rows, bool ids = true)
    {
        items.setRowCount(0);
        for (const auto& receipt : rows) {
            QList<QStandardItem*> row;
            for (int column = 0; column < items.columnCount(); ++column) {
                auto* item = new QStandardItem;
                if (items.headerData(column, Qt::Horizontal).toString() == QStringLiteral("Merchant"))
                    item->setText(receipt->merchantName().value_or(QString()));
                if (ids)
                    item->setData(receipt->id(), ui::ReceiptTableRoles::receiptId);
                row << item;
            }
            items.appendRow(row);
        }
    }

    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
    }

    QWidget window;
    QStandardItemModel items;
    QTableView* view = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace qb::testsupport
