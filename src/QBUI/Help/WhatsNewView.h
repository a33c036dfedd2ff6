#pragma once

#include <QDialog>

class QVBoxLayout;

namespace qb::ui {

// The What's New sheet: what this version brings, one item a row, and
// "Continue". Closing it by any means is noted by the caller (the library
// window marks the version seen).
class WhatsNewView : public QDialog {
    Q_OBJECT

public:
    struct Item {
        const char16_t* symbol;
        QString title;
        QString detail;
    };
    // The sheet's items, in order.
    static QList<Item> items();

    explicit WhatsNewView(QWidget* parent = nullptr);

private:
    // The items, each its symbol beside its title and detail, in `content`.
    QVBoxLayout* makeItemList(QWidget& content);
};

} // namespace qb::ui
