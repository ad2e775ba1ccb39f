/*
 * Reads, writes and removes keychain entries by running one QtKeychain job per call. Each method
 * prepares its job with makeJob, awaits run and then turns the job's error code into a result or a
 * SecureStorageError.
 */
#include "platform/secure_storage.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>
#include <stdexcept>

namespace qv {

namespace {

struct JobDeleter {
    // The coroutine may resume from inside the job's own finished signal, so deletion waits for
    // the event loop.
    void operator()(QKeychain::Job *job) const { job->deleteLater(); }
};

template <typename J> std::unique_ptr<J, JobDeleter> makeJob(const QString &service, const QString &key)
{
    std::unique_ptr<J, JobDeleter> job(new J(service));
    // By default a job deletes itself after finishing, but the methods still read its error and
    // data then, so the unique_ptr must be the sole owner.
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

// Starts the job and waits for it; the wait is armed before the start so a
// job that finishes at once is not missed.
QCoro::Task<> run(QKeychain::Job *job)
{
    auto done = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(done);
}

} // namespace

KeychainStorage::KeychainStorage(QString service)
    : _service(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainStorage::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(_service, key);
    co_await run(job.get());
    // A missing entry is an ordinary answer here, not a failure.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStorageError("secure storage: " + job->errorString().toStdString());
    co_return job->textData();
}

QCoro::Task<> KeychainStorage::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStorageError("secure storage: " + job->errorString().toStdString());
}

QCoro::Task<> KeychainStorage::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(_service, key);
    co_await run(job.get());
    // Removing an absent entry counts as success, so remove can be repeated.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStorageError("secure storage: " + job->errorString().toStdString());
}

} // namespace qv
