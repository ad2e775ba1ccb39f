#include "ui/screens/support/chat_views.h"

#include "base/frame_clock.h"
#include "platform/desktop_services.h"
#include "platform/platform.h"
#include "ui/screens/support/support_look.h"
#include "ui/widgets/button.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace qv::support {

namespace {

constexpr const SupportLook &look = supportLook;

const QString kHumanLabel = QStringLiteral("Написать в поддержку");

QEasingCurve hopCurve()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

// ------------------------------------------------------------------ ChatText

ChatText::ChatText(const QString &text, const TextStyle &style, QWidget *parent)
    : QWidget(parent)
    , _lines(text, style)
{
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(text);
}

int ChatText::heightForWidth(int width) const
{
    return int(std::ceil(_lines.height(width)));
}

QString ChatText::selectedText() const
{
    const int from = std::min(_anchor, _cursor);
    return _lines.text().mid(from, std::abs(_cursor - _anchor));
}

void ChatText::select(int start, int end)
{
    const int n = int(_lines.text().size());
    _anchor = std::clamp(start, 0, n);
    _cursor = std::clamp(end, 0, n);
    update();
}

void ChatText::selectAll()
{
    select(0, int(_lines.text().size()));
}

void ChatText::copy() const
{
    clipboard().setText(hasSelection() ? selectedText() : _lines.text());
}

int ChatText::_positionAt(const QPointF &point) const
{
    const QTextLayout &layout = _lines.layout(width());
    if (layout.lineCount() == 0 || point.y() < 0)
        return 0;
    const int index = int(point.y() / _lines.lineHeight());
    if (index >= layout.lineCount())
        return int(_lines.text().size());
    return layout.lineAt(index).xToCursor(point.x());
}

void ChatText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(_lines.style().color);
    const QTextLayout &layout = _lines.layout(width());
    QList<QTextLayout::FormatRange> selections;
    if (hasSelection()) {
        QTextLayout::FormatRange range;
        range.start = std::min(_anchor, _cursor);
        range.length = std::abs(_cursor - _anchor);
        range.format.setBackground(textSelection);
        range.format.setForeground(_lines.style().color);
        selections.append(range);
    }
    layout.draw(&p, QPointF(0, 0), selections);
}

void ChatText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    _anchor = _cursor = _positionAt(event->position());
    update();
}

void ChatText::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    _cursor = _positionAt(event->position());
    update();
}

void ChatText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QString &text = _lines.text();
    const int at = _positionAt(event->position());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at);
    int start = at;
    if (!(words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)))
        start = int(std::max<qsizetype>(0, words.toPreviousBoundary()));
    words.setPosition(at);
    const qsizetype next = words.toNextBoundary();
    select(start, next < 0 ? int(text.size()) : int(next));
}

void ChatText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatText::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Копировать"), this, [this] { copy(); });
    menu.addAction(QStringLiteral("Выделить всё"), this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}

// ------------------------------------------------------------------- LinkBox

LinkBox::LinkBox(const QString &link, QWidget *parent)
    : Pressable(parent)
    , _link(link)
{
    setPressedScale(look.pressedScale);
    setRadius(look.linkRingRadius);
    setLabel(QStringLiteral("Скопировать ссылку"));
    setToolTip(link);
    setOnTap([link] { clipboard().setText(link); });
}

QSize LinkBox::naturalSize(const QString &link)
{
    const QFontMetricsF fm(monoStyle.font());
    const qreal line = std::max(monoStyle.lineHeight(), fm.height());
    return QSize(int(std::ceil(fm.horizontalAdvance(link))) + 2 * look.linkPadding,
                 int(std::ceil(line)) + 2 * look.linkPadding);
}

QSize LinkBox::sizeHint() const
{
    return naturalSize(_link);
}

void LinkBox::paintContent(QPainter &p, const QRectF &box)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), look.linkRadius, look.linkRadius);
    p.fillPath(path, QColor(0, 0, 0, int(std::round(0.28 * 255))));
    p.setPen(QPen(hairline, 1));
    p.drawPath(path);
    const QRectF inner = box.adjusted(look.linkPadding, 0, -look.linkPadding, 0);
    const QFontMetricsF fm(monoStyle.font());
    const QString shown = fm.elidedText(_link, Qt::ElideRight, inner.width());
    drawStyledText(p, inner, shown, monoStyle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
}

// -------------------------------------------------------------------- Bubble

