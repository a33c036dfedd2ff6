#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace qb::ui {

// The grouped form of the settings panes: a scrolling column of sections,
// each an optional header over a panel of rows. Rows are switches with a
// title and a description under it, labelled controls, and captions (the
// caption font in the secondary colour, on the row below what they
// explain). Texts are shown as they stand. GUI thread only.
class GroupedForm : public QWidget {
    Q_OBJECT

public:
    explicit GroupedForm(QWidget* parent = nullptr);

    // The widget the sections live in.
    QWidget* content() const { return content_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // A new section at the end; an empty header gives none.
    QVBoxLayout* addSection(const QString& header = {});
    // Rows standing directly in the form, outside any panel.
    QVBoxLayout* column() const { return column_; }

    // A switch titled `title`, with `description` under it when not empty.
    static QCheckBox* addSwitch(QVBoxLayout& rows, const QString& title, const QString& description = {});
    // A row of `label` (with `description` under it) and `control` at the
    // trailing edge; answers the row's layout.
    static QHBoxLayout* addLabelled(QVBoxLayout& rows, const QString& label, QWidget* control,
                                    const QString& description = {});
    static QLabel* addCaption(QVBoxLayout& rows, const QString& text);
    static QLabel* caption(const QString& text, QWidget* parent);

    // Ends the form: the rest of its height stays empty.
    void finish();

private:
    QScrollArea* scroll_;
    QWidget* content_;
    QVBoxLayout* column_;
};

} // namespace qb::ui
