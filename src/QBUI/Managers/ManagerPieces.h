#pragma once

#include "Platform/ObjectStore/ModelContext.h"

#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qb::ui {

// The pieces the vocabulary panes of the settings window share. The panes
// have no Save or Cancel step: every control writes its field the moment it
// changes and the library is saved right after. GUI thread only.

// Saves the library's main context through the shared save status; a failed
// save is the save status's to report, so the answer is not looked at and
// the change stays in the context.
void saveLibrary(objectstore::ModelContext& context);

// A write that saves: `write` stores the new value, then the context is
// saved, at every call (no comparison with the old value, no delay), so a
// text field bound through it saves after every change of its text.
template <typename Value>
std::function<void(const Value&)> savingBinding(objectstore::ModelContext& context,
                                                std::function<void(const Value&)> write)
{
    return [&context, write = std::move(write)](const Value& value) {
        write(value);
        saveLibrary(context);
    };
}

// What a pane's detail area shows while two or more rows are selected: the
// title (the count selected), "Select just one to edit it." and one
// destructive button whose action the pane gives.
class SeveralSelected : public QWidget {
    Q_OBJECT

public:
    SeveralSelected(const QString& title, const QString& deleteLabel, std::function<void()> remove,
                    QWidget* parent = nullptr);

    QPushButton* deleteButton() const { return delete_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void markButton();

    QPushButton* delete_;
};

// The borderless buttons of a pane's bottom bar: a system symbol with its
// help text as tooltip and accessible name. LoneMinus is the minus symbol
// in a frame 16 points square, the Merchants pane's delete label.
QToolButton* barButton(QStringView symbol, const QString& help, QWidget* parent);
QToolButton* loneMinus(const QString& help, QWidget* parent);

// A caption: the caption font and the secondary colour, wrapping, shown as
// it stands.
QLabel* captionLabel(const QString& text, QWidget* parent);

// The header of a group of rows in a pane's form.
QLabel* sectionHeader(const QString& text, QWidget* parent);

// The empty state of a pane's detail area: a title, an optional symbol and
// description, no actions.
QWidget* emptyDetail(const QString& title, const QString& description, QWidget* parent,
                     QStringView symbol = {});

// The detail side of a pane, which shows one widget at a time and deletes
// the one it replaces.
class DetailArea : public QWidget {
    Q_OBJECT

public:
    explicit DetailArea(QWidget* parent = nullptr);
    QWidget* content() const { return content_; }
    // Takes `content` over; the widget shown before goes.
    void setContent(QWidget* content);

private:
    QBoxLayout* layout_;
    QWidget* content_ = nullptr;
};

// The frame every vocabulary pane has: a row, at least 380 points high, of
// a column `columnWidth` wide (the filter field when given, the list, then
// the bottom bar of borderless buttons, each inset by 8 points), a divider
// and the detail area. Answers the bar, to which the pane adds its buttons.
QHBoxLayout* layOutPane(QWidget& pane, int columnWidth, QLineEdit* filter, QWidget& list, QWidget& detail);

} // namespace qb::ui
