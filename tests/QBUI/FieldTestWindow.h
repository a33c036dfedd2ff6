#pragma once

// A window holding one inspector field between two plain line edits, shown
// and active, so that focus moves as it does for a person.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace qb::testsupport {

template <typename Field>
struct FieldTestWindow {
    QWidget window;
    QLineEdit* before;
    Field* field;
    QLineEdit* after;

    template <typename... Args>
    explicit FieldTestWindow(Args&&... args)
    {
        before = new QLineEdit(&window);
        field = new Field(std::forward<Args>(args)..., &window);
        after = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(field);
        layout->addWidget(after);
        window.resize(320, 240);
    }

    // Shown and active, the focus in the first line edit.
    bool activate()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        before->setFocus(Qt::TabFocusReason);
        return before->hasFocus();
    }

    // The offscreen platform leaves no window active once a suggestion list
    // has closed; a desktop gives the activation back to the window.
    bool reactivate()
    {
        if (window.isActiveWindow() || QApplication::activePopupWidget())
            return true;
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};

} // namespace qb::testsupport
