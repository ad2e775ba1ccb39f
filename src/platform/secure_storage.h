#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>
#include <stdexcept>

namespace qv {

// The secure storage did not do what was asked (locked, missing, refused).
class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One string per key, protected for the current user. Every operation throws
// SecureStorageError when the storage does not work; callers decide what a
// failure means.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;
    // nullopt when nothing is stored under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The system keychain through QtKeychain: Credential Manager on Windows,
// Secret Service on Linux.
class KeychainStorage final : public SecureStorage {
public:
    explicit KeychainStorage(QString service = QStringLiteral("Quorvel"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

} // namespace qv
