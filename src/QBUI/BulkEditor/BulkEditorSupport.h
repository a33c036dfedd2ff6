#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QWidget;
class QMenu;
class QPushButton;

// Pieces the bulk editor's sections share. GUI thread only.
namespace qb::ui::BulkEditorSupport {

// The comma-separated pieces of `text`, empty pieces dropped.
QStringList splitCommaList(const QString& text);

// One choice of a Keep picker: what it shows and the value it stands for;
// an invalid value is Keep.
struct Choice {
    QString text;
    QVariant value;
    QIcon icon = {};
};

// Puts "Keep" and `choices` into `picker` and shows the one whose value is
// `current` (Keep for an invalid value or one that no choice has). Emits
// no signals.
void fillPicker(QComboBox* picker, const QList<Choice>& choices, const QVariant& current);

// A library's name to put inside a sentence: isolated, so that a
// right-to-left name keeps the quotes around it in their places.
QString isolated(const QString& name);

// A short explanation under controls: wrapping, in the caption size and the
// secondary colour.
QLabel* captionLabel(const QString& text, QWidget* parent);

// The three states of a category or document type picker's value: an
// invalid value is Keep, a null id is None, any other id that one.
std::optional<std::optional<QUuid>> optionalID(const QVariant& value);

// The value of the category picker's "New Category…": an id no category
// has, sixteen bytes all zero but the last, which is 1.
QUuid newCategoryChoiceID();

// The prominent look of the apply button, without the Return key of a
// default button (Return belongs to the fields of the form).
void makeProminent(QPushButton* button);

// Takes every row out of `rows`; the widgets go once control returns to the
// event loop, since one of them may be running the click that got here.
void clearRows(QBoxLayout* rows);

// Gives `button` a new empty menu; the old one goes later, for the same reason.
QMenu* freshMenu(QPushButton* button);

} // namespace qb::ui::BulkEditorSupport
