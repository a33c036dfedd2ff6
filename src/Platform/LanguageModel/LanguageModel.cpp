/*
 * Picks the language model for the process: systemDefault keeps the result of one fromEnvironment
 * call, which passes the two environment variables to forEndpoint, which builds a loopback model
 * and keeps it if its URL was accepted.
 */
#include "LanguageModel.h"

#include "LoopbackLanguageModel.h"

#include <QtGlobal>

namespace qb::languagemodel {

foundation::Result<foundation::JsonValue, LanguageModelError>
UnavailableLanguageModel::respond(const QString&, const QString&, const AnswerSchema&,
                                  const std::atomic_bool&) const
{
    return LanguageModelError{LanguageModelError::Kind::unavailable,
                              QStringLiteral("no language model on this system")};
}

std::shared_ptr<LanguageModel> LanguageModel::forEndpoint(const QString& url, const QString& modelName)
{
    if (url.isEmpty())
        return std::make_shared<UnavailableLanguageModel>();
    auto loopback = std::make_shared<LoopbackLanguageModel>(url, modelName);
    // The constructor does not report a refused URL to its caller; it leaves the object without
    // addresses, so the check has to follow construction. Callers get a non-null pointer on each
    // path.
    if (!loopback->isAvailable())
        return std::make_shared<UnavailableLanguageModel>();
    return loopback;
}

std::shared_ptr<LanguageModel> LanguageModel::fromEnvironment()
{
    QString name = qEnvironmentVariable("TALLYWORTH_MODEL_NAME");
    if (name.isEmpty())
        name = QStringLiteral("local");
    return forEndpoint(qEnvironmentVariable("TALLYWORTH_MODEL_URL"), name);
}

std::shared_ptr<LanguageModel> LanguageModel::systemDefault()
{
    // Read once, so a refused address is warned about once per process.
    static const std::shared_ptr<LanguageModel> model = fromEnvironment();
    return model;
}

} // namespace qb::languagemodel
