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

namespace qv {

class FrameClock;
class QvButton;

namespace support {

// A text the user can select with the mouse (a drag, a double click for a
// word) and copy (Ctrl+C, Ctrl+A, the context menu). What is copied goes to
// the app's clipboard. Lines are those of WrappedText, so the height measured
// for a width is the height painted.
class ChatText : public QWidget {
    Q_OBJECT
public:
    ChatText(const QString &text, const TextStyle &style, QWidget *parent = nullptr);

    QString text() const { return _lines.text(); }
    QString selectedText() const;
    bool hasSelection() const { return _anchor != _cursor; }
    void select(int start, int end);
    void selectAll();
    // Copies the selection (all of the text when nothing is selected).
    void copy() const;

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

    WrappedText _lines;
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

protected:
    void paintContent(QPainter &painter, const QRectF &box) override;

private:
    QString _link;
};

// The parts of one message as measured for a bubble at most `maxWidth` wide:
// what the list needs to place a row without building it.
struct BubbleMetrics {
    QSize size;       // the bubble's own size
    int textWidth;    // width of the text column
    int textHeight;   // height of the text
    int contentWidth; // width inside the inner space
};

// One message: right-aligned in the brand gradient for the user's, left in
// glass for the bot's, with one sharper corner towards the speaker. A bot
// answer's items follow its text: a LinkBox, the "Написать в поддержку"
// button, or a gap.
class Bubble : public QWidget {
    Q_OBJECT
public:
    Bubble(const ChatMessage &message, int maxWidth, QWidget *parent = nullptr);

    static BubbleMetrics measure(const ChatMessage &message, int maxWidth);
    // The text an item shows: "link" as text (its JSON text when not a
    // string); the address of a "human" item.
    static QString linkOf(const Json &item);
    static QString kindOf(const Json &item);
    // Whether a "human" item's address may be opened (http, https, tg).
    static bool openable(const QString &url);

    bool fromUser() const { return _fromUser; }
    ChatText *textView() const { return _text; }
    QSize sizeHint() const override { return _metrics.size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _fromUser;
    BubbleMetrics _metrics;
    ChatText *_text;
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
