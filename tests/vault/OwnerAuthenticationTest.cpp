// Runs under pam_wrapper with a password file of its own (private-session.sh): the account
// running the tests has the password given in FERROLIN_TEST_PASSWORD.

#include "platform/OwnerAuthentication.h"
#include "support/Drain.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using OwnerAuthentication::Outcome;
using OwnerAuthentication::Prompt;

Outcome run(const OwnerAuthentication::Answerer& answer) {
    QObject context;
    std::optional<Outcome> outcome;
    const auto job = OwnerAuthentication::evaluate(&context, "Déverrouiller le coffre de Ferrolin", answer,
                                  [&](Outcome result) { outcome = result; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    return outcome.value_or(Outcome::unavailable);
}

} // namespace

TEST(OwnerAuthentication, AnswersTheSystemsQuestionsOnTheMainThread) {
    ASSERT_TRUE(OwnerAuthentication::canEvaluate());
    const QString password = qEnvironmentVariable("FERROLIN_TEST_PASSWORD");
    ASSERT_FALSE(password.isEmpty());

    QList<Prompt> asked;
    bool onMainThread = true;
    const auto answering = [&](std::optional<QString> answer) {
        return [&, answer](const Prompt& prompt) {
            asked << prompt;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            return answer;
        };
    };
    EXPECT_EQ(run(answering(password)), Outcome::success);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first().reason, "Déverrouiller le coffre de Ferrolin");
    EXPECT_TRUE(asked.first().secret);
    EXPECT_TRUE(onMainThread);

    EXPECT_EQ(run(answering(QStringLiteral("wrong"))), Outcome::failed);
    EXPECT_EQ(run(answering(QString())), Outcome::failed);
    EXPECT_EQ(run(answering(std::nullopt)), Outcome::cancelled);
}

TEST(OwnerAuthentication, LateOutcomeIsDroppedWithItsContext) {
    bool called = false;
    auto context = std::make_unique<QObject>();
    const auto job = OwnerAuthentication::evaluate(
        context.get(), "x", [](const Prompt&) { return std::optional<QString>("wrong"); },
        [&](Outcome) { called = true; });
    context.reset();
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_FALSE(called);
}
