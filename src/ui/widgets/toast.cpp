/*
 * Shows one message at a time near the bottom of a window. toast() drops the previous message and
 * creates a child widget of the window, which fades in, waits for its timer, fades out and deletes
 * itself. A guarded pointer shared by toast() and currentToast() remembers the latest one and
 * turns null when the widget is destroyed, by itself or with its window.
 */
#include "ui/widgets/toast.h"

#include "ui/theme.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/tween.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cmath>

namespace qv {

namespace {

QPointer<QWidget> &toastSlot()
{
    static QPointer<QWidget> current;
    return current;
}

class Toast : public QWidget {
public:
    Toast(QWidget *window, const QString &message)
        : QWidget(window)
        , _message(keepDashesWithWords(message)) // as drawn: a dash keeps to its word
        , _fade(toastLook.fade, settleCurve())
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(message);
        window->installEventFilter(this);
        connect(&_fade, &Tween::valueChanged, this, [this] { update(); });
        _life.setSingleShot(true);
        _life.setInterval(int(toastLook.life.count()));
        connect(&_life, &QTimer::timeout, this, [this] {
            // Connected only now: the fade-in ends with finished too, which would delete the toast
            // as soon as it had appeared.
            connect(&_fade, &Tween::finished, this, &QObject::deleteLater);
            _fade.animateTo(0.0);
        });
        _place();
        show();
        raise();
        _fade.run(0.0, 1.0);
        _life.start();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            _place();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_fade.value());
        // The pill sits 6 above the middle of the widget, leaving 22 above it and 34 below for a
        // shadow that falls downwards.
        const QRectF pill = QRectF(rect()).adjusted(_shade, _shade - 6, -_shade, -_shade - 6);
        const qreal r = pill.height() / 2;
        paintShadow(p, pill, r, Shadow{argb(0x99000000), 30, -4, QPointF(0, 10)});
        p.setPen(QPen(glassLine, 1));
        p.setBrush(toastBg);
        p.drawRoundedRect(pill, r, r);
        // Moves only the text, since the pill is already drawn: 8 low at opacity 0, in place at 1.
        p.translate(0, (1 - _fade.value()) * 8);
        const QRectF text = pill.adjusted(22, 13, -22, -13);
        p.setFont(bodyStyle.font());
        p.setPen(ink);
        p.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, _message);
    }

private:
    void _place()
    {
        auto *w = parentWidget();
        const QFont font = bodyStyle.font();
        const QFontMetricsF fm(font);
        // Keeps 16 free on each side of the pill and 44 for its padding: a window 320 wide allows
        // text of at most 244.
        const qreal maxText = std::min<qreal>(toastLook.maxTextWidth, w->width() - 32 - 44);
        const QRectF tr = fm.boundingRect(QRectF(0, 0, maxText, 1e6), Qt::AlignCenter | Qt::TextWordWrap, _message);
        const int pillW = int(std::ceil(std::min(tr.width(), maxText))) + 44;
        const int pillH = int(std::ceil(tr.height())) + 26;
        const int W = pillW + 2 * _shade;
        const int H = pillH + 2 * _shade;
        // The 6 added here cancels the pill's shift in paintEvent(), so the pill's bottom edge,
        // not the widget's, lies bottomGap above the window's.
        setGeometry((w->width() - W) / 2, w->height() - int(toastLook.bottomGap) - pillH - _shade + 6, W, H);
    }

    static constexpr int _shade = 28;
    QString _message;
    Tween _fade; // the toast's opacity
    QTimer _life;
};

} // namespace

QWidget *toast(QWidget *context, const QString &message)
{
    // Comes before the window check, so a call without a context still takes the old toast down.
    if (QWidget *old = toastSlot()) {
        old->hide();
        old->deleteLater();
    }
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    auto *t = new Toast(window, message);
    toastSlot() = t;
    return t;
}

QWidget *currentToast()
{
    QWidget *t = toastSlot();
    return t && t->isVisible() ? t : nullptr;
}

} // namespace qv
