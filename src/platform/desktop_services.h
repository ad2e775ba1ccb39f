#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace qv {

// Opens an address in an external application or the default handler.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    virtual bool open(const QUrl &url) = 0;
};

class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override;
};

// Records the addresses instead of opening them.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl &url) override
    {
        opened << url;
        return succeed;
    }
    QList<QUrl> opened;
    bool succeed = true;
};

// Plain text in and out of the system clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;
};

class SystemClipboard final : public Clipboard {
public:
    QString text() const override;
    void setText(const QString &text) override;
};

class MemoryClipboard final : public Clipboard {
public:
    QString text() const override { return value; }
    void setText(const QString &text) override { value = text; }
    QString value;
};

} // namespace qv
