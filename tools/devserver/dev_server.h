#pragma once

#include "content.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QUrlQuery>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace devserver {

// One answer. `hang` leaves the request unanswered: the connection stays
// open until the client gives up.
struct Reply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    bool hang = false;
    int delayMs = 0; // answered after this long
};

struct Device {
    std::string id;
    std::string label;
    std::string addedAt;
};

struct Account {
    std::string key; // "demo", "nosub", "nolink" or "phone:<digits>"
    std::string id;
    std::string name;
    std::string title;
    std::string kind; // "telegram" or "phone"
    long long telegramId = 0;
    bool active = false;
    int daysLeft = 0;
    std::string tariff; // display name; empty when none
    int tariffDays = 0; // length of the paid period; 0 when none
    int devices = 2;
    std::vector<Device> connected;
    std::string linkSecret; // empty: the account has no personal link
    int discountPercent = 0;
    std::optional<int> firstMonthPrice;
    int trialDays = 3;
};

class Server : public QAbstractHttpServer {
public:
    explicit Server(QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. False when it cannot.
    bool start(quint16 port);
    QString origin() const { return _origin; }
    void setLoginTtlSeconds(int seconds) { _loginTtlMs = qint64(seconds) * 1000; }
    std::string linkOf(const std::string &accountKey) const;

    // Keeps accounts, tokens, personal links, devices and payments in this
    // file, so that a restart keeps every sign-in: read now (unless `fresh`,
    // which starts from the seeded state and overwrites it) and written again
    // after every request that changes them. False, with the reason in
    // `error`, when the file cannot be read or written. Sign-ins in progress
    // (device logins, phone codes) and the test controls' modes are not kept.
    bool useStateFile(const QString &path, bool fresh, QString *error);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Call {
        const QHttpServerRequest &request;
        QByteArray method;
        QString path;
        QUrlQuery query;
        Json body; // the parsed JSON body of a POST; an empty object when there is none
        QByteArray header(const QByteArray &name) const;
        std::string text(const char *field) const; // a body field as text, "" when absent
        std::string param(const char *name) const; // a query parameter
    };

    struct DeviceLogin {
        std::string code;
        qint64 expiresAt = 0;
        std::string account; // set once confirmed
        bool consumed = false;
    };
    struct PhoneCode {
        std::string code;
        qint64 expiresAt = 0;
        int attempts = 0;
    };
    struct Payment {
        std::string id;
        std::string account;
        std::string tariffCode;
        std::string method;
        int devices = 2;
        int amount = 0;
        bool paid = false;
    };

    Reply dispatch(Call &call);
    Reply api(Call &call);
    Reply dev(Call &call);
    Reply personalLink(const Call &call);
    Reply geo(const Call &call);
    Reply page(const Call &call);

    // API handlers; `acct` is the caller's account, or null when signed out.
    Reply me(const Call &call, Account *acct);
    Reply servers(const Call &call, Account *acct);
    Reply config(const Call &call, Account *acct);
    Reply telegramStart(const Call &call, Account *acct);
    Reply telegramPoll(const Call &call, Account *acct);
    Reply phoneRequest(const Call &call, Account *acct);
    Reply phoneVerify(const Call &call, Account *acct);
    Reply linkSignIn(const Call &call, Account *acct);
    Reply logout(const Call &call, Account *acct);
    Reply tvApprove(const Call &call, Account *acct);
    Reply unbind(const Call &call, Account *acct);
    Reply rotate(const Call &call, Account *acct);
    Reply pay(const Call &call, Account *acct);
    Reply payStatus(const Call &call, Account *acct);
    Reply support(const Call &call, Account *acct);
    Reply supportAnswer(const Call &call, Account *acct);

    void seed();
    void reset();
    qint64 now() const { return _clock.elapsed(); }
    std::string newToken(const std::string &accountKey);
    std::string personalLinkOf(const Account &a) const;
    Account *accountByLink(const std::string &link);
    Json meAnswer(const Account &a) const;
    void bindInstall(Account &a, const QByteArray &installId);
    // Confirms a pending device login for an account; false when the login is
    // unknown, expired or already confirmed.
    bool confirmLogin(DeviceLogin &login, const std::string &accountKey);
    DeviceLogin *loginByCode(const std::string &code);
    Reply signedIn(Account &a, const Call &call);

    // The state file (state_file.cpp).
    Json stateJson() const;
    void restoreState(const Json &state);
    bool writeState(QString *error);
    void saveStateIfChanged();

    QString _origin;
    QElapsedTimer _clock;
    qint64 _loginTtlMs = 5 * 60 * 1000;

    std::map<std::string, Account> _seedAccounts;
    std::map<std::string, Account> _accounts;
    std::map<std::string, std::string> _tokens;                  // token → account key
    std::map<std::string, std::optional<std::string>> _meBodies; // token → raw /me body
    std::map<std::string, DeviceLogin> _logins;                  // key → login
    std::map<std::string, PhoneCode> _codes;                     // phone digits → code
    std::map<std::string, Payment> _payments;                    // id → payment
    std::map<std::string, int> _counts;                          // "GET /path" → requests
    std::string _linkMode = "ok";
    Json _extraCountries = Json::array(); // test control: entries added to GET /servers
    std::string _geoMode = "ok";
    std::string _supportMode = "ok";       // test control: how POST /support/chat answers
    Json _supportMessages = Json::array(); // every support message received, oldest first
    int _paymentSerial = 0;
    std::optional<Json> _configBody; // test control: GET /config answers this instead
    std::optional<Json> _paidValue;  // test control: "paid" of every status answer
    int _payStatusDelayMs = 0;       // test control: status answers wait this long
    int _supportDelayMs = 0;         // test control: support answers wait this long

    QString _statePath; // empty: the state lives in memory only
    std::string _savedState;
};

} // namespace devserver
