#pragma once

#include "Platform/Foundation/JsonValue.h"
#include "Platform/Foundation/Result.h"

#include <QString>

#include <atomic>
#include <memory>

namespace qb::languagemodel {

// Why a language model gave no answer.
struct LanguageModelError {
    enum class Kind {
        unavailable, // no model on this system, or its address was refused
        cancelled,   // the caller's cancel flag was set
        transport,   // no connection, a broken connection or an HTTP error
        badAnswer,   // an answer that is not the asked-for JSON object
    };
    Kind kind = Kind::unavailable;
    QString message; // for the log; never holds a secret
};

// The shape of the answer a model is asked for: a JSON schema of one object
// and the name it goes under. A value, copyable on purpose.
struct AnswerSchema {
    QString name;
    foundation::JsonValue schema;
};

// A language model that answers one prompt with one JSON object of a given
// shape. Each call stands alone: there is no conversation and no state
// carried from one answer to the next.
//
// Thread-safe: every member may be called from any thread at the same time.
class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    // True when the model can be asked now. Never waits on the network.
    virtual bool isAvailable() const = 0;
    // Gets the model ready for a first answer, where it has such a step.
    virtual void prewarm() = 0;
    // The model's answer to `prompt` under `instructions`, shaped by
    // `schema`: a JSON object, or why there is none. Blocks the calling
    // thread; returns soon after `cancel` becomes true.
    virtual foundation::Result<foundation::JsonValue, LanguageModelError>
    respond(const QString& instructions, const QString& prompt, const AnswerSchema& schema,
            const std::atomic_bool& cancel) const = 0;

    // The model of this system, decided once per process: a language model
    // server the person runs on this machine, named by the environment
    // variable TALLYWORTH_MODEL_URL (the model's name in
    // TALLYWORTH_MODEL_NAME, "local" when unset), or none when the variable
    // is unset or names anything but this machine's loopback address.
    static std::shared_ptr<LanguageModel> systemDefault();
    // The same model, read from the environment again on every call.
    static std::shared_ptr<LanguageModel> fromEnvironment();
    // The loopback model at `url`, or an unavailable model (after one
    // warning) when the URL is not acceptable; an empty `url` gives the
    // unavailable model without a warning.
    static std::shared_ptr<LanguageModel> forEndpoint(const QString& url, const QString& modelName);
};

// The model of a system that has none: never available, never answers.
class UnavailableLanguageModel final : public LanguageModel {
public:
    bool isAvailable() const override { return false; }
    void prewarm() override {}
    foundation::Result<foundation::JsonValue, LanguageModelError>
    respond(const QString& instructions, const QString& prompt, const AnswerSchema& schema,
            const std::atomic_bool& cancel) const override;
};

} // namespace qb::languagemodel
