/*
 * Shows the digits of a line edit in a row of outlined cells, while the edit itself lies unpainted
 * over them and keeps the focus, the cursor and the input. Each text change enters _onText(),
 * which first writes a cleaned text back if needed and only then updates _shown, starts the tweens
 * and reports a full code. Painting reads _shown and the tweens, not the edit.
 */
#include "ui/widgets/code_cells.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qv {

namespace {

constexpr qreal kGap = 8;
constexpr int kHeight = 60;
constexpr qreal kRadius = 14;

} // namespace

// Compares with '0' to '9' instead of asking for any Unicode digit, so digits of other scripts are
// dropped. "12a 34567" gives "123456".
QString CodeCells::digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        if (digits.size() == kCells)
            break;
    }
    return digits;
}

CodeCells::CodeCells(QLineEdit *controller, std::function<void()> onComplete, QWidget *parent)
    : QWidget(parent)
    , _controller(controller)
    , _onComplete(std::move(onComplete))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < kCells; ++i) {
        auto *scale = new Tween(std::chrono::milliseconds(150), settleCurve(), this);
        // Starts at rest, so digits that are there from the beginning appear at full size.
        scale->jumpTo(1.0);
        connect(scale, &Tween::valueChanged, this, [this] { update(); });
        _scale[size_t(i)] = scale;
    }
    _outline.jumpTo(1.0);
    connect(&_outline, &Tween::valueChanged, this, [this] { update(); });

    if (_controller) {
        _controller->setParent(this);
        _controller->setFrame(false);
        _controller->setPlaceholderText(QString());
        _controller->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        _controller->setContextMenuPolicy(Qt::NoContextMenu);
        _controller->setProperty("autofillHints", QStringList{QStringLiteral("oneTimeCode")});
        _controller->installEventFilter(this);
        _controller->show();
        _textLink = connect(_controller, &QLineEdit::textChanged, this, &CodeCells::_onText);
    }
    _shown = _controller ? digitsOf(_controller->text()) : QString();
    // _shown is already set, so the _onText() call caused by this setText finds no change: a code
    // present at the start neither animates nor runs _onComplete.
    if (_controller && _controller->text() != _shown)
        _controller->setText(_shown);
    const int next = nextCell();
    for (int i = 0; i < kCells; ++i) {
        _lineTo[size_t(i)] = i == next ? 1.5 : 1.0;
        _colorTo[size_t(i)] = i == next ? brand : i < next ? hairline : inputLine;
    }
    // Equal ends make the first look independent of where the outline tween stands.
    _lineFrom = _lineTo;
    _colorFrom = _colorTo;
}

CodeCells::~CodeCells()
{
    // A field that is still a child is deleted later by the QWidget destructor, when the members
    // here are gone; its last events must not come through this filter.
    if (_controller)
        _controller->removeEventFilter(this);
}

int CodeCells::nextCell() const
{
    return int(_shown.size());
}

QSize CodeCells::sizeHint() const
{
    // Six cells of 52 and five gaps of 8 make 352.
    return {6 * 52 + 5 * int(kGap), kHeight};
}

QSize CodeCells::minimumSizeHint() const
{
    return {6 * 36 + 5 * int(kGap), kHeight};
}

QRectF CodeCells::_cell(int i) const
{
    // At a width of 352 this gives (352 - 40) / 6 = 52, and cell 2 starts at 120.
    const qreal w = (width() - kGap * (kCells - 1)) / kCells;
    return QRectF(i * (w + kGap), 0, w, kHeight);
}

