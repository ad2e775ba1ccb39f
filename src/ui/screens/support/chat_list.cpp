/*
 * Turns a conversation into a table of row heights and keeps widgets just for the rows around the
 * viewport. setChat() and a change of width feed _measureFrom(), which fills _heights and the
 * running sums in _tops. _relayout() then derives the scroll bar's range from that table, and
 * _placeRows() builds, moves and deletes widgets to match the offset. Scrolling comes back through
 * scrollContentsBy() to the same _placeRows(). Measuring has to come before placing, since rows
 * are positioned straight from _tops.
 */
#include "ui/screens/support/chat_list.h"

#include "base/frame_clock.h"
#include "ui/screens/support/chat_views.h"
#include "ui/screens/support/support_look.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/thin_scroll_bar.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace qv::support {

namespace {
constexpr const SupportLook &look = supportLook;
// Messages use their index from 0 up, so -1 cannot collide with one. As the smallest key it comes
// first in the ordered _rows, although the row is shown last.
constexpr int kTypingRow = -1; // the key of the typing row among the built rows
} // namespace

ChatList::ChatList(QWidget *parent)
    : QAbstractScrollArea(parent)
    , _scroll(look.scrollToEnd, settleCurve())
{
    setObjectName(QStringLiteral("chatList"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useThinScrollBars(this);
    verticalScrollBar()->setSingleStep(40);
    _scroll.jumpTo(1.0);
    // Qt orders the focus chain only after a control that can take the
    // focus; this hidden one stands for the list there.
    _tabPlace = new QWidget(this);
    _tabPlace->setObjectName(QStringLiteral("chatListTabPlace"));
    _tabPlace->setFocusPolicy(Qt::TabFocus);
    _tabPlace->hide();
    // The end is read again at each step, so content that grows during the scroll is still
    // reached: from 100 with a maximum of 500, t = 0.5 gives 300; if the maximum then becomes 700,
    // t = 1 gives 700.
    connect(&_scroll, &Tween::valueChanged, this, [this](qreal t) {
        verticalScrollBar()->setValue(int(std::lround(_scrollFrom + (maxOffset() - _scrollFrom) * t)));
    });
    // The table keeps at least this one entry, which makes _tops.back() valid for an empty list.
    _tops.push_back(0);
}

ChatList::~ChatList()
{
    // The waiting callback captures this list and must not run after it is gone.
    if (_endRequest)
        FrameScheduler::instance().cancel(*_endRequest);
}

int ChatList::rowCount() const
{
    return messageCount() + (_typing ? 1 : 0);
}

int ChatList::bubbleMaxWidth() const
{
    const int windowWidth = window() ? window()->width() : width();
    const int share = int(std::floor(look.bubbleShare * windowWidth));
    // A window 600 wide gives a share of 468; one 1000 wide gives 780 and is held to 520. The
    // lower bound of 1 keeps the width usable while the viewport has none.
    return std::max(1, std::min({share, look.bubbleMaxWidth, viewport()->width()}));
}

int ChatList::rowTop(int index) const
{
    // A negative index gives the first top. One past the last message gives the end of the
    // messages, which is where the typing row stands.
    return _tops[std::clamp<size_t>(size_t(std::max(index, 0)), 0, _tops.size() - 1)];
}

int ChatList::contentHeight() const
{
    return _tops.back() + (_typing ? Typing::naturalSize().height() + look.rowGap : 0);
}

int ChatList::scrollOffset() const
{
    return verticalScrollBar()->value();
}

int ChatList::maxOffset() const
{
    return verticalScrollBar()->maximum();
}

void ChatList::setChat(const QList<ChatMessage> *chat, bool typing)
{
    const int count = chat ? int(chat->size()) : 0;
    // Messages already measured are not looked at again unless the rows start over, so another
    // list object or a shorter one has to discard the whole table.
    const bool restart = chat != _chat || count < messageCount();
    _chat = chat;
    if (restart) {
        for (auto it = _rows.begin(); it != _rows.end(); it = _rows.begin())
            _drop(it->first);
        _heights.clear();
        _tops.assign(1, 0);
        _fresh.clear();
        _entered = 0;
    }
    if (typing != _typing && _rows.count(kTypingRow))
        _drop(kTypingRow);
    _typing = typing;
    // Before the first resize there is no width to measure for; resizeEvent() then measures the
    // whole list. Otherwise messageCount() is still the old count here, so just the appended
    // messages are measured.
    if (_measuredWidth > 0)
        _measureFrom(messageCount());
    _relayout();
}

void ChatList::_measureFrom(int first)
{
    const int count = _chat ? int(_chat->size()) : 0;
    const int maxWidth = bubbleMaxWidth();
    _heights.resize(size_t(count));
    _tops.resize(size_t(count) + 1);
    _fresh.clear();
    for (int i = first; i < count; ++i) {
        BubbleMetrics metrics = Bubble::measure((*_chat)[i], maxWidth);
        _heights[size_t(i)] = metrics.size.height() + look.rowGap;
        // Relies on _tops[first] being right already. Heights 50 and 30 give tops 0, 50, 80.
        _tops[size_t(i) + 1] = _tops[size_t(i)] + _heights[size_t(i)];
        // The newest messages are about to be built where the list shows its
        // end: their bubbles take the text as laid out here.
        if (i >= count - kFreshRows)
            _fresh.emplace(i, std::move(metrics));
    }
}

void ChatList::_relayout()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Narrowing the range can move the value and so place the rows through scrollContentsBy(). An
    // unchanged value reports nothing, hence the explicit _placeRows() after it.
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
    _placeRows();
}

int ChatList::_rowAt(int y) const
{
    // The last row whose top is at or above y.
    const auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
    // With tops 0, 50, 80, y = 49 gives row 0 and y = 50 gives row 1. From 80 on the result is 2,
    // one past the last message, so callers must clamp it.
    return std::max(0, int(it - _tops.begin()) - 1);
}

void ChatList::_drop(int index)
{
    const auto it = _rows.find(index);
    if (it == _rows.end())
        return;
    delete it->second.data();
    _rows.erase(it);
}

QWidget *ChatList::_build(int index)
{
    if (index == kTypingRow) {
        auto *typing = new Typing(viewport());
        return typing;
    }
    Bubble *bubble = nullptr;
    // The kept metrics are moved into the bubble and their entry goes; a row dropped and built
    // again later is measured anew.
    if (auto fresh = _fresh.find(index); fresh != _fresh.end()) {
        bubble = new Bubble((*_chat)[index], std::move(fresh->second));
        _fresh.erase(fresh);
    } else {
        bubble = new Bubble((*_chat)[index], bubbleMaxWidth());
    }
    QWidget *row = bubble;
    // The reveal includes the gap below the bubble while a bare bubble does not. Both stand at the
    // same place, because the step to the next row comes from _tops.
    if (index >= _entered) {
        auto *reveal = new Reveal(bubble, 0, viewport());
        reveal->setObjectName(QStringLiteral("chatRow"));
        reveal->setFixedSize(bubble->width(), bubble->height() + look.rowGap);
        row = reveal;
    } else {
        bubble->setParent(viewport());
    }
    return row;
}

void ChatList::_placeRows()
{
    const int offset = scrollOffset();
    const int height = viewport()->height();
    const int width = viewport()->width();
    if (width <= 0 || height <= 0 || !_chat)
        return;
    const int from = offset - look.buildMargin;
    const int to = offset + height + look.buildMargin;
    const int count = messageCount();
    int first = count, last = -1;
    // Without messages in range, first = count and last = -1 stay, so the loop below drops the
    // message rows and the building loop does nothing.
    if (count > 0 && _tops.back() > from) {
        first = _rowAt(std::max(0, from));
        last = std::min(count - 1, _rowAt(to));
    }
    for (auto it = _rows.begin(); it != _rows.end();) {
        const int i = it->first;
        const bool keep = i == kTypingRow ? _typing : (i >= first && i <= last);
        // An entry whose widget was destroyed elsewhere has a null pointer; it is erased here and
        // built again below if it is in range.
        if (keep && it->second) {
            ++it;
            continue;
        }
        delete it->second.data();
        it = _rows.erase(it);
    }
    bool built = false;
    for (int i = first; i <= last; ++i) {
        QPointer<QWidget> &row = _rows[i];
        if (!row) {
            row = _build(i);
            row->show();
            built = true;
        }
        const int x = (*_chat)[i].fromUser ? width - row->width() : 0;
        row->move(x, _tops[size_t(i)] - offset);
    }
    // Raised after the loop, so all new rows of this pass get their entrance. Rows above the range
    // count as entered too: building 40 to 49 first makes row 10 appear later without one.
    if (last >= 0)
        _entered = std::max(_entered, last + 1);
    if (_typing) {
        const int top = _tops.back();
        if (top - offset < height + look.buildMargin) {
            QPointer<QWidget> &row = _rows[kTypingRow];
            if (!row) {
                row = _build(kTypingRow);
                row->show();
            }
            row->move(0, top - offset);
        } else {
            _drop(kTypingRow);
        }
    }
    if (built)
        _orderFocus();
}

void ChatList::_orderFocus()
{
    // A row is built when it comes near the visible part, and a new widget
    // joins the window's focus chain at its end. Tab goes through the
    // controls of the messages in reading order, top to bottom, right after
    // the list's place in it (and so before what follows the list).
    QWidget *previous = _tabPlace;
    // The map is sorted by index, which gives the reading order whatever order the rows were built
    // in.
    for (const auto &[index, row] : _rows) {
        if (!row || index == kTypingRow)
            continue;
        const auto controls = row->findChildren<QWidget *>();
        for (QWidget *control : controls) {
            // Message text takes focus by click alone and is left out here; link boxes and buttons
            // are what this chain is for.
            if (!(control->focusPolicy() & Qt::TabFocus))
                continue;
            QWidget::setTabOrder(previous, control);
            previous = control;
        }
    }
}

QWidget *ChatList::rowWidget(int index) const
{
    // With five messages and the typing row showing, index 5 stands for that row.
    const int key = _typing && index == messageCount() ? kTypingRow : index;
    const auto it = _rows.find(key);
    return it == _rows.end() ? nullptr : it->second.data();
}

QList<int> ChatList::builtRows() const
{
    QList<int> out;
    for (const auto &[index, row] : _rows)
        if (row && index != kTypingRow)
            out.append(index);
    if (_rows.count(kTypingRow))
        out.append(messageCount());
    return out;
}

Typing *ChatList::typingView() const
{
    const auto it = _rows.find(kTypingRow);
    return it == _rows.end() ? nullptr : qobject_cast<Typing *>(it->second.data());
}

void ChatList::toEnd()
{
    if (_endRequest)
        return;
    // Repeated calls before the callback share one request. By the time it runs, rows added in the
    // meantime are part of the range.
    _endRequest = FrameScheduler::instance().request([this] {
        _endRequest.reset();
        if (!isVisible())
            return;
        // Must be set before the tween is touched: at 0 the handler maps to _scrollFrom, so the
        // view stays where it is.
        _scrollFrom = scrollOffset();
        _scroll.jumpTo(0.0); // a jump to the end (reduced motion) then reports its value
        _scroll.run(0.0, 1.0);
    });
}

void ChatList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    const int maxWidth = bubbleMaxWidth();
    if (maxWidth != _measuredWidth) {
        // Heights depend on the bubbles' width: measure again, build again.
        const bool atEnd = scrollOffset() >= maxOffset();
        _measuredWidth = maxWidth;
        // _entered is kept, so the rebuilt rows do not play their entrance again.
        for (auto it = _rows.begin(); it != _rows.end(); it = _rows.begin())
            _drop(it->first);
        _measureFrom(0);
        _relayout();
        // Judged by the old range, before the new heights changed it. With nothing to scroll, 0 >=
        // 0 also counts as being at the end.
        if (atEnd)
            verticalScrollBar()->setValue(maxOffset());
        return;
    }
    _relayout();
}

void ChatList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    _relayout();
}

void ChatList::scrollContentsBy(int, int)
{
    // The deltas are not needed, since rows are placed from the absolute offset.
    _placeRows();
}

} // namespace qv::support
