#pragma once

// The views of the support conversation: one message (Bubble) with its
// selectable text (ChatText) and items (LinkBox, the hand-over button), and
// the typing indicator (Typing).

#include "state/chat.h"
#include "ui/theme.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/text_layout.h"

#include <QSize>
#include <QWidget>
#include <memory>

namespace qv {

class FrameClock;
class QvButton;

namespace support {

// A text the user can select with the mouse (a drag, a double click for a
// word) and copy (Ctrl+C, Ctrl+A, the context menu). What is copied goes to
// the app's clipboard. It paints and hit-tests the very lines its bubble
// measured (laid out once, at the width of the bubble's text column), and
// paints only the lines in the part being painted.
class ChatText : public QWidget {
    Q_OBJECT
public:
    ChatText(std::shared_ptr<const WrappedText> lines, qreal layoutWidth, const QColor &color,
             QWidget *parent = nullptr);

    QString text() const { return _lines->text(); }
    QString selectedText() const;
    bool hasSelection() const { return _anchor != _cursor; }
    void select(int start, int end);
    void selectAll();
    // Copies the selection (all of the text when nothing is selected).
    void copy() const;
    // The lines as painted.
    const QTextLayout &textLayout() const { return _lines->layout(_layoutWidth); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int _positionAt(const QPointF &point) const;

    std::shared_ptr<const WrappedText> _lines;
    qreal _layoutWidth;
    QColor _color;
    int _anchor = 0;
    int _cursor = 0;
};

// The "link" item: the text in monospace on one line in a dark box; a tap
// copies it to the clipboard.
class LinkBox : public Pressable {
    Q_OBJECT
public:
    explicit LinkBox(const QString &link, QWidget *parent = nullptr);
    QString link() const { return _link; }
    QSize sizeHint() const override;
    // The box's height and its width for the whole text.
    static QSize naturalSize(const QString &link);
    // The part of a link the box's one line can show (the ellipsis cuts the rest).
    static QString shownLink(const QString &link);

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    QString _link;
};

// What one message may bring into the conversation: a bot may answer with
// up to 4 MB. Beyond these the bubble shows "…" in place of the rest.
struct ChatLimits {
    int chars = 8000;    // of the text ("…" ends a text cut here)
    int items = 20;      // items under it ("…" follows the last one shown)
    int linkChars = 256; // of a link box's text as shown on its one line (it copies whole)
};
inline constexpr ChatLimits chatLimits{};

// The text a bubble shows for `text`: all of it, or its first
// chatLimits.chars characters (never half a character) and "…".
QString shownText(const QString &text);

// The parts of one message as measured for a bubble at most `maxWidth` wide:
// what the list needs to place a row without building it, and the text as
// laid out then, for the bubble to paint without laying it out again.
struct BubbleMetrics {
    QSize size;            // the bubble's own size
    int textWidth = 0;     // width of the text column
    int textHeight = 0;    // height of the text
    int contentWidth = 0;  // width inside the inner space
    int layoutWidth = 1;   // the width the text was broken at
    int itemsShown = 0;    // items shown (at most chatLimits.items)
    bool itemsCut = false; // more items came: a "…" line follows them
    std::shared_ptr<const WrappedText> text;
};

// One message: right-aligned in the brand gradient for the user's, left in
// glass for the bot's, with one sharper corner towards the speaker. A bot
// answer's items follow its text: a LinkBox, the "Написать в поддержку"
// button, or a gap.
class Bubble : public QWidget {
    Q_OBJECT
public:
    Bubble(const ChatMessage &message, int maxWidth, QWidget *parent = nullptr);
    // With the message's metrics as measured for the list (its text laid out then).
    Bubble(const ChatMessage &message, BubbleMetrics metrics, QWidget *parent = nullptr);

    static BubbleMetrics measure(const ChatMessage &message, int maxWidth);
    // The text an item shows: "link" as text (its JSON text when not a
    // string); the address of a "human" item.
    // Whether a "human" item's address may be opened: a Telegram address
    // ("tg:"), or an https address that is no download of a program.
    static bool openable(const QString &url);
    // Whether the last segment of an address's path names a file Windows
    // would run or install (".exe", ".msi", ".bat", ".ps1", …).
    static bool isProgramPath(const QString &path);

    bool fromUser() const { return _fromUser; }
    const BubbleMetrics &metrics() const { return _metrics; }
    ChatText *textView() const { return _text; }
    QSize sizeHint() const override { return _metrics.size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _build(const ChatMessage &message);

    bool _fromUser;
    BubbleMetrics _metrics;
    ChatText *_text = nullptr;
    QRect _rest; // where the "…" after the last item shown goes (none when all show)
};

// The outline of a bubble in `box`: corners of `radius`, except `tailCorner`
// (none when it is 0) with `tail`.
QPainterPath bubblePath(const QRectF &box, qreal radius, Qt::Corner tailCorner, qreal tail);

// Three dots hopping in turn in a small bot bubble while the bot answers.
// Its clock runs only while it is shown.
class Typing : public QWidget {
    Q_OBJECT
public:
    explicit Typing(QWidget *parent = nullptr);
    ~Typing() override;

    // How far dot `dot` (0, 1, 2) is drawn above its place at cycle value
    // `v` (0..1): t = (3v − dot) mod 3, at most 1; h = 2t up to a half and
    // 2 − 2t after, eased in and out; the lift is h × 4 pixels.
    static qreal lift(qreal v, int dot);
    // The cycle value now (0..1), 1100 ms per cycle.
    qreal value() const;
    // Whether its clock is listening (it ticks while the app is awake).
    bool ticking() const;

    QSize sizeHint() const override;
    static QSize naturalSize();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FrameClock *_clock;
};

} // namespace support
} // namespace qv
