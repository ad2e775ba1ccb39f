#pragma once

#include "vpn/vpn_engine.h"

#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <optional>
#include <utility>

namespace qv {

// Runs the core (xray.exe beside the executable, with wintun.dll) on a
// configuration, waits for its tunnel adapter to show up in netsh's
// subinterface table, samples the adapter's byte counters while it is up, and
// on stop ends the core, removes its routes with PowerShell and deletes the
// configuration file.
class WindowsVpnEngine : public VpnEngine {
    Q_OBJECT
public:
    // Directories default to installDirectory() and supportDirectory(), read
    // at each use; the programs default to "netsh" and "powershell" in the
    // system folder on Windows (never searched for), found by the system
    // elsewhere. A leftover configuration file is deleted at construction.
    explicit WindowsVpnEngine(QObject *parent = nullptr);
    WindowsVpnEngine(QString installDir, QString supportDir, QObject *parent = nullptr);
    ~WindowsVpnEngine() override;

    void setInstallDirectory(const QString &path) { _installDir = path; }
    void setSupportDirectory(const QString &path) { _supportDir = path; }
    void setNetshProgram(const QString &program) { _netshProgram = program; }
    void setPowershellProgram(const QString &program) { _powershellProgram = program; }

    QCoro::Task<> start(QString config) override;
    QCoro::Task<> stop() override;
    QCoro::Task<bool> isRunning() override;

    // The one PowerShell command line that ends this installation's cores and
    // removes the routes left on the adapter.
    static QString cleanupScript(const QString &installDir);

    static const QString kMissingFilesMessage;
    static const QString kCannotStartMessage;
    static const QString kNotStartedMessage;
    static const QString kCancelledMessage;

private:
    class WatchTimer;

    QString _binDir() const;
    QString _dataDir() const;
    QString _configPath() const;
    QString _logPath() const;

    void _watch();
    QCoro::Task<> _sample(QPointer<WatchTimer> timer);
    void _emitStats(VpnStats sample);
    QCoro::Task<std::optional<std::pair<qint64, qint64>>> _counters();
    void _deleteConfig();
    QCoro::Task<> _cleanup();
    QCoro::Task<QString> _ps(QString script);

    QString _installDir;
    QString _supportDir;
    QString _netshProgram;
    QString _powershellProgram;

    QPointer<QProcess> _process;
    bool _stopRequested = false;
    QPointer<WatchTimer> _watchTimer;
    qint64 _lastIn = 0;
    qint64 _lastOut = 0;
};

} // namespace qv
