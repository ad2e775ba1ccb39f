#pragma once

// The quality of a server from its measured ping: a word and three bars.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>

class QPainter;

namespace qv {

struct PingBand {
    int lit = 0;  // bars lit, from the shortest: 3, 2 or 1
    QColor color; // of the lit bars and the word
    QString word; // "Быстро", "Средне" or "Медленно"
};

// Below 70: 3 in okGreen, "Быстро"; 70 to 129: 2 in warnAmber, "Средне";
// 130 and above: 1 in badRed, "Медленно".
PingBand pingBand(qint64 ping);

// The word at size 12 (times the text scale), a gap of 8, then three bars 4
// wide (radius 2, 2 apart) of heights 10, 14 and 18, centred vertically; the
// unlit ones in hairline.
class PingBars : public QWidget {
    Q_OBJECT
public:
    explicit PingBars(qint64 ping, qreal textScale = 1.0, QWidget *parent = nullptr);

    qint64 ping() const { return _ping; }
    const PingBand &band() const { return _band; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The size and the painting of the bars with their word, for views that
    // draw them inside their own picture (the picker's rows).
    static QSizeF measure(const PingBand &band, qreal textScale);
    static void paint(QPainter &painter, const QRectF &box, const PingBand &band, qreal textScale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 _ping;
    qreal _textScale;
    PingBand _band;
};

} // namespace qv
