/*
 * Shows one help topic as a scrolling column of labels with the search terms marked. The
 * constructor creates the paragraph labels empty and applyTerms() fills them from the kept source
 * texts, again after each change of terms. scheduleScroll() then waits for the event loop, looks
 * for the target paragraph and calls scrollToTarget(). While followsTarget_ is set, a change of
 * the scroll range repeats that last step, until the target is reached or the person scrolls.
 */
#include "HelpPage.h"

#include "HelpSearch.h"
#include "HelpShortcut.h"

#include "QBUI/Shared/ScreenStyle.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace qb::ui {

namespace {

// Page texts are built into the application; the search terms are escaped
// by the highlighting, so rich text shows nothing from outside as markup.
QLabel* richLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

HelpPage::HelpPage(HelpTopic topic, QStringList terms, const HelpTopics::Abilities& abilities,
                   QWidget* parent)
    : QScrollArea(parent)
    , topic_(topic)
    , terms_(std::move(terms))
    , texts_(HelpTopics::paragraphs(topic, abilities))
{
    setObjectName(QStringLiteral("helpPage"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QWidget(this);
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(28, 28, 28, 28);
    auto* column = new QWidget(content);
    // Lines of text stop growing at 640 pixels, however wide the window gets.
    column->setMaximumWidth(640);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(column, 1);
    outer->addStretch(0);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    title_ = richLabel(column);
    title_->setObjectName(QStringLiteral("helpPageTitle"));
    ScreenStyle::setTextStyle(title_, ScreenStyle::TextStyle::title2, QFont::DemiBold);
    stack->addWidget(title_);

    // One label for each text, in the same order: applyTerms() and scrollToTarget() rely on
    // paragraphs_[i] showing texts_[i].
    for (qsizetype index = 0; index < texts_.size(); ++index) {
        QLabel* label = richLabel(column);
        label->setObjectName(QStringLiteral("helpParagraph%1").arg(index));
        stack->addWidget(label);
        paragraphs_.append(label);
    }

    if (topic_ == HelpTopic::shortcuts) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(8);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system's fixed font brings its own size; taking the page's keeps keys and actions
        // alike.
        mono.setPointSizeF(font().pointSizeF());
        int row = 0;
        for (const HelpShortcut& shortcut : HelpShortcut::all()) {
            QLabel* keys = ScreenStyle::plainLabel(shortcut.keys, column);
            keys->setFont(mono);
            ScreenStyle::setSecondary(keys);
            keys->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            keys->setTextInteractionFlags(Qt::TextSelectableByMouse);
            QLabel* action = richLabel(column);
            grid->addWidget(keys, row, 0, Qt::AlignLeft | Qt::AlignTop);
            grid->addWidget(action, row, 1, Qt::AlignTop);
            // The three lists grow together, so actions_[i] shows actionTexts_[i]. The key texts
            // are set once and take no marking.
            keys_.append(keys);
            actions_.append(action);
            actionTexts_.append(shortcut.action);
            ++row;
        }
        grid->setColumnStretch(1, 1);
        stack->addLayout(grid);
    }
    // Takes the spare height of a short page, so that its paragraphs stay together at the top.
    stack->addStretch(1);
    setWidget(content);

    // Once the person scrolls, the page stays where they put it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // settingValue_ is true only during the page's own setValue(), so a change of value at
        // another time ends the following.
        if (!settingValue_)
            followsTarget_ = false;
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &HelpPage::scrollToTarget);

    applyTerms();
    scheduleScroll();
}

void HelpPage::setTerms(QStringList terms)
{
    // The same terms again must not pull the page away from where the person has scrolled.
    if (terms == terms_)
        return;
    terms_ = std::move(terms);
    applyTerms();
    scheduleScroll();
}

void HelpPage::applyTerms()
{
    title_->setText(HelpSearch::highlightedHtml(HelpTopics::title(topic_), terms_));
    for (qsizetype index = 0; index < paragraphs_.size(); ++index)
        paragraphs_[index]->setText(HelpSearch::highlightedHtml(texts_[index], terms_));
    for (qsizetype index = 0; index < actions_.size(); ++index)
        actions_[index]->setText(HelpSearch::highlightedHtml(actionTexts_[index], terms_));
}

void HelpPage::scheduleScroll()
{
    // Each call takes a new number, and a timer holding an older one does nothing. If setTerms()
    // brings new terms twice before the event loop first runs, numbers 1 to 3 are handed out and
    // only the third scrolls and sends scrollSettled(). The page is the timer's context, so the
    // timer ends with it.
    const quint64 generation = ++scrollGeneration_;
    scrolledParagraph_.reset();
    // After the labels have their heights: the paragraph's place is known
    // only once the page is laid out.
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != scrollGeneration_)
            return;
        scrolledParagraph_ = HelpSearch::firstParagraphHoldingAll(texts_, terms_);
        // Only paragraphs count: a match in the title or in the shortcut table gives no target.
        // The page then stays where it is, and the signal is still sent.
        followsTarget_ = scrolledParagraph_.has_value();
        scrollToTarget();
        Q_EMIT scrollSettled();
    });
}

void HelpPage::scrollToTarget()
{
    if (!followsTarget_ || !scrolledParagraph_)
        return;
    // Wrapped labels know their heights only once laid out; the scroll
    // range follows from them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = widget()->layout())
        layout->activate();
    // Already on since the constructor; setting it again makes the scroll area work out its
    // content size and scroll range now, before the position is read.
    setWidgetResizable(true);
    const int top = paragraphs_[*scrolledParagraph_]->mapTo(widget(), QPoint(0, 0)).y();
    settingValue_ = true;
    // The scroll bar cuts the value to its range. With a paragraph at 900 and a range ending at
    // 600 it stops at 600 and the following stays on; once the range grows to 1200, rangeChanged
    // leads back here, 900 is reached and the following ends.
    verticalScrollBar()->setValue(top);
    settingValue_ = false;
    // A page not yet at its size scrolls again once its range has grown.
    if (verticalScrollBar()->value() >= top)
        followsTarget_ = false;
}

} // namespace qb::ui
