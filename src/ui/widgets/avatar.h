#pragma once

// A round avatar with the initials of a name.

#include <QColor>
#include <QString>
#include <QWidget>
#include <utility>

namespace qv {

// The two initials of a name (first grapheme of the first two words, upper
// case), or "?" when nothing is left.
QString avatarInitials(const QString &name);
// The gradient pair (top, bottom) for a colour seed.
std::pair<QColor, QColor> avatarColors(qint64 colorSeed);

class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const QString &name, qint64 colorSeed, int size = 88, QWidget *parent = nullptr);
    void setName(const QString &name);
    void setColorSeed(qint64 seed);
    QString initials() const { return avatarInitials(_name); }
    QSize sizeHint() const override { return {_size, _size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    qint64 _seed;
    int _size;
};

} // namespace qv
