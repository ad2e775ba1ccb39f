/*
 * Hands addresses and plain text to the desktop through Qt; with no clipboard, reads give an empty
 * string and writes are dropped.
 */
#include "platform/desktop_services.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>

namespace qv {

bool DesktopUrlLauncher::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

QString SystemClipboard::text() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

void SystemClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace qv
