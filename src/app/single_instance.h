#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace qv {

// One running copy of the app per user. The first copy listens on a local
// socket of the user's own name; a later launch finds it there, asks it to
// come forward and ends. A socket left behind by a copy that crashed answers
// nobody and is replaced.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `name` empty: the user's own (defaultName()).
    explicit SingleInstance(const QString &name = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running copy (true), or finds one, asks it to show its
    // window and returns false: the caller then ends at once.
    bool claim();
    // This process is the running copy.
    bool primary() const { return _server != nullptr; }
    const QString &name() const { return _name; }

    // "quorvel-" and a digest of the user's home folder: one per user, on
    // Windows (pipes are machine-wide) as on other systems.
    static QString defaultName();

signals:
    // A later launch asked this copy to come forward.
    void activationRequested();

private:
    bool _askRunningCopy();
    bool _listen();
    void _onConnection();

    QString _name;
    QLocalServer *_server = nullptr;
};

// Lets the running copy take the foreground from this (newer) process
// (single_instance_win.cpp; nothing to do elsewhere).
void allowOtherCopyToComeForward();

} // namespace qv
