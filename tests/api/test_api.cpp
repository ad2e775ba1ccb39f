/*
 * Drives qv::Api over real HTTP against an in-process RawHttpServer and checks both sides of the
 * exchange. A test gives the server a canned answer or a handler, runs one request to its end with
 * run or runValue, then looks at the Outcome and at the requests the server recorded. The cases
 * cover what goes out (target, headers, body), how an answer's envelope becomes a value or an
 * ApiError, and how a time-out, a refused connection or a destroyed client ends a request.
 */
#include "api/api.h"
#include "base/async.h"
#include "base/environment.h"
#include "platform/network.h"
#include "support/raw_http_server.h"
#include "support/test_support.h"

#include <QtTest>

using namespace qvtest;

class TestApi : public QObject {
    Q_OBJECT

    std::unique_ptr<qv::Api> makeApi(const RawHttpServer &server)
    {
        // The origin carries a path prefix, so "/me" is requested as "/api/app/v1/me". The second
        // argument is the value that must come back in X-Install-Id.
        return std::make_unique<qv::Api>(server.origin() + "/api/app/v1", "0123456789abcdef0123456789abcdef",
                                         &qv::network());
    }

private slots:
    // Qt Test calls init and cleanup around each test function and each data row, so no row
    // inherits timings changed by an earlier one.
    void init() { _timings = std::make_unique<ShortTimings>(); }
    void cleanup() { _timings.reset(); }

    void headersInOrderAndQueryEncoding()
    {
        RawHttpServer server;
        // "b" stands before "a" on purpose: a JSON object that sorts its keys would dump them the
        // other way round and fail the comparison below.
        server.answer(200, R"({"ok":true,"b":1,"a":2})");
        auto api = makeApi(server);
        api->token = "tok";
        // The value holds characters that would change the query's meaning if sent raw: "&" would
        // start a new parameter and "+" is often read as a space. They must arrive as %26 and %2B,
        // the space as %20, "=" as %3D and é as its two UTF-8 bytes, %C3%A9.
        auto [o, answer] = runValue(api->get("/auth/telegram/poll", {{"key", "a+b c&d=é"}}));
        QVERIFY2(o.ok(), qPrintable(o.errorText()));
        // The whole envelope comes back, key order kept.
        QCOMPARE(QString::fromStdString(answer->dump()), QString(R"({"ok":true,"b":1,"a":2})"));

        const auto &req = server.requests.at(0);
        QCOMPARE(req.method, QByteArray("GET"));
        QCOMPARE(req.target, QByteArray("/api/app/v1/auth/telegram/poll?key=a%2Bb%20c%26d%3D%C3%A9"));
        QList<QByteArray> ours;
        // The HTTP stack adds headers of its own, such as Host, so only these four are collected
        // before their order and exact spelling are compared.
        for (const auto &[name, value] : req.headers)
            if (name == "Accept" || name == "Content-Type" || name == "X-Install-Id" || name == "Authorization")
                ours << name;
        QCOMPARE(ours, (QList<QByteArray>{"Accept", "Content-Type", "X-Install-Id", "Authorization"}));
        QCOMPARE(req.header("Accept"), QByteArray("application/json"));
        QCOMPARE(req.header("X-Install-Id"), QByteArray("0123456789abcdef0123456789abcdef"));
        QCOMPARE(req.header("Authorization"), QByteArray("Bearer tok"));
    }

    void postBodyAndNoAuthorizationWithoutToken()
    {
        RawHttpServer server;
        server.answer(200, R"({"ok":true})");
        auto api = makeApi(server);
        // A post without a body argument must still send an empty JSON object, which requests[0]
        // shows below.
        QVERIFY(run(api->post("/auth/logout")).ok());
        qv::Json body = qv::Json::object();
        body["phone"] = "+7 999";
        body["code"] = "1234";
        QVERIFY(run(api->post("/auth/phone/verify", body)).ok());
        QCOMPARE(server.requests[0].body, QByteArray("{}"));
        QCOMPARE(server.requests[1].body, QByteArray(R"({"phone":"+7 999","code":"1234"})"));
        QCOMPARE(server.requests[1].method, QByteArray("POST"));
        QVERIFY(server.requests[1].header("Authorization").isEmpty());
        QCOMPARE(server.requests[1].header("Content-Type"), QByteArray("application/json"));
    }

