#pragma once

// What the account screens (subscription, profile, devices) share: the
// length of the current period, price and link texts, device icons, and the
// small controls they are built from.

#include "ui/widgets/icons.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/tween.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qv {

class AppState;

// A price: the number, a no-break space and "₽".
QString priceText(qint64 roubles);
// The personal link as shown: without a leading lower-case "http://" or
// "https://" (only at the start, only once).
QString shownLink(const QString &link);

// Text the user (or another device) chose, set apart for the bidirectional
// algorithm: inside a first-strong isolate, so that its direction and any
// override or embedding in it end with it and never turn the text around it.
// Its own isolate marks are dropped, so none of them can close the isolate early.
QString isolatedText(const QString &text);

// The icon of a device by its label: television, laptop, tablet or phone.
Icon deviceIcon(const QString &label);

// The number of devices to buy, on a custom-painted track: drag the thumb,
// click the track, or use the arrow keys and Page Up/Down (one device each).
class DeviceSlider : public QWidget {
    Q_OBJECT
public:
    explicit DeviceSlider(QWidget *parent = nullptr);

    // From `minimum` to `maximum` in `steps` equal steps (none: continuous).
    void setRange(double minimum, double maximum, int steps);
    double minimum() const { return _min; }
    double maximum() const { return _max; }
    int steps() const { return _steps; }
    // Shows `value` (clamped and snapped); sends nothing.
    void setValue(double value);
    double value() const { return _value; }
    // Moves by `n` steps, as the keys do; sends moved() when the value changes.
    void stepBy(int n);
    bool dragging() const { return _dragging; }

    QSize sizeHint() const override { return {240, 40}; }
    QSize minimumSizeHint() const override { return {120, 40}; }

signals:
    void moved(double value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    double _snap(double v) const;
    double _valueAt(qreal x) const;
    void _moveTo(double v);
    void _syncName();
    QRectF _track() const;

    double _min = 0, _max = 1, _value = 0;
    int _steps = 0;
    bool _dragging = false;
    Tween _halo; // the press halo, 0..1
};

// An on/off switch, custom-painted: a tap, Enter or Space flips it and calls
// `onChange` with the new value; what it shows is set from outside.
class ToggleSwitch : public Pressable {
    Q_OBJECT
public:
    ToggleSwitch(bool on, std::function<void(bool)> onChange, QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return _on; }
    QSize sizeHint() const override { return {52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    bool _on;
    std::function<void(bool)> _onChange;
    Tween _knob; // 0 off .. 1 on
};

// A column with the contents of a tab: the tab's own scroll area (thin
// bars), the column centred up to 760 pixels wide (1500 on a television-sized
// window), 120 pixels of free space at the end.
class TabColumn : public QWidget {
    Q_OBJECT
public:
    explicit TabColumn(QWidget *parent = nullptr);
    // The column to add blocks to.
    QVBoxLayout *column() const { return _column; }
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QScrollArea *_scroll;
    QWidget *_content;
    QVBoxLayout *_column;
};

} // namespace qv
