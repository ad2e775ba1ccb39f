#pragma once

// What the window shows, written to a file for the tests of the real
// executable (started with `--report-views FILE`; nothing else uses it).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QWidget;

namespace qv {

class QuorvelApp;

// Five times a second, when it changed, writes FILE anew (whole, through a
// rename), one line per fact, fields separated by tabs:
//   window  <x,y,w,h of the inside> <x,y,w,h of the frame> <maximized 0|1> <x,y,w,h of the screen's work area>
//   screen  <the shown screen's key: splash, onb, login, shell>
//   tab     <the shell's current tab>
//   view    <object name> <class> <x,y,w,h on the screen> <w,h of the part inside the views around it> <opacity>
//   <accessible name> chip    <width> <width of its texts> <height> <w,h of its size hint>
// for every shown view that has an object name or an accessible name.
class ViewReport : public QObject {
    Q_OBJECT
public:
    ViewReport(QuorvelApp *window, const QString &path, QObject *parent = nullptr);

    // The report of this moment.
    QByteArray text() const;

    // The file named by `--report-views FILE` among the program's arguments, or empty.
    static QString pathFromArguments(const QStringList &arguments);

private:
    void _write();

    QuorvelApp *_window;
    QString _path;
    QByteArray _last;
    QTimer _timer;
};

} // namespace qv
