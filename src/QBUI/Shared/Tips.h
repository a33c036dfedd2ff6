#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringView>

#include <functional>

namespace qb::foundation {
class Defaults;
}

namespace qb::ui {

// The tips of a library window: the first receipt, and filing by dragging.
enum class Tip { addReceipt, fileByDragging };

// Decides when a tip may show: a tip the person closed never shows again,
// and across the application at most one tip shows a day (the one already
// shown today may go on showing). What was shown and closed is kept in the
// settings given at start-up. GUI thread only.
class TipCenter : public QObject {
    Q_OBJECT

public:
    struct Content {
        QString title;
        QString message;
        QStringView symbol;
    };
    static Content content(Tip tip);
    // The tip's name in the settings.
    static QString identifier(Tip tip);

    // Set up once per process, before any window is made; a second call is
    // ignored. `now` stands in for the clock in tests.
    static void configure(foundation::Defaults& defaults, std::function<QDateTime()> now = {});
    // None until configured: then no tip shows.
    static TipCenter* shared();
    // Tests replace the process's center; none removes it.
    static void replaceShared(foundation::Defaults* defaults, std::function<QDateTime()> now = {});

    TipCenter(foundation::Defaults& defaults, std::function<QDateTime()> now, QObject* parent = nullptr);

    // Whether the tip may show now; `show` notes it as today's tip.
    bool mayShow(Tip tip) const;
    bool show(Tip tip);
    bool isClosed(Tip tip) const;
    void close(Tip tip);

    static constexpr QStringView closedKey = u"tips.closed";
    static constexpr QStringView shownDayKey = u"tips.shownDay";
    static constexpr QStringView shownTipKey = u"tips.shownTip";

Q_SIGNALS:
    // A tip was closed or shown: whether the others may show changed.
    void changed();

private:
    QString today() const;

    foundation::Defaults& defaults_;
    std::function<QDateTime()> now_;
};

} // namespace qb::ui
