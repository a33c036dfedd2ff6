#include "DayPicker.h"

#include "QBUI/Shared/DayText.h"
#include "QBUI/Shared/ScreenStyle.h"

#include "Platform/Foundation/Calendar.h"

#include <QCalendarWidget>

namespace qb::ui {

namespace {

QDateTime local(const foundation::Date& instant)
{
    return instant.clampedToDistantRange().toDateTime().toTimeZone(
        foundation::Calendar::current().timeZone());
}

} // namespace

DayPicker::DayPicker(QWidget* parent)
    : QDateEdit(parent)
    , shown_(foundation::Date::now())
{
    setCalendarPopup(true);
    setLocale(ScreenStyle::locale());
    // The day as the list writes it, with the full year: a two-digit year
    // typed in would otherwise land in another century.
    QString format = DayText::editFormat(DayText::numeric(foundation::Defaults::standard()),
                                         foundation::Locale::current());
    if (format.isEmpty())
        format = locale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    setDisplayFormat(format);
    connect(this, &QDateEdit::editingFinished, this, [this] {
        if (date() != shownDay())
            Q_EMIT dayChosen(instantOn(date()));
    });
}

QCalendarWidget* DayPicker::calendar()
{
    QCalendarWidget* widget = calendarWidget();
    if (!calendarConnected_) {
        calendarConnected_ = true;
        connect(widget, &QCalendarWidget::clicked, this,
                [this](const QDate& day) { Q_EMIT dayChosen(instantOn(day)); });
    }
    return widget;
}

void DayPicker::mousePressEvent(QMouseEvent* event)
{
    calendar();
    QDateEdit::mousePressEvent(event);
}

void DayPicker::keyPressEvent(QKeyEvent* event)
{
    calendar();
    QDateEdit::keyPressEvent(event);
}

void DayPicker::setInstant(const std::optional<foundation::Date>& instant)
{
    shown_ = instant.value_or(foundation::Date::now());
    const QDate day = shownDay();
    if (date() != day)
        setDate(day);
}

QDate DayPicker::shownDay() const
{
    return local(shown_).date();
}

foundation::Date DayPicker::instantOn(const QDate& day) const
{
    const QDateTime at(day, local(shown_).time(), foundation::Calendar::current().timeZone());
    return foundation::Date::fromDateTime(at);
}

} // namespace qb::ui
