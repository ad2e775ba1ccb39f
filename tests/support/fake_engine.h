#pragma once

#include "vpn/vpn_engine.h"

#include <QCoroTimer>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

namespace qvtest {

// An engine double for faults the stand-in core cannot show on cue: a stop
// that fails, a start or stop that takes exactly as long as a test needs. Samples are
// sent by the test.
class FakeEngine : public qv::VpnEngine {
public:
    QCoro::Task<> start(QString config) override
    {
        ++starts;
        lastConfig = config;
        _stopRequested = false;
        if (startDelay.count() > 0) {
            // The wait may outlive the engine (its state went meanwhile): a
            // gone engine ends the start as cancelled, as the real one does.
            QPointer<FakeEngine> self(this);
            co_await QCoro::sleepFor(startDelay);
            if (!self)
                throw qv::VpnStartError(QStringLiteral("Подключение отменено"));
        }
        if (_stopRequested)
            throw qv::VpnStartError(QStringLiteral("Подключение отменено"));
        if (startError)
            throw qv::VpnStartError(*startError);
        running = true;
    }
    QCoro::Task<> stop() override
    {
        ++stops;
        _stopRequested = true;
        if (stopDelay.count() > 0) {
            QPointer<FakeEngine> self(this);
            co_await QCoro::sleepFor(stopDelay);
            if (!self)
                co_return;
        }
        if (failStop)
            throw std::runtime_error("stop failed");
        running = false;
        co_return;
    }
    QCoro::Task<bool> isRunning() override
    {
        if (failIsRunning)
            throw std::runtime_error("probe failed");
        co_return running;
    }
    void sample(qint64 in, qint64 out, bool alive = true) { emit stats(qv::VpnStats{in, out, alive}); }

    int starts = 0;
    int stops = 0;
    bool running = false;
    bool failStop = false;
    bool failIsRunning = false;
    std::optional<QString> startError;
    std::chrono::milliseconds startDelay{0};
    std::chrono::milliseconds stopDelay{0};
    QString lastConfig;

private:
    bool _stopRequested = false;
};

} // namespace qvtest
