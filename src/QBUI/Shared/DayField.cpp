/*
 * Keeps one stored day, day_, and the line's text in step. Typed text goes through DayText::read()
 * and a picked day comes straight from the calendar; both end in choose(), the one place that
 * emits dayEntered. setDay() changes the day without emitting, so an owner can load a value and
 * hear no echo. Up and Down rewrite only the text and leave day_ as it was.
 */
#include "DayField.h"

#include "DayText.h"
#include "ScreenStyle.h"
#include "Symbols.h"

#include "Platform/Foundation/Calendar.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

using foundation::Calendar;
using foundation::Date;

// Noon of the day, so that no change of clocks moves it to another day.
Date noonOf(const QDate& day)
{
    return Date::fromDateTime(QDateTime(day, QTime(12, 0), Calendar::current().timeZone()));
}

// Reads the day in the same time zone noonOf() writes it in, so the two undo each other. The clamp
// comes first, so that an extreme instant is brought into range before it becomes a QDateTime.
QDate dayOf(const Date& instant)
{
    return instant.clampedToDistantRange().toDateTime().toTimeZone(Calendar::current().timeZone()).date();
}

} // namespace

DayField::DayField(QWidget* parent)
    : QLineEdit(parent)
    , day_(dayOf(Date::now()))
{
    QAction* drop = addAction(Symbols::icon(u"calendar"), QLineEdit::TrailingPosition);
    drop->setText(tr("Calendar"));
    drop->setToolTip(tr("Calendar"));
    connect(drop, &QAction::triggered, this, &DayField::showCalendar);
    connect(this, &QLineEdit::editingFinished, this, &DayField::readTyped);
    showDay();
}

DayField::~DayField() = default;

// An invalid day is ignored and the last one stays. Without the focus, the same day again is still
// written anew, which picks up a changed date format.
void DayField::setDay(const QDate& day)
{
    // The same day again keeps what is being typed until the editing ends.
    if (!day.isValid() || (day == day_ && hasFocus()))
        return;
    day_ = day;
    showDay();
}

void DayField::showDay()
{
    const QString text = DayText::write(noonOf(day_), foundation::Locale::current());
    // setText() moves the cursor to the end and drops the undo history, so text that is already
    // right is left alone.
    if (this->text() != text)
        setText(text);
}

QCalendarWidget* DayField::calendar()
{
    if (calendar_)
        return calendar_;
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(0, 0, 0, 0);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setLocale(ScreenStyle::locale());
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar_);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& day) {
        // Hidden before choose(), so that whatever dayEntered sets off runs with the calendar
        // already gone.
        if (popup_)
            popup_->hide();
        choose(day);
    });
    // Return or Enter on a day arrives as activated, so picking by keyboard needs this connection
    // too.
    connect(calendar_, &QCalendarWidget::activated, this, [this](const QDate& day) {
        if (popup_)
            popup_->hide();
        choose(day);
    });
    return calendar_;
}

void DayField::showCalendar()
{
    QCalendarWidget* widget = calendar();
    // What is typed and readable is where the calendar opens.
    const std::optional<Date> typed = DayText::read(text(), foundation::Locale::current(), noonOf(day_));
    widget->setSelectedDate(typed ? dayOf(*typed) : day_);
    // The popup needs its final size before its width is used below. Right to left, a field 120
    // wide with a popup 250 wide shifts it by -130, which lines up their right edges.
    popup_->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (layoutDirection() == Qt::RightToLeft)
        at.rx() += width() - popup_->width();
    popup_->move(at);
    popup_->show();
    widget->setFocus(Qt::PopupFocusReason);
}

bool DayField::isCalendarShown() const
{
    return popup_ && popup_->isVisible();
}

void DayField::keyPressEvent(QKeyEvent* event)
{
    // Alt+Down counts with further modifiers held too, but F4 only alone or with the keypad flag,
    // so that Alt+F4 still goes to the base class.
    const bool drop = (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
                      (event->key() == Qt::Key_F4 && !(event->modifiers() & ~Qt::KeypadModifier));
    if (drop) {
        showCalendar();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        event->modifiers() == Qt::NoModifier) {
        // A step from the day typed, or else the day shown.
        const std::optional<Date> typed = DayText::read(text(), foundation::Locale::current(), noonOf(day_));
        const QDate from = typed ? dayOf(*typed) : day_;
        // The next step starts from this text, not from day_: with 14 March shown, Up twice writes
        // 15 and then 16 March while day_ is still the 14th.
        setText(DayText::write(noonOf(from.addDays(event->key() == Qt::Key_Up ? 1 : -1)),
                               foundation::Locale::current()));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DayField::readTyped()
{
    const std::optional<Date> typed = DayText::read(text(), foundation::Locale::current(), noonOf(day_));
    if (!typed) {
        // Nothing is chosen from text that names no day.
        QApplication::beep();
        showDay();
        return;
    }
    const QDate day = dayOf(*typed);
    // The same day written another way, such as "2026-03-14", goes back to the usual style and
    // emits nothing.
    if (day == day_) {
        showDay();
        return;
    }
    choose(day);
}

void DayField::choose(const QDate& day)
{
    // Stored and shown before the signal, so that a listener calling day() gets the new day.
    day_ = day;
    showDay();
    Q_EMIT dayEntered(day);
}

} // namespace qb::ui