    void envelope_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        // The two texts differ only in punctuation and tell two fallbacks apart: the full stop
        // goes with "bad_response", an answer that is no usable envelope; the comma goes with a
        // readable envelope that is not ok and brings no message.
        const QString fullStop = "Что-то пошло не так. Попробуйте ещё раз";
        const QString comma = "Что-то пошло не так, попробуйте ещё раз";
        QTest::newRow("html 500") << 500 << QByteArray("<html><body>Bad gateway</body></html>")
                                  << QByteArray("text/html") << "bad_response" << fullStop;
        QTest::newRow("array body") << 200 << QByteArray("[1,2]") << QByteArray("application/json") << "bad_response"
                                    << fullStop;
        QTest::newRow("empty body") << 204 << QByteArray() << QByteArray("application/json") << "bad_response"
                                    << fullStop;
        // The byte 0xFF never occurs in valid UTF-8, so the answer is refused although its JSON
        // structure is sound and ok is true.
        QTest::newRow("malformed utf-8") << 200 << QByteArray("{\"ok\":true,\"x\":\"\xff\"}")
                                         << QByteArray("application/json") << "bad_response" << fullStop;
        QTest::newRow("ok false") << 200 << QByteArray(R"({"ok":false})") << QByteArray("application/json") << "error"
                                  << comma;
        QTest::newRow("ok not exactly true")
            << 200 << QByteArray(R"({"ok":"true"})") << QByteArray("application/json") << "error" << comma;
        // A hostile answer must not take the app down with it.
        const QByteArray deep = "{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + ",\"b\":1}";
        // The brackets balance, so the text is well-formed JSON and only its depth can be the
        // reason for refusing it.
        QTest::newRow("deeply nested") << 200 << deep << QByteArray("application/json") << "bad_response" << fullStop;
        // Empty strings count as absent: the code falls back to "error" and the message to the
        // default text.
        QTest::newRow("empty error and message") << 400 << QByteArray(R"({"ok":false,"error":"","message":""})")
                                                 << QByteArray("application/json") << "error" << comma;
        QTest::newRow("backend refusal") << 429 << QByteArray(R"({"ok":false,"error":"rate","message":"Подождите"})")
                                         << QByteArray("application/json") << "rate"
                                         << "Подождите";
    }
    void envelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, error);
        QFETCH(QString, message);
        RawHttpServer server;
        server.answer(status, body, contentType);
        auto api = makeApi(server);
        const Outcome o = run(api->get("/me"));
        const auto *e = o.as<qv::ApiError>();
        // The cast gives null for any other kind of failure, so this check must come before the
        // fields are read.
        QVERIFY2(e, qPrintable(o.errorText()));
        QCOMPARE(e->status, status);
        QCOMPARE(e->error, error);
        QCOMPARE(e->message, message);
        QCOMPARE(o.errorText(), message); // the text form is the message
    }

    void successWhateverTheStatus()
    {
        RawHttpServer server;
        // The envelope's ok decides, not the HTTP status: a 500 with ok true is a success.
        server.answer(500, R"({"ok":true,"n":1})");
        auto api = makeApi(server);
        auto [o, answer] = runValue(api->get("/x"));
        QVERIFY(o.ok());
        QCOMPARE((*answer)["n"].get<int>(), 1);
    }

    void unauthorizedCallbackOnlyWithToken()
    {
        RawHttpServer server;
        server.answer(401, R"({"ok":false,"error":"unauthorized","message":"Войдите снова"})");
        auto api = makeApi(server);
        int calls = 0;
        api->onUnauthorized = [&] { ++calls; };

        Outcome o = run(api->get("/me")); // signed out: an ordinary refusal
        QCOMPARE(o.as<qv::ApiError>()->status, 401);
        QCOMPARE(calls, 0);

        api->token = "t";
        o = run(api->get("/me"));
        QCOMPARE(calls, 1);
        QCOMPARE(o.as<qv::ApiError>()->message, QString("Войдите снова"));
        run(api->post("/x"));
        QCOMPARE(calls, 2); // once per such answer
    }

    void timeoutIsNotAnApiError()
    {
        RawHttpServer server([](const RawHttpServer::Request &) {
            RawHttpServer::Response r;
            r.silent = true;
            return r;
        });
        auto api = makeApi(server);
        qv::EnvironmentOverride env;
        env->timings.apiTimeout = 100ms;
        Outcome o = run(api->get("/me"));
        QVERIFY(o.finished);
        QVERIFY(o.as<qv::TimeoutError>());
        QVERIFY(!o.as<qv::ApiError>());
        // The post takes its own wait.
        o = run(api->post("/support/chat", std::nullopt, 150ms));
        QVERIFY(o.as<qv::TimeoutError>());
    }

    void refusedConnectionIsNetworkError()
    {
        // The inner scope destroys the server before the request is made, which leaves a port
        // number that was just in use but no longer has a listener.
        quint16 port;
        {
            RawHttpServer gone;
            port = QUrl(gone.origin()).port();
        }
        qv::Api api(QString("http://127.0.0.1:%1/api/app/v1").arg(port), "id", &qv::network());
        const Outcome o = run(api.get("/me"));
        QVERIFY(o.as<qv::NetworkError>());
    }

    void answerAfterTheClientWentIsDropped()
    {
        RawHttpServer server([](const RawHttpServer::Request &) {
            return RawHttpServer::Response{401, R"({"ok":false,"error":"unauthorized","message":"x"})"};
        });
        auto api = makeApi(server);
        // With no token a 401 would not call onUnauthorized anyway, so the zero count below would
        // prove nothing.
        api->token = QStringLiteral("tok");
        int signOuts = 0;
        api->onUnauthorized = [&] { ++signOuts; };
        QCoro::Task<qv::Json> request = api->get("/me"); // sent; its answer is still to come
        // Destroying the client before the event loop runs again means the 401 can only arrive
        // after its owner has gone. The task must then end in OwnerGone without touching the
        // callback.
        api.reset();
        const Outcome o = run(std::move(request));
        QVERIFY(o.finished);
        QVERIFY(o.as<qv::OwnerGone>());
        QCOMPARE(signOuts, 0);
    }

private:
    std::unique_ptr<ShortTimings> _timings;
};

// The guiless main provides a QCoreApplication, whose event loop the network code needs, without
// requiring a display.
QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
