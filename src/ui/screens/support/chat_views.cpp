/*
 * Measures and draws what a support conversation consists of: bubbles with selectable text, link
 * boxes and an operator button, and the typing dots. Bubble::measure() works out all sizes from a
 * message without creating a widget, and the constructor then builds the children from those
 * metrics. The laid-out text travels inside the metrics to ChatText, which paints and hit-tests
 * the same lines. Bubble::_build() walks the items with the same gaps and heights as measure(), so
 * a change to one must be made in the other. Typing redraws from a clock it listens to while
 * shown.
 */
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

ChatText::ChatText(std::shared_ptr<const WrappedText> lines, qreal layoutWidth, const QColor &color, QWidget *parent)
    : QWidget(parent)
    , _lines(std::move(lines))
    , _layoutWidth(std::max<qreal>(1, layoutWidth))
    , _color(color)
{
    // Click focus lets the copy and select-all keys work after a click, while Tab passes the text
    // by.
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::IBeamCursor);
    setAccessibleName(_lines->text());
}

int ChatText::heightForWidth(int width) const
{
    if (width == int(_layoutWidth))
        return int(std::ceil(_lines->height(_layoutWidth)));
    // Another width: measured on a copy, so the lines painted stay laid out.
    return int(std::ceil(WrappedText(_lines->text(), _lines->style()).height(width)));
}

QString ChatText::selectedText() const
{
    // The cursor may lie before the anchor after a drag to the left: anchor 8 and cursor 3 give
    // five characters from 3.
    const int from = std::min(_anchor, _cursor);
    return _lines->text().mid(from, std::abs(_cursor - _anchor));
}

void ChatText::select(int start, int end)
{
    // Positions are UTF-16 units of the shown text. Values outside it are clamped, so
    // selectedText() and painting can use both ends unchecked.
    const int n = int(_lines->text().size());
    _anchor = std::clamp(start, 0, n);
    _cursor = std::clamp(end, 0, n);
    update();
}

void ChatText::selectAll()
{
    select(0, int(_lines->text().size()));
}

void ChatText::copy() const
{
    // Without a selection the whole text held here is copied. For a message shortened by
    // shownText() that is the shortened text with its ellipsis.
    clipboard().setText(hasSelection() ? selectedText() : _lines->text());
}

int ChatText::_positionAt(const QPointF &point) const
{
    const QTextLayout &lines = textLayout();
    if (lines.lineCount() == 0 || point.y() < 0)
        return 0;
    const int index = int(point.y() / _lines->lineHeight());
    if (index >= lines.lineCount())
        return int(_lines->text().size());
    return lines.lineAt(index).xToCursor(point.x());
}

void ChatText::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setPen(_color);
    QList<QTextLayout::FormatRange> selections;
    if (hasSelection()) {
        QTextLayout::FormatRange range;
        range.start = std::min(_anchor, _cursor);
        range.length = std::abs(_cursor - _anchor);
        range.format.setBackground(textSelection);
        // The selection changes the background alone; the letters keep the bubble's text colour.
        range.format.setForeground(_color);
        selections.append(range);
    }
    // Only the lines that cross the part being painted.
    textLayout().draw(&p, QPointF(0, 0), selections, QRectF(event->rect()));
}

void ChatText::mousePressEvent(QMouseEvent *event)
{
    // Other buttons leave the selection as it is, so the context menu can still copy it.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Putting both ends at one place clears the old selection and starts the next; a drag then
    // moves just the cursor.
    _anchor = _cursor = _positionAt(event->position());
    update();
}

void ChatText::mouseMoveEvent(QMouseEvent *event)
{
    // A move event carries no button of its own, so the held buttons are tested.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    _cursor = _positionAt(event->position());
    update();
}

void ChatText::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QString &text = _lines->text();
    const int at = _positionAt(event->position());
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at);
    int start = at;
    // In "hello world" a click at 7 goes back to 6 and on to 11. A click at 6 already stands on
    // the start of the word; stepping back from there would take in the space from 5.
    if (!(words.isAtBoundary() && (words.boundaryReasons() & QTextBoundaryFinder::StartOfItem)))
        start = int(std::max<qsizetype>(0, words.toPreviousBoundary()));
    words.setPosition(at);
    const qsizetype next = words.toNextBoundary();
    // The finder returns -1 when no boundary follows; the selection then runs to the end of the
    // text.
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
    // The handler holds its own copy of the full link, so a tap copies it whole even when the box
    // shows it shortened.
    setOnTap([link] { clipboard().setText(link); });
}

