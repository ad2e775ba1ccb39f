#pragma once

#include <QObject>

namespace qv {

// Whether the operating system asks apps to switch animations off (an
// accessibility setting). False when the platform does not say.
bool systemAsksReducedMotion();

// The app-wide news of the reduced-motion setting. Views that animate
// subscribe to changed(); the app calls refresh() when the platform reports
// that the setting changed (followPlatform() does that on Windows), and a
// test does after changing the environment's reducedMotion.
class ReducedMotion : public QObject {
    Q_OBJECT
public:
    static ReducedMotion &instance();

    // The setting now: the environment's choice, else the platform's.
    bool reduced() const;
    // Reads the setting again and tells every subscriber.
    void refresh();
    // Follows the platform's own notice of a change (Windows:
    // WM_SETTINGCHANGE for the client-area animation setting). Elsewhere
    // the platform gives none and nothing happens.
    void followPlatform();

signals:
    void changed(bool reduced);

private:
    ReducedMotion() = default;
    bool _following = false;
};

} // namespace qv
