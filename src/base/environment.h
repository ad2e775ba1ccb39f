#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace qv {

using namespace std::chrono_literals;

class Preferences;
class SecureStorage;
class DeviceChannel;
class UrlLauncher;
class Clipboard;
class BlePeripheral;

// Every period, time-out and idle threshold of the app in one place. The app
// uses these values; tests shorten them so the suite never waits real seconds.
struct Timings {
    std::chrono::milliseconds syncPeriod = 30s;        // account sync while signed in
    std::chrono::milliseconds apiTimeout = 25s;        // default wait for an API answer
    std::chrono::milliseconds supportTimeout = 100s;   // the support chat's wait
    std::chrono::milliseconds restAfter = 10s;         // idle time before animations rest
    std::chrono::milliseconds linkTimeout = 20s;       // personal-link download
    std::chrono::milliseconds geoTimeout = 40s;        // one geo data download
    std::chrono::milliseconds adapterProbe = 500ms;    // engine: adapter probe while starting
    int adapterProbes = 40;                            // engine: probes before giving up
    std::chrono::milliseconds statsPeriod = 3s;        // engine: traffic sample period
    std::chrono::milliseconds stopWait = 5s;           // engine: wait for the core to end
    std::chrono::milliseconds netshTimeout = 15s;      // engine: one run of netsh
    std::chrono::milliseconds cleanupTimeout = 30s;    // engine: one run of PowerShell
    std::chrono::milliseconds auroraTween = 900ms;     // aurora: move to a new energy or tint
    std::chrono::milliseconds loginPoll = 2s;          // sign-in: device-login poll period
    std::chrono::milliseconds tvLoginPoll = 3s;        // sign-in: the same on the television code screen
    std::chrono::milliseconds secureStorageWait = 15s; // one keychain call (a locked keyring may prompt)
    std::chrono::milliseconds paymentPeriod = 3s;      // payment: status check period
    int paymentChecks = 200;                           // payment: checks before the watch ends
};

// The services the platform layer hands out. A null one is the real
// implementation, made on first use.
struct Services {
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<SecureStorage> secureStorage;
    std::shared_ptr<DeviceChannel> deviceChannel;
    std::shared_ptr<UrlLauncher> urlLauncher;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<BlePeripheral> blePeripheral;
};

// Everything about the process's surroundings that is not the app's own
// state: the platform services, the durations, where the backend and the
// app's folders are, and how motion is played. The app runs with the
// defaults; a test changes them through one EnvironmentOverride.
struct Environment {
    Services services;
    Timings timings;
    QString backendOrigin;             // empty: the build's origin
    QString installDirectory;          // empty: the executable's folder
    QString supportDirectory;          // empty: the per-user application-support folder
    std::optional<bool> reducedMotion; // unset: the platform's setting
    double motionScale = 1.0;          // one-shot animation durations are multiplied by it
};

const Environment &environment();

// The durations of the current environment.
inline const Timings &timings()
{
    return environment().timings;
}

// Changes the environment for as long as it lives and then restores the one
// it found, whatever way the scope is left (a failed check returns early).
// Overrides nest; they must end in the reverse order of their making.
class EnvironmentOverride {
public:
    EnvironmentOverride();
    ~EnvironmentOverride();
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

    Environment &operator*() const;
    Environment *operator->() const;

private:
    std::unique_ptr<Environment> _saved;
};

} // namespace qv