// Static, so that Bubble::measure() can reserve the room before any box exists. The bubble may
// give the box less width than this, and paintContent() then elides the text.
QSize LinkBox::naturalSize(const QString &link)
{
    const QFontMetricsF fm(monoStyle.font());
    const qreal line = std::max(monoStyle.lineHeight(), fm.height());
    return QSize(int(std::ceil(fm.horizontalAdvance(shownLink(link)))) + 2 * look.linkPadding,
                 int(std::ceil(line)) + 2 * look.linkPadding);
}

QString LinkBox::shownLink(const QString &link)
{
    // Far wider than any box already: the rest is cut off by the ellipsis.
    if (link.size() <= chatLimits.linkChars)
        return link;
    // The cut must not split a surrogate pair. With a limit of 10 and a pair in units 9 and 10,
    // nine units are kept instead of ten.
    return link.left(link.at(chatLimits.linkChars - 1).isHighSurrogate() ? chatLimits.linkChars - 1
                                                                         : chatLimits.linkChars) +
           QStringLiteral("…");
}

QSize LinkBox::sizeHint() const
{
    return naturalSize(_link);
}

void LinkBox::paintContent(QPainter &p, const QRectF &box)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel inwards puts the middle of the one-pixel outline on pixel centres and keeps it
    // within the box.
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), look.linkRadius, look.linkRadius);
    p.fillPath(path, QColor(0, 0, 0, int(std::round(0.28 * 255))));
    p.setPen(QPen(hairline, 1));
    p.drawPath(path);
    const QRectF inner = box.adjusted(look.linkPadding, 0, -look.linkPadding, 0);
    const QFontMetricsF fm(monoStyle.font());
    // A link within the character limit can still be too wide for its box, so it is elided a
    // second time by measured width.
    const QString shown = fm.elidedText(shownLink(_link), Qt::ElideRight, inner.width());
    drawStyledText(p, inner, shown, monoStyle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
}

// -------------------------------------------------------------------- Bubble

