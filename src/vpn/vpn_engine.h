#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <string>

namespace qv {

// One traffic sample of the tunnel adapter: bytes since the previous sample.
struct VpnStats {
    qint64 bytesIn = 0;
    qint64 bytesOut = 0;
    bool alive = true; // false only in the last sample, sent when the adapter vanished
};

// The engine could not bring the tunnel up. The message is Russian and is
// shown to the user unchanged.
class VpnStartError : public std::exception {
public:
    explicit VpnStartError(QString message)
        : message(std::move(message))
        , _what(this->message.toStdString())
    {
    }
    const char *what() const noexcept override { return _what.c_str(); }
    QString message;

private:
    std::string _what;
};

// Turns a ready core configuration into a running tunnel and back.
class VpnEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VpnEngine() override = default;

    // Completes when the tunnel is up and watched; stops any earlier run
    // first. Throws VpnStartError (or a file error) and leaves nothing running.
    virtual QCoro::Task<> start(QString config) = 0;
    // Ends the core, cleans up, stops sampling. Any time, any number of times.
    virtual QCoro::Task<> stop() = 0;
    // True when the tunnel adapter exists now; then sampling runs.
    virtual QCoro::Task<bool> isRunning() = 0;

signals:
    // A sample every few seconds while the tunnel is up, delivered to every
    // receiver connected at the time.
    void stats(qv::VpnStats sample);
};

} // namespace qv

Q_DECLARE_METATYPE(qv::VpnStats)
