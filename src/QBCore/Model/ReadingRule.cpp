/*
 * Creates reading rules and translates the stored target text to and from its enumeration.
 */
#include "ReadingRule.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(ReadingRule, QB_READING_RULE_FIELDS)

std::shared_ptr<ReadingRule> ReadingRule::make(const QString& text,
                                               const std::optional<QString>& merchantName)
{
    std::shared_ptr<ReadingRule> object(new ReadingRule());
    object->setText(text);
    object->setMerchantName(merchantName);
    return object;
}

ReadingRule::Target ReadingRule::target() const
{
    // The match is exact, so a stored "filename" in lower case falls back to searching the
    // recognised text.
    return foundation::fromRaw<Target>(targetRaw()).value_or(Target::text);
}

void ReadingRule::setTarget(Target target)
{
    setTargetRaw(foundation::rawValue(target));
}

} // namespace qb::core
