#pragma once

#include <chrono>

namespace qv {

using namespace std::chrono_literals;

// Every period, time-out and idle threshold of the app in one place. The app
// uses these values; tests shorten them so the suite never waits real seconds.
struct Timings {
    std::chrono::milliseconds syncPeriod = 30s;      // account sync while signed in
    std::chrono::milliseconds apiTimeout = 25s;      // default wait for an API answer
    std::chrono::milliseconds supportTimeout = 100s; // the support chat's wait
    std::chrono::milliseconds restAfter = 10s;       // idle time before animations rest
    std::chrono::milliseconds linkTimeout = 20s;     // personal-link download
    std::chrono::milliseconds geoTimeout = 40s;      // one geo data download
    std::chrono::milliseconds adapterProbe = 500ms;  // engine: adapter probe while starting
    int adapterProbes = 40;                          // engine: probes before giving up
    std::chrono::milliseconds statsPeriod = 3s;      // engine: traffic sample period
    std::chrono::milliseconds stopWait = 5s;         // engine: wait for the core to end
    std::chrono::milliseconds netshTimeout = 15s;    // engine: one run of netsh
    std::chrono::milliseconds cleanupTimeout = 30s;  // engine: one run of PowerShell
    std::chrono::milliseconds auroraTween = 900ms;   // aurora: move to a new energy or tint
    std::chrono::milliseconds loginPoll = 2s;        // sign-in: device-login poll period
    std::chrono::milliseconds tvLoginPoll = 3s;      // sign-in: the same on the television code screen
};

Timings &timings();

} // namespace qv
