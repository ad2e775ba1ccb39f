#pragma once

// A rounded status label with a glowing dot.

#include "ui/theme.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace qv {

// A rounded status label: a glowing dot and a caption in `color`, the caption
// at the text scale around it (textScaleOf).
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString &label, QColor color, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setColor(QColor color);
    QString label() const { return _label; }
    QColor color() const { return _color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    TextStyle _style() const;
    QString _label;
    QColor _color;
};

} // namespace qv
