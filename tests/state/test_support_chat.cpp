// AppState::sendSupport against the stand-in service: answers, refusals,
// malformed answers, the time-out, one request at a time, and sign-out.

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "state/app_state.h"
#include "support/fake_engine.h"
#include "support/signed_in.h"
#include "support/test_support.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qvtest;
using qv::AppState;
using qv::Json;

namespace {

// The signed-in app, with the stand-in bot's modes and what it received.
struct Rig : SignedIn {
    // Signs in again after a sign-out: takes a new session for the demo account from the service
    // and hands its token to the state, as a sign-in would.
    void signIn()
    {
        const auto [status, body] = server.request("POST", "/dev/session", R"({"account":"demo"})");
        if (status != 200)
            qFatal("no session");
        Json answer = Json::object();
        // Only the token is passed on, in an object of its own, so nothing else in the session
        // answer can affect the sign-in.
        answer["token"] = Json::parse(body.toStdString())["token"];
        if (!run(state->saveToken(answer)).ok())
            qFatal("no sign-in");
    }
    void mode(const char *mode)
    {
        // The mode is put into the JSON text without escaping, so it must be a plain word without
        // quotes or backslashes.
        const auto [status, body] =
            server.request("POST", "/dev/support-mode", QByteArray("{\"mode\":\"") + mode + "\"}");
        if (status != 200)
            qFatal("bad support mode %s", mode);
    }
    // The messages the service received, oldest first.
    QStringList received()
    {
        const auto [status, body] = server.request("GET", "/dev/support-messages");
        const Json answer = Json::parse(body.toStdString());
        QStringList out;
        for (const Json &m : answer["messages"])
            out << QString::fromStdString(m.get<std::string>());
        return out;
    }
};

} // namespace

