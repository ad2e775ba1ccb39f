#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace qv {

// Keeps the sign-in token between runs: in the secure storage, or in the
// preferences when the secure storage does not work.
class TokenStore {
public:
    static inline const QString key = QStringLiteral("qv_token");

    static QCoro::Task<std::optional<QString>> read();
    static QCoro::Task<> write(QString token); // never fails
    static QCoro::Task<> remove();             // never fails
};

} // namespace qv
