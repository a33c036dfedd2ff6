#pragma once

#include "HelpTopic.h"

#include <QList>
#include <QScrollArea>
#include <QStringList>

#include <optional>

class QLabel;

namespace qb::ui {

// One topic's page: its title and paragraphs (or, for the shortcuts, the
// table of keys), every search term marked, scrolled to the first paragraph
// that holds all the terms. A page shows one topic for its whole life.
class HelpPage : public QScrollArea {
    Q_OBJECT

public:
    HelpPage(HelpTopic topic, QStringList terms, const HelpTopics::Abilities& abilities,
             QWidget* parent = nullptr);

    HelpTopic topic() const { return topic_; }
    const QStringList& terms() const { return terms_; }
    // Marks the new terms and scrolls again; a scroll still waiting for the
    // old terms is dropped.
    void setTerms(QStringList terms);

    QLabel* titleLabel() const { return title_; }
    const QList<QLabel*>& paragraphLabels() const { return paragraphs_; }
    // The action cells of the shortcut table, in table order.
    const QList<QLabel*>& shortcutActionLabels() const { return actions_; }
    const QList<QLabel*>& shortcutKeyLabels() const { return keys_; }
    // The paragraph the page last scrolled to for its terms, if any.
    std::optional<qsizetype> scrolledParagraph() const { return scrolledParagraph_; }

Q_SIGNALS:
    // The page went to its first matching paragraph, or found none.
    void scrollSettled();

private:
    void applyTerms();
    void scheduleScroll();
    void scrollToTarget();

    HelpTopic topic_;
    QStringList terms_;
    QStringList texts_;
    QLabel* title_ = nullptr;
    QList<QLabel*> paragraphs_;
    QList<QLabel*> actions_;
    QList<QLabel*> keys_;
    QStringList actionTexts_;
    std::optional<qsizetype> scrolledParagraph_;
    quint64 scrollGeneration_ = 0;
    // Scrolling to the paragraph is still wanted: the range was too short.
    bool followsTarget_ = false;
    bool settingValue_ = false;
};

} // namespace qb::ui
