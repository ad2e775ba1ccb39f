#pragma once

// The support conversation as a scrolling list that builds only the rows
// near the visible part.

#include "state/chat.h"
#include "ui/screens/support/chat_views.h"
#include "ui/widgets/tween.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <map>
#include <optional>
#include <vector>

namespace qv::support {

class Typing;

// The messages of a conversation, one row each (a Bubble, entering with a
// Reveal the first time it is built), and a typing row at the end while the
// bot answers. Every row's height is measured from its message alone, so
// the list knows its whole height; only the rows within a margin of the
// visible part exist as widgets, and scrolling builds and drops them. A
// hidden row costs its height in the list's table and nothing else. The
// controls of the built rows follow the list in the focus chain, in reading
// order.
class ChatList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ChatList(QWidget *parent = nullptr);
    ~ChatList() override;

    // Shows `chat` (kept by its owner, which outlives the list or calls this
    // again) and, with `typing`, the typing row after it. Messages are only
    // ever appended; a shorter list than the last one starts the rows over.
    void setChat(const QList<ChatMessage> *chat, bool typing);

    // Rows: the messages, then the typing row when it shows.
    int rowCount() const;
    int messageCount() const { return int(_heights.size()); }
    bool typingShown() const { return _typing; }
    // Row `index` as built now, or null when it is not built.
    QWidget *rowWidget(int index) const;
    // Indexes of the rows built now, in order.
    QList<int> builtRows() const;
    // The place of the list in the Tab order: the controls of the messages
    // follow it, and whatever comes after the list in reading order goes
    // after it (QWidget::setTabOrder(tabPlace(), next)). The list itself
    // takes no focus, so it cannot be that place.
    QWidget *tabPlace() const { return _tabPlace; }
    Typing *typingView() const;
    // The top of row `index` in the list's content, and the content's height.
    int rowTop(int index) const;
    int contentHeight() const;
    // The widest a bubble may be: 0.78 of the window's width, at most 520
    // pixels, and no wider than the list.
    int bubbleMaxWidth() const;

    int scrollOffset() const;
    int maxOffset() const;
    // After the current frame, if the list is on screen: scrolls to its end
    // in 450 ms with the settle curve.
    void toEnd();
    bool scrollingToEnd() const { return _scroll.running() || _endRequest.has_value(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;

private:
    void _measureFrom(int first);
    void _relayout();
    void _placeRows();
    void _drop(int index);
    void _orderFocus();
    QWidget *_build(int index);
    int _rowAt(int y) const;

    const QList<ChatMessage> *_chat = nullptr;
    bool _typing = false;
    std::vector<int> _heights; // one per message, its gap included
    std::vector<int> _tops;    // prefix sums of the heights (one more entry)
    int _measuredWidth = -1;
    int _entered = 0; // rows below this index have played their entrance
    std::map<int, QPointer<QWidget>> _rows;
    // Metrics (with the laid-out text) of the last rows measured, kept until
    // their rows are built, so a new message is laid out once.
    static constexpr int kFreshRows = 4;
    std::map<int, BubbleMetrics> _fresh;
    Tween _scroll; // 0..1 from _scrollFrom to the end
    int _scrollFrom = 0;
    std::optional<int> _endRequest;
    QWidget *_tabPlace = nullptr; // never shown: Tab passes it by
};

} // namespace qv::support
