#pragma once

// The chip of the selected country on the home tab.

#include "ui/widgets/pressable.h"

#include <QString>

namespace qv {

// A pill (glassFill, glassLine) holding the country's symbol, its name, "  ·  "
// and "сменить" in sky; a tap opens the server picker. For assistive
// technology it is one button: "Страна: <name>. Нажмите, чтобы сменить".
class CountryChip : public Pressable {
    Q_OBJECT
public:
    CountryChip(bool automatic, const QString &name, Callback onTap, bool television = false,
                QWidget *parent = nullptr);

    void set(bool automatic, const QString &name, bool television, qreal textScale = 1.0);
    bool automatic() const { return _auto; }
    // The symbol and the country shown.
    QString symbol() const { return _symbol; }
    QString country() const { return _country; }
    bool television() const { return _television; }

    // "Страна: автовыбор. Нажмите, чтобы сменить" or "Страна: <country>. Нажмите, чтобы сменить".
    static QString accessibleLabel(bool automatic, const QString &country);

    // The width of its texts: the country, the separator and "сменить".
    qreal textWidth() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    qreal _symbolSize() const;
    bool _auto = true;
    bool _television = false;
    qreal _scale = 1.0;
    QString _symbol;
    QString _country;
};

} // namespace qv
