#pragma once

// Which tab of the shell is shown. A view asks for a tab by its name through
// the navigator of the shell it is in; only the shell knows the tabs' order.

#include <QObject>

class QWidget;

namespace qv {

enum class Tab { vpn, subscription, support, profile };

class Navigator : public QObject {
    Q_OBJECT
public:
    // The navigator of `host` (the shell): the views inside it find it.
    explicit Navigator(QWidget *host);

    // The navigator of the shell that holds `view`; none outside a shell
    // (a view shown on its own, as the gallery and some tests do).
    static Navigator *of(const QWidget *view);
    // Asks for `tab` from `view`'s shell, if it is in one.
    static void open(const QWidget *view, Tab tab);

    // Asks for `tab`; the shell shows it once the event being handled (the
    // tap that asked) is over.
    void open(Tab tab);

signals:
    void openRequested(qv::Tab tab);
};

} // namespace qv
