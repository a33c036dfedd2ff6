#pragma once

#include "AgentFailure.h"

#include "QBAgent/Wire/AgentReply.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace qb::ui {

// Where one agent command's reply goes, once. Commands that wait (for a
// download, a worker, an undo group) carry copies into their
// continuations; the first reply given is the one handed on, and when the
// last copy goes without any (the library or the application closed
// meanwhile), the agent hears that Tallyworth stopped before it answered.
// GUI thread only.
class AgentAnswer {
public:
    using Handler = std::function<void(agent::AgentReply)>;

    AgentAnswer() = default;
    explicit AgentAnswer(Handler handler)
        : state_(std::make_shared<State>(std::move(handler)))
    {}

    void operator()(agent::AgentReply reply) const
    {
        if (!state_ || state_->answered)
            return;
        state_->answered = true;
        Handler handler = std::move(state_->handler);
        if (handler)
            handler(std::move(reply));
    }
    bool isAnswered() const { return !state_ || state_->answered; }

    // Runs `body`, which answers on its own (now or later); a refusal or an
    // error it throws is answered instead.
    template <typename Body>
    void guarded(Body&& body) const
    {
        try {
            std::forward<Body>(body)();
        } catch (const AgentFailure& failure) {
            (*this)(agent::AgentReply::withError(failure.message));
        } catch (const std::exception& error) {
            (*this)(agent::AgentReply::withError(QString::fromLocal8Bit(error.what())));
        }
    }

    static QString stoppedMessage()
    {
        return QStringLiteral("Tallyworth stopped before it answered. It may have done some or all of "
                              "this, so check before trying again.");
    }

private:
    struct State {
        explicit State(Handler given)
            : handler(std::move(given))
        {}
        ~State()
        {
            if (!answered && handler)
                handler(agent::AgentReply::withError(stoppedMessage()));
        }
        State(const State&) = delete;
        State& operator=(const State&) = delete;

        Handler handler;
        bool answered = false;
    };
    std::shared_ptr<State> state_;
};

} // namespace qb::ui