QPainterPath bubblePath(const QRectF &r, qreal radius, Qt::Corner tailCorner, qreal tail)
{
    // A tail of 0 leaves all four corners with the normal radius, which is how the typing bubble
    // is drawn.
    const auto rad = [&](Qt::Corner c) { return c == tailCorner && tail > 0 ? tail : radius; };
    const qreal tl = rad(Qt::TopLeftCorner), tr = rad(Qt::TopRightCorner);
    const qreal br = rad(Qt::BottomRightCorner), bl = rad(Qt::BottomLeftCorner);
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // Qt counts angles counterclockwise, so the negative sweep turns this corner clockwise, the
    // direction of the whole outline. Each line ends where the next arc begins.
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

// Decides whether the operator button gets an action. A bare "tg:" is refused because nothing
// remains once the scheme is removed, and so is any scheme other than tg and https.
bool Bubble::openable(const QString &url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    // Telegram opens its own chat with the operator.
    if (scheme == QLatin1String("tg"))
        return !u.toString(QUrl::RemoveScheme).isEmpty();
    // A support page on the web: encrypted, a host of its own, no name and
    // password before it (they can make one host look like another), and
    // never a program to download and run.
    if (scheme != QLatin1String("https") || u.host().isEmpty() || !u.userInfo().isEmpty())
        return false;
    // Decoded first, so that an ending written as "%2Eexe" is compared as ".exe".
    return !isProgramPath(u.path(QUrl::FullyDecoded));
}

bool Bubble::isProgramPath(const QString &path)
{
    // Windows runs or installs what has these endings; it ignores trailing
    // dots and spaces of a file name.
    static const QStringList endings{
        QStringLiteral(".exe"),        QStringLiteral(".msi"),          QStringLiteral(".msp"),
        QStringLiteral(".msix"),       QStringLiteral(".appx"),         QStringLiteral(".appxbundle"),
        QStringLiteral(".msixbundle"), QStringLiteral(".appinstaller"), QStringLiteral(".application"),
        QStringLiteral(".bat"),        QStringLiteral(".cmd"),          QStringLiteral(".com"),
        QStringLiteral(".pif"),        QStringLiteral(".scr"),          QStringLiteral(".cpl"),
        QStringLiteral(".msc"),        QStringLiteral(".ps1"),          QStringLiteral(".psm1"),
        QStringLiteral(".vbs"),        QStringLiteral(".vbe"),          QStringLiteral(".js"),
        QStringLiteral(".jse"),        QStringLiteral(".wsf"),          QStringLiteral(".wsh"),
        QStringLiteral(".hta"),        QStringLiteral(".jar"),          QStringLiteral(".lnk"),
        QStringLiteral(".reg"),        QStringLiteral(".scf"),          QStringLiteral(".url"),
        QStringLiteral(".dll"),        QStringLiteral(".sys"),          QStringLiteral(".iso"),
        QStringLiteral(".img"),        QStringLiteral(".vhd"),          QStringLiteral(".vhdx")};
    QString name = path.toLower();
    // "/files/Setup.EXE./" loses its slash and dot and ends as "setup.exe", which matches. The
    // slashes have to go before the last section is taken, or that section would be empty.
    while (!name.isEmpty() &&
           (name.back() == QLatin1Char('.') || name.back() == QLatin1Char('/') || name.back().isSpace()))
        name.chop(1);
    name = name.section(QLatin1Char('/'), -1);
    for (const QString &ending : endings)
        if (name.endsWith(ending))
            return true;
    return false;
}

QString shownText(const QString &text)
{
    if (text.size() <= chatLimits.chars)
        return text;
    // As with links, a surrogate pair at the limit is dropped whole. The result is at most one
    // unit longer than the limit, for the ellipsis.
    qsizetype cut = chatLimits.chars;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("…");
}

namespace {

// The "…" that stands for the items not shown.
const QString kRest = QStringLiteral("…");

// Shared by measure() and _build(), which keeps the reserved height and the drawn row equal.
int restHeight()
{
    return int(std::ceil(std::max(captionStyle.lineHeight(), QFontMetricsF(captionStyle.font()).height())));
}

} // namespace

BubbleMetrics Bubble::measure(const ChatMessage &message, int maxWidth)
{
    // At least 1, so that a maximum width smaller than the padding still gives a usable layout
    // width.
    const int inner = std::max(1, maxWidth - 2 * look.bubblePadX);
    auto text = std::make_shared<WrappedText>(shownText(message.text), bodyStyle);
    BubbleMetrics m{};
    m.layoutWidth = inner;
    // The bubble shrinks to its longest line: bounds of 100.2 become 101 and, with one pixel of
    // room, 102. Without text the width is 0, and the items alone decide how wide the bubble is.
    m.textWidth = message.text.isEmpty()
                      ? 0
                      : std::min(inner, int(std::ceil(text->textBounds(inner, Qt::AlignLeft).width())) + 1);
    m.textHeight = int(std::ceil(text->height(inner)));
    m.text = std::move(text);
    int content = m.textWidth;
    int height = m.textHeight;
    for (const ChatItem &item : message.items) {
        // Items past the limit are replaced by a single row. With a limit of 3 and five items,
        // three are measured and one gap with the ellipsis height is added; exactly three items
        // add no such row.
        if (m.itemsShown == chatLimits.items) {
            m.itemsCut = true;
            height += look.itemGap + restHeight();
            break;
        }
        ++m.itemsShown;
        // An item of an unknown kind still counts and takes its gap, but adds no height. _build()
        // does the same, which keeps the positions in step.
        height += look.itemGap;
        const QString kind = item.kind;
        if (kind == QLatin1String("link")) {
            const QSize s = LinkBox::naturalSize(item.link);
            content = std::max(content, std::min(inner, s.width()));
            height += s.height();
        } else if (kind == QLatin1String("human")) {
            // The button spans the full inner width, so a bubble containing one is as wide as
            // allowed however short its text is.
            content = inner;
            height += look.humanHeight;
        }
    }
    m.contentWidth = std::max(content, 1);
    m.size = QSize(m.contentWidth + 2 * look.bubblePadX, height + 2 * look.bubblePadY);
    return m;
}

Bubble::Bubble(const ChatMessage &message, int maxWidth, QWidget *parent)
    : Bubble(message, measure(message, maxWidth), parent)
{
}

// The metrics must come from measure() on this same message: sizes, text and the number of items
// shown are taken from them without another check.
Bubble::Bubble(const ChatMessage &message, BubbleMetrics metrics, QWidget *parent)
    : QWidget(parent)
    , _fromUser(message.fromUser)
    , _metrics(std::move(metrics))
{
    _build(message);
}

void Bubble::_build(const ChatMessage &message)
{
    setObjectName(_fromUser ? QStringLiteral("userBubble") : QStringLiteral("botBubble"));
    setFixedSize(_metrics.size);
    _text = new ChatText(_metrics.text, _metrics.layoutWidth, _fromUser ? white : ink, this);
    // The widget is as wide as the longest line, yet the lines stay laid out at layoutWidth.
    // Laying them out again at the narrower width could wrap them differently from what was
    // measured.
    _text->setGeometry(look.bubblePadX, look.bubblePadY, std::max(1, _metrics.textWidth), _metrics.textHeight);
    int y = look.bubblePadY + _metrics.textHeight;
    int shown = 0;
    for (const ChatItem &item : message.items) {
        // The count is compared before it is raised: with three items shown, the fourth finds 3 ==
        // 3 and stops, leaving y at the end of the third.
        if (shown++ == _metrics.itemsShown)
            break;
        y += look.itemGap;
        const QString kind = item.kind;
        if (kind == QLatin1String("link")) {
            auto *box = new LinkBox(item.link, this);
            const QSize s = LinkBox::naturalSize(box->link());
            box->setGeometry(look.bubblePadX, y, std::min(_metrics.contentWidth, s.width()), s.height());
            y += s.height();
        } else if (kind == QLatin1String("human")) {
            const QString url = item.link.trimmed();
            auto *button = new QvButton(kHumanLabel, ButtonKind::telegram, this);
            button->setObjectName(QStringLiteral("humanButton"));
            button->setButtonHeight(look.humanHeight);
            // A link that openable() refuses leaves the button visible but without a tap action.
            if (openable(url))
                button->setTap([url] { urlLauncher().open(QUrl(url, QUrl::StrictMode)); });
            button->setGeometry(look.bubblePadX, y, _metrics.contentWidth, look.humanHeight);
            y += look.humanHeight;
        }
    }
    // Repeats the gap and height that measure() added for the cut items, so the row ends right
    // above the bottom padding.
    if (_metrics.itemsCut)
        _rest = QRect(look.bubblePadX, y + look.itemGap, _metrics.contentWidth, restHeight());
}

void Bubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_fromUser) {
        const QRectF box = rect();
        // The small corner is at the bottom right for the user and at the top left for the bot.
        // This fill has no outline and can use the full rectangle, unlike the bot's below.
        p.fillPath(bubblePath(box, look.bubbleRadius, Qt::BottomRightCorner, look.bubbleTail), brandGradient(box));
        return;
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = bubblePath(box, look.bubbleRadius, Qt::TopLeftCorner, look.bubbleTail);
    p.fillPath(path, glassFill);
    p.setPen(QPen(glassLine, 1));
    p.drawPath(path);
    if (!_rest.isNull())
        drawStyledText(p, _rest, kRest, captionStyle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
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
    // A typing row can be deleted while it is visible. The hide that QWidget's destructor performs
    // no longer reaches hideEvent() of this class, so the listener is removed here.
    _clock->removeListener(this);
}

qreal Typing::lift(qreal v, int dot)
{
    static const QEasingCurve curve = hopCurve();
    // Each dot hops in its own third of the cycle. At v = 0.5, dot 1 gets t = 0.5 and is at the
    // top; dot 0 gets 1.5, and dot 2 gets -0.5, which wraps to 2.5. Both are then held at 1, which
    // means at rest.
    qreal t = std::fmod(3.0 * v - dot, 3.0);
    if (t < 0)
        t += 3.0;
    t = std::min(t, 1.0);
    // Folds t into a rise and a fall: 0.25 and 0.75 both give 0.5, so the curve shapes both halves
    // alike.
    const qreal h = t < 0.5 ? 2 * t : 2 - 2 * t;
    return curve.valueForProgress(h) * look.dotHop;
}

qreal Typing::value() const
{
    // The clock's value is taken as seconds. With a cycle of 1200 ms and a clock at 3.0, the
    // remainder 0.6 gives 0.5.
    const double cycle = double(look.typingCycle.count()) / 1000.0;
    return std::fmod(_clock->value(), cycle) / cycle;
}

bool Typing::ticking() const
{
    return _clock->listenerCount() > 0;
}

QSize Typing::naturalSize()
{
    // Each dot has its space on both sides. The hop is not part of the height; a rising dot moves
    // into the top padding. Static, because ChatList adds this height before the row is built.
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
    // Listening just between show and hide means a row that is not shown asks for no repaints.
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
        // Y grows downwards, so subtracting the lift raises the dot.
        const qreal y = look.typingPadY - lift(v, i);
        p.drawEllipse(QRectF(x, y, look.dotSize, look.dotSize));
    }
}

} // namespace qv::support
