/*
 * Shows why an import failed and offers two buttons, each of which only calls the function the
 * creator passed in; what follows is up to that function.
 */
#include "ImportFailedView.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QLabel>
#include <QPushButton>

namespace qb::app {

ImportFailedView::ImportFailedView(const QString& message, std::function<void()> onRetry,
                                   std::function<void()> onStartEmpty, QWidget* parent)
    : EmptyContentView(u"exclamationmark.triangle", tr("The import did not finish"), parent)
    , onRetry_(std::move(onRetry))
    , onStartEmpty_(std::move(onStartEmpty))
{
    message_ = addDescription(message);

    startEmpty_ = new QPushButton(tr("Start with an Empty Library"));
    // An empty function is allowed: the click then does nothing, where calling it would throw.
    connect(startEmpty_, &QPushButton::clicked, this, [this] {
        if (onStartEmpty_)
            onStartEmpty_();
    });
    addAction(startEmpty_);

    retry_ = new QPushButton(tr("Try Again"));
    ui::ScreenStyle::makeDefault(retry_);
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (onRetry_)
            onRetry_();
    });
    addAction(retry_);
}

} // namespace qb::app