class TestSupportChat : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("answer"); // the bot's text, or its beginning
        QTest::addColumn<QStringList>("kinds");
        // The spaces and the line break around the text are there for the trimming: both the chat
        // and the service must see the question without them.
        QTest::newRow("link") << "ok"
                              << "  Где моя ссылка?\n"
                              << "Вот ваша личная ссылка" << QStringList{"link"};
        QTest::newRow("hand-over") << "ok"
                                   << "Позовите человека, пожалуйста"
                                   << "Зову специалиста" << QStringList{"human"};
        QTest::newRow("plain") << "ok"
                               << "Здравствуйте"
                               << "Здравствуйте! Чем помочь" << QStringList{};
        // A reply without its text is still shown: an empty message with the item that offers a
        // human. An empty expected answer means exactly empty and not "any beginning".
        QTest::newRow("no answer field") << "no-answer"
                                         << "вопрос" << QString() << QStringList{"human"};
        // Items of the wrong type spoil the whole reply, so the offline text is shown, the same as
        // after a time-out.
        QTest::newRow("items not a list") << "items-object"
                                          << "вопрос" << AppState::kSupportOffline << QStringList{};
        QTest::newRow("refused") << "refuse"
                                 << "вопрос"
                                 << "Поддержка сейчас перегружена — напишите чуть позже" << QStringList{};
        QTest::newRow("time-out") << "hang"
                                  << "вопрос" << AppState::kSupportOffline << QStringList{};
    }
    void answers()
    {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        QFETCH(QString, answer);
        QFETCH(QStringList, kinds);
        Rig rig;
        // Ends the "hang" row quickly. The service has to answer the other rows within the same
        // limit.
        rig.timings.t.supportTimeout = 300ms;
        rig.mode(mode.toUtf8().constData());
        QSignalSpy changes(rig.state.get(), &AppState::changed);

        bool busyWithQuestion = false;
        // The state between question and reply can be seen only from inside the signal: by the
        // time run() returns, the reply is in the chat and the busy flag is down. Size 2 means the
        // greeting and the question.
        connect(rig.state.get(), &AppState::changed, this, [&] {
            if (rig.state->chatBusy() && rig.state->chat().size() == 2)
                busyWithQuestion = true;
        });
        const Outcome o = run(rig.state->sendSupport(message));
        // A refusal, a malformed reply and a time-out all end well for the caller; the failure
        // appears as a message in the chat.
        QVERIFY2(o.ok(), qPrintable(o.errorText()));
        // The question showed at once, with the request in flight.
        QVERIFY(busyWithQuestion);
        // One signal for the question with the busy flag up, one for the reply with it down.
        QCOMPARE(changes.size(), 2);

        const auto &chat = rig.state->chat();
        QCOMPARE(chat.size(), 3);
        QCOMPARE(chat[0].text, qv::kChatWelcome);
        QCOMPARE(chat[1].text, message.trimmed());
        QVERIFY(chat[1].fromUser);
        QVERIFY(chat[1].items.empty());
        QVERIFY(!chat[2].fromUser);
        if (answer.isEmpty())
            QCOMPARE(chat[2].text, QString());
        else
            QVERIFY2(chat[2].text.startsWith(answer), qPrintable(chat[2].text));
        QStringList shown;
        // Collects the kinds in the order of the items, so the comparison covers order and number
        // too.
        for (const qv::ChatItem &item : chat[2].items)
            shown << item.kind;
        QCOMPARE(shown, kinds);
        QVERIFY(!rig.state->chatBusy());
        // Only the message itself went out, trimmed.
        QCOMPARE(rig.received(), QStringList{message.trimmed()});
    }

    void blankTextSendsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << "   ";
        QTest::newRow("line breaks and tabs") << " \n\t \n";
    }
    void blankTextSendsNothing()
    {
        QFETCH(QString, text);
        Rig rig;
        QSignalSpy changes(rig.state.get(), &AppState::changed);
        QVERIFY(run(rig.state->sendSupport(text)).ok());
        // Only the greeting is there. The text is blank once trimmed, so the call ends well
        // without a signal or a request.
        QCOMPARE(rig.state->chat().size(), 1);
        QVERIFY(!rig.state->chatBusy());
        QCOMPARE(changes.size(), 0);
        QVERIFY(rig.received().isEmpty());
    }

    void oneRequestAtATime()
    {
        Rig rig;
        rig.timings.t.supportTimeout = 400ms;
        rig.mode("hang");
        bool firstDone = false;
        // Starts the call without waiting for it. The lambda is a temporary that is gone before
        // the coroutine ends, so pointers go in as parameters, which are copied into the coroutine
        // frame; captures would dangle after the first suspension.
        qv::spawn([](AppState *s, bool *done) -> QCoro::Task<> {
            co_await s->sendSupport(QStringLiteral("первый"));
            *done = true;
        }(rig.state.get(), &firstDone));
        // No event loop has run since the start, so the flag must go up before the first
        // suspension. That is what closes the gap in which a second message could slip in.
        QVERIFY(rig.state->chatBusy());
        // The second message is dropped while the first waits.
        QVERIFY(run(rig.state->sendSupport(QStringLiteral("второй"))).ok());
        // The greeting and the first question. The dropped message leaves no trace in the chat,
        // and its call still ends well.
        QCOMPARE(rig.state->chat().size(), 2);
        QCOMPARE(rig.state->chat().last().text, QStringLiteral("первый"));
        QTRY_VERIFY_WITH_TIMEOUT(firstDone, 3000);
        QCOMPARE(rig.state->chat().size(), 3);
        QCOMPARE(rig.state->chat().last().text, AppState::kSupportOffline);
        // Read after the first request is over, so it also shows that the second message was not
        // kept back and sent later.
        QCOMPARE(rig.received(), QStringList{"первый"});
        // After the failure the user can write again.
        rig.mode("ok");
        QVERIFY(run(rig.state->sendSupport(QStringLiteral("Позовите человека"))).ok());
        // The three earlier messages plus a new question and its reply.
        QCOMPARE(rig.state->chat().size(), 5);
        QVERIFY(!rig.state->chatBusy());
    }

    void signOutBringsTheGreetingBack()
    {
        Rig rig;
        // Long enough for the sign-out and the new sign-in to run while the hanging question is
        // still waiting.
        rig.timings.t.supportTimeout = 500ms;
        QVERIFY(run(rig.state->sendSupport(QStringLiteral("Где моя ссылка?"))).ok());
        QCOMPARE(rig.state->chat().size(), 3);
        // A question in flight while the user signs out.
        rig.mode("hang");
        bool done = false;
        qv::spawn([](AppState *s, bool *d) -> QCoro::Task<> {
            co_await s->sendSupport(QStringLiteral("вопрос"));
            *d = true;
        }(rig.state.get(), &done));
        QVERIFY(rig.state->chatBusy());
        // The sign-out has to complete without waiting for the open question, and it clears the
        // busy flag that the question had set.
        QVERIFY(run(rig.state->logout()).ok());
        QCOMPARE(rig.state->chat().size(), 1);
        QCOMPARE(rig.state->chat()[0].text, qv::kChatWelcome);
        QVERIFY(!rig.state->chat()[0].fromUser);
        QVERIFY(!rig.state->chatBusy());
        // The late failure of the old question does not reach the new conversation.
        rig.signIn();
        // Waits for the old call to end, since only then is it certain that nothing more can come
        // from it. A failure added to the new chat would make two messages.
        QTRY_VERIFY_WITH_TIMEOUT(done, 3000);
        QCOMPARE(rig.state->chat().size(), 1);
        QVERIFY(!rig.state->chatBusy());
    }
};

QTEST_GUILESS_MAIN(TestSupportChat)
#include "test_support_chat.moc"
