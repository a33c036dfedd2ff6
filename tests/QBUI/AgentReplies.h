#pragma once

#include "QBUI/Agents/AgentAnswer.h"

#include <QByteArray>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace qb::testsupport {

// The reply of a command that `start` hands an answer to, once it came: at
// once, or after the events the command waits for.
inline agent::AgentReply awaitReply(const std::function<void(const ui::AgentAnswer&)>& start)
{
    auto reply = std::make_shared<std::optional<agent::AgentReply>>();
    start(ui::AgentAnswer([reply](agent::AgentReply given) { *reply = std::move(given); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->has_value(); }, 60'000)) << "the command never answered";
    return reply->value_or(agent::AgentReply::withError(QStringLiteral("no answer")));
}

// The reply bytes of a request handler that answers to `done`, once they came.
inline QByteArray awaitBytes(const std::function<void(std::function<void(QByteArray)>)>& start)
{
    auto bytes = std::make_shared<std::optional<QByteArray>>();
    start([bytes](QByteArray given) {
        EXPECT_FALSE(bytes->has_value()) << "answered twice";
        *bytes = std::move(given);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes->has_value(); }, 60'000)) << "the request never answered";
    return bytes->value_or(QByteArray());
}

} // namespace qb::testsupport
