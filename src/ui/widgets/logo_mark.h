#pragma once

// The logo tile.

#include "ui/widgets/decor.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace qv {

// The logo tile: a dark rounded square with a soft brand glow and the logo
// image inside.
class LogoMark : public QWidget {
    Q_OBJECT
public:
    explicit LogoMark(int size, QWidget *parent = nullptr);
    ~LogoMark() override;
    int logoSize() const { return _size; }
    QSize sizeHint() const override { return {_size, _size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The logo image (assets/logo-mark.png), or a drawn stand-in when absent.
    static QPixmap logoImage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _paint(QPainter &painter);
    int _size;
    QPointer<Decor> _decor;
};

} // namespace qv
