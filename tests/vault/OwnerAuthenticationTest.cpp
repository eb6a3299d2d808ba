// Runs under pam_wrapper with a password file of its own (private-session.sh): the account
// running the tests has the password given in FERROLIN_TEST_PASSWORD.

#include "platform/OwnerAuthentication.h"
#include "support/Drain.h"

#include <QCoreApplication>
#include <QTest>

#include <vector>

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

// Keeps the replies of the questions, to answer them later (or never).
struct LaterAnswers {
    std::vector<OwnerAuthentication::Reply> replies;
    OwnerAuthentication::Answerer answerer() {
        return [this](const Prompt&, OwnerAuthentication::Reply reply) { replies.push_back(std::move(reply)); };
    }
    bool waitForQuestion(size_t count = 1) {
        return QTest::qWaitFor([&] { return replies.size() >= count; }, 20000);
    }
};

} // namespace

TEST(OwnerAuthentication, AnswersTheSystemsQuestionsOnTheMainThread) {
    ASSERT_TRUE(OwnerAuthentication::canEvaluate());
    const QString password = qEnvironmentVariable("FERROLIN_TEST_PASSWORD");
    ASSERT_FALSE(password.isEmpty());

    QList<Prompt> asked;
    bool onMainThread = true;
    const auto answering = [&](std::optional<QString> answer) {
        return [&, answer](const Prompt& prompt, OwnerAuthentication::Reply reply) {
            asked << prompt;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            reply(answer);
        };
    };
    EXPECT_EQ(run(answering(password)), Outcome::success);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.first().reason, "Déverrouiller le coffre de Ferrolin");
    EXPECT_TRUE(asked.first().secret);
    // What the system said before its question comes with it (pam_echo's line, see private-session.sh).
    EXPECT_EQ(asked.first().notes, QStringList{"Bienvenue"});
    EXPECT_TRUE(onMainThread);

    EXPECT_EQ(run(answering(QStringLiteral("wrong"))), Outcome::failed);
    EXPECT_EQ(run(answering(QString())), Outcome::failed);
    EXPECT_EQ(run(answering(std::nullopt)), Outcome::cancelled);
}

TEST(OwnerAuthentication, LateOutcomeIsDroppedWithItsContext) {
    bool called = false;
    auto context = std::make_unique<QObject>();
    const auto job = OwnerAuthentication::evaluate(
        context.get(), "x", [](const Prompt&, OwnerAuthentication::Reply reply) { reply(QStringLiteral("wrong")); },
        [&](Outcome) { called = true; });
    context.reset();
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_FALSE(called);
}

TEST(OwnerAuthentication, AnswersMayComeLaterOrNeverWithoutHoldingTheMainThread) {
    const QString password = qEnvironmentVariable("FERROLIN_TEST_PASSWORD");
    QObject context;
    std::optional<Outcome> outcome;
    const auto record = [&](Outcome result) { outcome = result; };

    // Answered later, while the main thread goes on with its events.
    LaterAnswers later;
    auto job = OwnerAuthentication::evaluate(&context, "x", later.answerer(), record);
    for (size_t question = 1; !outcome; ++question) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value() || later.replies.size() >= question; }, 20000));
        if (!outcome)
            later.replies.back()(password);
    }
    EXPECT_EQ(outcome, Outcome::success);

    // A question whose reply is dropped unanswered is cancelled.
    outcome.reset();
    job = OwnerAuthentication::evaluate(&context, "x", [](const Prompt&, OwnerAuthentication::Reply) {}, record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    EXPECT_EQ(outcome, Outcome::cancelled);

    // A job stopped while its question waits ends without an answer.
    outcome.reset();
    LaterAnswers never;
    job = OwnerAuthentication::evaluate(&context, "x", never.answerer(), record);
    ASSERT_TRUE(never.waitForQuestion());
    job.cancel();
    job.wait();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
    EXPECT_EQ(outcome, Outcome::cancelled);
    never.replies.front()(password); // too late: nobody waits for it any more
}

TEST(OwnerAuthentication, QuestionForAContextThatWentIsCancelled) {
    auto context = std::make_unique<QObject>();
    bool asked = false;
    bool called = false;
    auto job = OwnerAuthentication::evaluate(
        context.get(), "x", [&](const Prompt&, OwnerAuthentication::Reply) { asked = true; },
        [&](Outcome) { called = true; });
    context.reset(); // before the question reaches the main thread
    // Ends by itself: the question is cancelled, not left waiting.
    ASSERT_TRUE(TestSupport::drain());
    EXPECT_TRUE(job.isFinished());
    EXPECT_FALSE(asked);
    EXPECT_FALSE(called);
}