void CodeCells::_onText(const QString &text)
{
    const QString digits = digitsOf(text);
    const auto typed =
        std::count_if(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    // Typing 9 after the third digit of "123456" gives "1239456" with the cursor at 4: the old
    // text returns and the cursor goes back to 3. A long paste into cells that are not full goes
    // on to the next branch, which keeps its first six digits.
    if (_shown.size() == kCells && typed > kCells) {
        // The cells are full: a further digit, wherever the cursor is, is refused.
        const int cursor = _controller->cursorPosition();
        _controller->setText(_shown);
        _controller->setCursorPosition(std::clamp(cursor - 1, 0, int(_shown.size())));
        return;
    }
    if (digits != text) {
        // Letters and extra characters are dropped; the setText comes back here.
        const int cursor = _controller->cursorPosition();
        _controller->setText(digits);
        _controller->setCursorPosition(std::min<int>(cursor, int(digits.size())));
        return;
    }
    const QString before = _shown;
    if (digits == before)
        return; // a seventh digit, dropped: nothing changed
    _shown = digits;
    for (int i = 0; i < kCells; ++i) {
        // Compared place by place, so digits that move count as new: deleting the first of "123"
        // scales in both cells of "23".
        const bool isNew = i < digits.size() && (i >= before.size() || before[i] != digits[i]);
        if (isNew)
            _scale[size_t(i)]->run(0.0, 1.0);
    }
    const int next = nextCell();
    for (int i = 0; i < kCells; ++i) {
        // Freezes the look of this moment as the new start. A line halfway from 1.0 to 1.5 goes on
        // from 1.25 without a jump. This has to come before run(), which restarts the value it
        // reads.
        const qreal t = _outline.value();
        const size_t k = size_t(i);
        _lineFrom[k] = _lineFrom[k] + (_lineTo[k] - _lineFrom[k]) * t;
        _colorFrom[k] = lerpColor(_colorFrom[k], _colorTo[k], t);
        _lineTo[k] = i == next ? 1.5 : 1.0;
        _colorTo[k] = i == next ? brand : i < next ? hairline : inputLine;
    }
    _outline.run(0.0, 1.0);
    update();
    // Comes last, so the callback finds _shown and the cells up to date. Replacing a digit of a
    // full code runs it again.
    if (digits.size() == kCells && _onComplete)
        _onComplete();
}

void CodeCells::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_controller)
        _controller->setGeometry(rect());
}

void CodeCells::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_controller) {
        _controller->setGeometry(rect());
        // The cells take no focus themselves, so it is handed to the field each time they appear.
        _controller->setFocus(Qt::OtherFocusReason);
    }
}

bool CodeCells::eventFilter(QObject *watched, QEvent *event)
{
    // The field takes the typing and the taps; the cells are its face.
    if (watched == _controller && event->type() == QEvent::Paint)
        return true;
    // The event arrives after the change, so parent() is already the new one. Clearing the pointer
    // keeps later resizes and the destructor off a field that now belongs elsewhere.
    if (watched == _controller && event->type() == QEvent::ParentChange && _controller->parent() != this) {
        // The input was taken elsewhere: the cells let it go.
        disconnect(_textLink);
        _controller->removeEventFilter(this);
        _controller = nullptr;
        return false;
    }
    if (watched == _controller && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void CodeCells::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    TextStyle digitStyle = headingStyle;
    digitStyle.family = monoFamily;
    p.setFont(digitStyle.font());
    for (int i = 0; i < kCells; ++i) {
        const size_t k = size_t(i);
        const QRectF box = _cell(i);
        const qreal line = _lineFrom[k] + (_lineTo[k] - _lineFrom[k]) * _outline.value();
        const QColor color = lerpColor(_colorFrom[k], _colorTo[k], _outline.value());
        QPainterPath path;
        // The pen straddles its path, so the path moves in by half the line width and the outline
        // stays inside the cell.
        path.addRoundedRect(box.adjusted(line / 2, line / 2, -line / 2, -line / 2), kRadius, kRadius);
        p.fillPath(path, inputFill);
        p.setPen(QPen(color, line));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        if (i < _shown.size()) {
            p.save();
            // Moving the centre to the origin and back makes the digit grow from the middle of its
            // cell.
            p.translate(box.center());
            p.scale(_scale[k]->value(), _scale[k]->value());
            p.translate(-box.center());
            p.setPen(digitStyle.color);
            p.drawText(box, Qt::AlignCenter, QString(_shown[i]));
            p.restore();
        }
    }
}

} // namespace qv
