/*
 * Builds a plain widget in which equal stretches keep one bar at mid-height.
 */
#include "StartingScreen.h"

#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

namespace qb::app {

QWidget* startingScreen()
{
    auto* screen = new QWidget;
    auto* layout = new QVBoxLayout(screen);
    layout->addStretch(1);
    auto* bar = new QProgressBar(screen);
    // With minimum and maximum both 0, Qt shows a busy bar.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(200);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return screen;
}

} // namespace qb::app
