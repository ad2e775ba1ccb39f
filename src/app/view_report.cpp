/*
 * Builds a plain-text snapshot of the window and its named widgets and keeps a file in step with
 * it. A repeating timer drives the write step, which takes a whole new snapshot, compares it with
 * the last one saved and replaces the file only on a difference. The snapshot reads live widgets
 * through a window pointer that is not owned, so the window has to outlive the timer.
 */
#include "app/view_report.h"

#include "ui/root.h"
#include "ui/screens/servers/country_chip.h"
#include "ui/screens/shell/shell.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/pressable.h"

#include <QAccessible>
#include <QFile>
#include <QSaveFile>
#include <QScreen>
#include <QWindow>

namespace qv {

namespace {

QByteArray rectText(const QRect &r)
{
    return QByteArray::number(r.x()) + ',' + QByteArray::number(r.y()) + ',' + QByteArray::number(r.width()) + ',' +
           QByteArray::number(r.height());
}

// Tabs and line ends would break the line format.
QByteArray field(const QString &text)
{
    QString clean = text;
    clean.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    return clean.toUtf8();
}

// The opacity the view is shown with: the product of the fades around it.
qreal shownOpacity(const QWidget *view)
{
    // A host's content opacity counts for what lies inside it, so a host that is itself being
    // measured leaves out its own value. Two nested hosts at 0.5 give their content 0.25.
    qreal opacity = 1;
    for (const QWidget *w = view; w; w = w->parentWidget())
        if (const auto *host = qobject_cast<const FadingHost *>(w); host && host != view)
            opacity *= host->contentOpacity();
    return opacity;
}

QString nameOf(QWidget *view)
{
    // A pressable goes by its label even when that is empty; the accessible name is read only for
    // other widgets.
    if (auto *pressable = qobject_cast<Pressable *>(view))
        return pressable->label();
    return view->accessibleName();
}

} // namespace

ViewReport::ViewReport(QuorvelApp *window, const QString &path, QObject *parent)
    : QObject(parent)
    , _window(window)
    , _path(path)
{
    _timer.setInterval(200);
    connect(&_timer, &QTimer::timeout, this, &ViewReport::_write);
    // The first report comes one interval later, from the event loop, not during construction.
    _timer.start();
}

QString ViewReport::pathFromArguments(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--report-views"));
    // The flag as the last argument has no file after it and gives an empty path.
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

QByteArray ViewReport::text() const
{
    QByteArray out;
    const QScreen *screen = _window->screen();
    // Without a screen the last field is empty but its tab stays, so the number of fields is the
    // same.
    out += "window\t" + rectText(_window->geometry()) + '\t' + rectText(_window->frameGeometry()) + '\t' +
           (_window->isMaximized() ? "1" : "0") + '\t' +
           (screen ? rectText(screen->availableGeometry()) : QByteArray()) + '\n';
    // A window that is not shown is reported by its window line alone.
    if (!_window->isVisible())
        return out;
    Root *root = _window->root();
    out += "screen\t" + root->currentKey().toUtf8() + '\n';
    if (const auto *shell = qobject_cast<Shell *>(root->currentScreen()))
        out += "tab\t" + QByteArray::number(shell->currentTab()) + '\n';
    const QList<QWidget *> views = _window->findChildren<QWidget *>();
    for (QWidget *view : views) {
        if (!view->isVisible())
            continue;
        const QString name = nameOf(view);
        if (view->objectName().isEmpty() && name.isEmpty())
            continue;
        const QRect place(view->mapToGlobal(QPoint(0, 0)), view->size());
        // The part inside every view around it (a scroll area's viewport,
        // the window).
        QRect unclipped = place;
        // For example, a view 100 wide at x 50 inside a viewport 120 wide at x 0 keeps 70. With no
        // overlap left the size becomes 0,0.
        for (const QWidget *outer = view->parentWidget(); outer; outer = outer->parentWidget())
            unclipped &= QRect(outer->mapToGlobal(QPoint(0, 0)), outer->size());
        out += "view\t" + field(view->objectName()) + '\t' + view->metaObject()->className() + '\t' + rectText(place) +
               '\t' + QByteArray::number(unclipped.width()) + ',' + QByteArray::number(unclipped.height()) + '\t' +
               QByteArray::number(shownOpacity(view), 'f', 2) + '\t' + field(name) + '\n';
        // The chip line directly follows its own view line, which is what ties the two together.
        if (const auto *chip = qobject_cast<CountryChip *>(view))
            out += "chip\t" + QByteArray::number(chip->width()) + '\t' + QByteArray::number(qRound(chip->textWidth())) +
                   '\t' + QByteArray::number(chip->height()) + '\t' + QByteArray::number(chip->sizeHint().width()) +
                   ',' + QByteArray::number(chip->sizeHint().height()) + '\n';
    }
    return out;
}

void ViewReport::_write()
{
    const QByteArray now = text();
    if (now == _last)
        return;
    QSaveFile file(_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(now);
    // Only a committed file counts as written: after a failure the old text stays here, so the
    // next tick tries again.
    if (file.commit())
        _last = now;
}

} // namespace qv
