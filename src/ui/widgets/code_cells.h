#pragma once

// Six cells for a one-time code. A transparent line edit over the row takes
// the typing; the cells show its digits, highlight the cell where the next one
// goes, and scale each new digit in.

#include "ui/theme.h"
#include "ui/widgets/tween.h"

#include <QList>
#include <QPointer>

#include <QWidget>
#include <array>
#include <functional>

#include <QLineEdit>

namespace qv {

// The fill and the resting outline of the app's text fields.
inline constexpr QColor inputFill = argb(0x47000000);
inline constexpr QColor inputLine = argb(0x1AFFFFFF);

class CodeCells : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCells = 6;

    // Shows and edits `controller` (owned by the caller; it is placed over the
    // row while the cells exist). `onComplete` runs whenever the text becomes
    // exactly six digits.
    CodeCells(QLineEdit *controller, std::function<void()> onComplete, QWidget *parent = nullptr);
    ~CodeCells() override;

    QLineEdit *controller() const { return _controller; }
    // Scale of the digit in cell `i` this moment (1 at rest).
    qreal digitScale(int i) const { return _scale[size_t(i)]->value(); }
    // The cell that takes the next digit (6 when full).
    int nextCell() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Digits of `text`, at most six.
    static QString digitsOf(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _onText(const QString &text);
    QRectF _cell(int i) const;

    QPointer<QLineEdit> _controller;
    QMetaObject::Connection _textLink;
    std::function<void()> _onComplete;
    QString _shown;
    std::array<Tween *, kCells> _scale{}; // each digit's entrance
    // Outline of each cell: width and colour, moving from the last look to the new one.
    std::array<qreal, kCells> _lineFrom{}, _lineTo{};
    std::array<QColor, kCells> _colorFrom{}, _colorTo{};
    Tween _outline{std::chrono::milliseconds(250), settleCurve()}; // 0..1 from the last look to the new one
};

} // namespace qv