QPainterPath bubblePath(const QRectF &r, qreal radius, Qt::Corner tailCorner, qreal tail)
{
    const auto rad = [&](Qt::Corner c) { return c == tailCorner && tail > 0 ? tail : radius; };
    const qreal tl = rad(Qt::TopLeftCorner), tr = rad(Qt::TopRightCorner);
    const qreal br = rad(Qt::BottomRightCorner), bl = rad(Qt::BottomLeftCorner);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

QString Bubble::kindOf(const Json &item)
{
    return textField(item, "kind").value_or(QString());
}

QString Bubble::linkOf(const Json &item)
{
    const char *key = kindOf(item) == QLatin1String("human") ? "url" : "link";
    const Json *value = field(item, key);
    if (!value)
        return {};
    return value->is_string() ? toQString(value->get<std::string>()) : toQString(compactJson(*value));
}

bool Bubble::openable(const QString &url)
{
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("tg"))
        return true;
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

BubbleMetrics Bubble::measure(const ChatMessage &message, int maxWidth)
{
    const int inner = std::max(1, maxWidth - 2 * look.bubblePadX);
    const WrappedText text(message.text, bodyStyle);
    BubbleMetrics m{};
    m.textWidth =
        message.text.isEmpty() ? 0 : std::min(inner, int(std::ceil(text.textBounds(inner, Qt::AlignLeft).width())) + 1);
    m.textHeight = int(std::ceil(text.height(inner)));
    int content = m.textWidth;
    int height = m.textHeight;
    if (message.items.is_array()) {
        for (const Json &item : message.items) {
            height += look.itemGap;
            const QString kind = kindOf(item);
            if (kind == QLatin1String("link")) {
                const QSize s = LinkBox::naturalSize(linkOf(item));
                content = std::max(content, std::min(inner, s.width()));
                height += s.height();
            } else if (kind == QLatin1String("human")) {
                content = inner;
                height += look.humanHeight;
            }
        }
    }
    m.contentWidth = std::max(content, 1);
    m.size = QSize(m.contentWidth + 2 * look.bubblePadX, height + 2 * look.bubblePadY);
    return m;
}

Bubble::Bubble(const ChatMessage &message, int maxWidth, QWidget *parent)
    : QWidget(parent)
    , _fromUser(message.fromUser)
    , _metrics(measure(message, maxWidth))
{
    setObjectName(_fromUser ? QStringLiteral("userBubble") : QStringLiteral("botBubble"));
    setFixedSize(_metrics.size);
    _text = new ChatText(message.text, bodyStyle.withColor(_fromUser ? white : ink), this);
    _text->setGeometry(look.bubblePadX, look.bubblePadY, std::max(1, _metrics.textWidth), _metrics.textHeight);
    int y = look.bubblePadY + _metrics.textHeight;
    if (!message.items.is_array())
        return;
    for (const Json &item : message.items) {
        y += look.itemGap;
        const QString kind = kindOf(item);
        if (kind == QLatin1String("link")) {
            auto *box = new LinkBox(linkOf(item), this);
            const QSize s = LinkBox::naturalSize(box->link());
            box->setGeometry(look.bubblePadX, y, std::min(_metrics.contentWidth, s.width()), s.height());
            y += s.height();
        } else if (kind == QLatin1String("human")) {
            const QString url = linkOf(item);
            auto *button = new QvButton(kHumanLabel, ButtonKind::telegram, this);
            button->setObjectName(QStringLiteral("humanButton"));
            button->setButtonHeight(look.humanHeight);
            if (openable(url))
                button->setTap([url] { urlLauncher().open(QUrl(url, QUrl::StrictMode)); });
            button->setGeometry(look.bubblePadX, y, _metrics.contentWidth, look.humanHeight);
            y += look.humanHeight;
        }
    }
}

void Bubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_fromUser) {
        const QRectF box = rect();
        p.fillPath(bubblePath(box, look.bubbleRadius, Qt::BottomRightCorner, look.bubbleTail), brandGradient(box));
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = bubblePath(box, look.bubbleRadius, Qt::TopLeftCorner, look.bubbleTail);
    p.fillPath(path, glassFill);
    p.setPen(QPen(glassLine, 1));
    p.drawPath(path);
}

// -------------------------------------------------------------------- Typing

Typing::Typing(QWidget *parent)
    : QWidget(parent)
    , _clock(new FrameClock(look.typingFps, this))
{
    setObjectName(QStringLiteral("typing"));
    setFixedSize(naturalSize());
}

Typing::~Typing()
{
    _clock->removeListener(this);
}

qreal Typing::lift(qreal v, int dot)
{
    static const QEasingCurve curve = hopCurve();
    qreal t = std::fmod(3.0 * v - dot, 3.0);
    if (t < 0)
        t += 3.0;
    t = std::min(t, 1.0);
    const qreal h = t < 0.5 ? 2 * t : 2 - 2 * t;
    return curve.valueForProgress(h) * look.dotHop;
}

qreal Typing::value() const
{
    const double cycle = double(look.typingCycle.count()) / 1000.0;
    return std::fmod(_clock->value(), cycle) / cycle;
}

bool Typing::ticking() const
{
    return _clock->listenerCount() > 0;
}

QSize Typing::naturalSize()
{
    const qreal dots = 3 * (look.dotSize + 2 * look.dotSpace);
    return QSize(int(std::ceil(dots)) + 2 * look.typingPadX, int(std::ceil(look.dotSize)) + 2 * look.typingPadY);
}

QSize Typing::sizeHint() const
{
    return naturalSize();
}

void Typing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _clock->addListener(this, [this] { update(); });
}

void Typing::hideEvent(QHideEvent *event)
{
    _clock->removeListener(this);
    QWidget::hideEvent(event);
}

void Typing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = bubblePath(box, look.bubbleRadius, Qt::TopLeftCorner, 0);
    p.fillPath(path, glassFill);
    p.setPen(QPen(glassLine, 1));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(inkMuted);
    const qreal v = value();
    for (int i = 0; i < 3; ++i) {
        const qreal x = look.typingPadX + i * (look.dotSize + 2 * look.dotSpace) + look.dotSpace;
        const qreal y = look.typingPadY - lift(v, i);
        p.drawEllipse(QRectF(x, y, look.dotSize, look.dotSize));
    }
}

} // namespace qv::support
