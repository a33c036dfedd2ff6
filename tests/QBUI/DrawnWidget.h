#pragma once

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include <functional>

namespace qb::ui {

// A shown widget that runs `painted` each time it is drawn.
class DrawnWidget : public QWidget {
public:
    DrawnWidget()
    {
        resize(200, 100);
        show();
        (void)QTest::qWaitForWindowExposed(this);
    }
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (painted)
            painted();
    }
};

} // namespace qb::ui
