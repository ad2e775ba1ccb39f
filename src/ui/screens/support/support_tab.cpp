/*
 * Shows the support conversation, takes the user's messages and offers the stored error lines to
 * go with them. AppState holds the messages: _sync() hands them to the list and scrolls to the end
 * when their number has changed. The send button, Enter in the input and a message prepared
 * elsewhere all end in _send(), so the same checks apply to them. A prepared message waits for a
 * frame callback, and the id kept in _prefillRequest prevents a second request meanwhile.
 * InputField sizes itself to its text, while AttachRow only displays the choice kept in _attach.
 */
#include "ui/screens/support/support_tab.h"

#include "base/async.h"
#include "base/frame_clock.h"
#include "state/app_state.h"
#include "state/error_log.h"
#include "ui/root.h"
#include "ui/screens/support/chat_list.h"
#include "ui/screens/support/chat_views.h"
#include "ui/screens/support/support_look.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/thin_scroll_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace support {

namespace {

constexpr const SupportLook &look = supportLook;

QString attachText(int lines)
{
    return QStringLiteral("Приложить отчёт об ошибках (%1) — без ссылок и ключей").arg(lines);
}

// The text as typed, with line breaks as "\n" (no-break spaces kept).
QString typedText(const QTextEdit *edit)
{
    // toPlainText() would turn no-break spaces into plain ones. The raw text keeps them, but marks
    // the end of a block with U+2029 and a break inside a block with U+2028, so both are replaced
    // below.
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace

// The row that offers the error report: a tick box and its caption, one
// toggle for assistive technology.
class AttachRow : public Pressable {
public:
    explicit AttachRow(int lines, QWidget *parent = nullptr)
        : Pressable(parent)
        , _text(attachText(lines))
    {
        setObjectName(QStringLiteral("attachRow"));
        setPressedScale(look.pressedScale);
        setRadius(look.attachRadius);
        setLabel(QStringLiteral("Приложить отчёт об ошибках программы к сообщению"));
        setAccessibleDescription(_text);
        // checked() is an optional; giving it a value here makes the row start as an unticked
        // toggle.
        setChecked(false);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    void setTicked(bool ticked)
    {
        setChecked(ticked);
        refresh();
    }
    QString text() const { return _text; }
    // Asks for the width of the whole caption. A caption 300.4 pixels wide gives ceil(20 + 10 +
    // 300.4) + 2 × 8 = 347. The height follows the taller of the caption's line and the tick box.
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(captionStyle.font());
        const qreal line = std::max(captionStyle.lineHeight(), look.checkSize);
        return QSize(int(std::ceil(look.checkSize + look.attachGap + fm.horizontalAdvance(_text))) +
                         2 * look.attachPadding,
                     int(std::ceil(line)) + 2 * look.attachPadding);
    }

protected:
    void paintContent(QPainter &p, const QRectF &box) override
    {
        const QRectF inner =
            box.adjusted(look.attachPadding, look.attachPadding, -look.attachPadding, -look.attachPadding);
        const bool ticked = checked().value_or(false);
        const QRectF icon(inner.left(), inner.center().y() - look.checkSize / 2, look.checkSize, look.checkSize);
        paintIcon(p, ticked ? Icon::CheckboxChecked : Icon::CheckboxEmpty, icon, ticked ? brand : inkDim);
        // The caption gets what the tick box and the gap leave. The size policy lets the row
        // become narrower than its hint, so the text is elided to this width instead of running
        // out of the box.
        const QRectF text = inner.adjusted(look.checkSize + look.attachGap, 0, 0, 0);
        const QFontMetricsF fm(captionStyle.font());
        drawStyledText(p, text, fm.elidedText(_text, Qt::ElideRight, text.width()), captionStyle,
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
    }

private:
    QString _text;
};

// The square send button: brand gradient, its glow and a white arrow up.
class SendButton : public Pressable {
public:
    explicit SendButton(QWidget *parent = nullptr)
        : Pressable(parent)
    {
        setObjectName(QStringLiteral("sendButton"));
        setPressedScale(look.pressedScale);
        setRadius(look.sendRadius);
        setLabel(QStringLiteral("Отправить"));
        setFixedSize(look.sendSize, look.sendSize);
        // Called from this constructor because the underReach() below takes effect only here:
        // while the base class is being constructed, a virtual call still reaches the base's
        // version.
        updateReach();
    }

protected:
    // Uses the same glow as paintUnder(). Change both together, or the reach no longer matches
    // what is painted.
    QMarginsF underReach() const override { return Qv::glow(brand, look.sendGlow).extent(); }
    void paintUnder(QPainter &p, const QRectF &box) override
    {
        paintShadow(p, box, look.sendRadius, Qv::glow(brand, look.sendGlow));
    }
    void paintContent(QPainter &p, const QRectF &box) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath body;
        body.addRoundedRect(box, look.sendRadius, look.sendRadius);
        p.fillPath(body, brandGradient(box));
        // The arrow: a stem and a head, 18 pixels tall.
        const QPointF c = box.center();
        QPen pen(white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The stem runs 16 pixels, and the round caps of the 2.2 pixel pen add 1.1 at each end,
        // which makes about 18.
        p.drawLine(QPointF(c.x(), c.y() + 8), QPointF(c.x(), c.y() - 8));
        QPainterPath head;
        head.moveTo(c.x() - 6.5, c.y() - 1.5);
        head.lineTo(c.x(), c.y() - 8);
        head.lineTo(c.x() + 6.5, c.y() - 1.5);
        p.drawPath(head);
    }
};

// The message field: the input on a dark rounded fill, outlined thinly, in
// brand while focused; one to four lines high, scrolling beyond.
class InputField : public QWidget {
public:
    InputField(QTextEdit *input, std::function<void()> onSubmit, QWidget *parent = nullptr)
        : QWidget(parent)
        , _input(input)
        , _onSubmit(std::move(onSubmit))
    {
        setObjectName(QStringLiteral("inputField"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QFontMetricsF fm(bodyStyle.font());
        // Half of the space by which a body line is taller than its font; zero when the font is
        // the taller one.
        const qreal lead = std::max(0.0, (bodyStyle.lineHeight() - fm.height()) / 2);
        _topLead = int(std::round(lead));
        auto *l = new QHBoxLayout(this);
        // Moves the text down by the lead without changing the sum of the margins, so heightFor()
        // can ignore it. With a lead of 3 the margins are 17 above and 11 below, still 2 × 14.
        l->setContentsMargins(look.inputPadX, look.inputPadY + _topLead, look.inputPadX / 2, look.inputPadY - _topLead);
        input->setParent(this);
        input->setFrameShape(QFrame::NoFrame);
        input->setAcceptRichText(false);
        input->setFont(bodyStyle.font());
        input->setPlaceholderText(QStringLiteral("Напишите сообщение…"));
        input->setInputMethodHints(Qt::ImhMultiLine);
        input->setTabChangesFocus(true);
        input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        input->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        useThinScrollBars(input);
        input->setFocusPolicy(Qt::StrongFocus);
        // _fit() divides the document's height by the line height to count lines; a margin would
        // be counted as text.
        input->document()->setDocumentMargin(0);
        input->viewport()->setAutoFillBackground(false);
        input->setAutoFillBackground(false);
        input->setAccessibleName(QStringLiteral("Сообщение в поддержку"));
        // The edit's own background is made transparent so that the rounded fill drawn by
        // paintEvent() shows through.
        QPalette pal = input->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        pal.setColor(QPalette::Window, Qt::transparent);
        pal.setColor(QPalette::Text, bodyStyle.color);
        pal.setColor(QPalette::PlaceholderText, inkDim);
        input->setPalette(pal);
        l->addWidget(input);
        // Two filters are needed: keys and focus changes arrive at the edit, while the width at
        // which the text wraps is that of its viewport.
        input->installEventFilter(this);
        input->viewport()->installEventFilter(this);
        connect(input->document(), &QTextDocument::contentsChanged, this, [this] { _fit(); });
        _fit();
    }

    // The field's height for `lines` lines of text.
    static int heightFor(int lines) { return int(std::ceil(lines * bodyStyle.lineHeight())) + 2 * look.inputPadY; }
    int lines() const { return _lines; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // paintEvent() picks the outline by focus, so a focus change must repaint the field, which
        // gets no focus event of its own.
        if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        if (_input && watched == _input->viewport() && event->type() == QEvent::Resize)
            _fit();
        if (watched == _input && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Covers the main key and the one on the number pad. With Shift it starts a new block
            // that already has the fixed line height; otherwise it submits. Either way the event
            // ends here, or the edit would add a line break of its own, even after a submit that
            // _send() turned down.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (key->modifiers() & Qt::ShiftModifier) {
                    QTextCursor cursor = _input->textCursor();
                    cursor.insertBlock(lineFormat());
                    // textCursor() returns a copy, so the changed cursor is handed back to the
                    // edit.
                    _input->setTextCursor(cursor);
                } else if (_onSubmit) {
                    _onSubmit();
                }
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool focused = _input && _input->hasFocus();
        // The path is inset by half the pen's width, 0.75 for the focused 1.5, so that the stroke
        // is not cut off at the widget's edge.
        const qreal line = focused ? look.inputFocusLine : 1.0;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2), look.inputRadius,
                            look.inputRadius);
        p.fillPath(path, QColor(0, 0, 0, int(std::round(look.inputFillAlpha * 255))));
        p.setPen(QPen(focused ? brand : look.inputLine, line));
        p.drawPath(path);
    }

private:
    static QTextBlockFormat lineFormat()
    {
        QTextBlockFormat f;
        f.setLineHeight(bodyStyle.lineHeight(), QTextBlockFormat::FixedHeight);
        return f;
    }
    // Every line takes the body style's height; the field grows to four lines.
    void _fit()
    {
        // The work below sets off _fit() again: a changed block format emits contentsChanged, and
        // a new height resizes the field. The flag makes those inner calls return at once. The
        // input may also be gone already while the widgets are being destroyed.
        if (_fitting || !_input)
            return;
        _fitting = true;
        QTextDocument *doc = _input->document();
        // One block without the fixed height, such as one left by setPlainText(), is enough to
        // format the whole document in one step. When no block lacks it, the document is left
        // untouched.
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            if (b.blockFormat().lineHeightType() != QTextBlockFormat::FixedHeight) {
                QTextCursor c(doc);
                c.select(QTextCursor::Document);
                c.mergeBlockFormat(lineFormat());
                break;
            }
        }
        // Wrapping at the viewport's width makes long lines count as the several rows they take
        // up.
        doc->setTextWidth(_input->viewport()->width());
        // The height over the line height is the number of rows, held between 1 and 4. Six rows
        // give 4, and the edit scrolls the rest; an empty document still gets one.
        const int lines =
            std::clamp(int(std::lround(doc->size().height() / bodyStyle.lineHeight())), 1, look.inputMaxLines);
        _lines = lines;
        setFixedHeight(heightFor(lines));
        _fitting = false;
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        _fit();
    }

    // Reads null once the text edit is destroyed, which the event filter, painting and _fit()
    // check for.
    QPointer<QTextEdit> _input;
    std::function<void()> _onSubmit;
    int _topLead = 0;
    int _lines = 1;
    bool _fitting = false;
};

} // namespace support

using support::supportLook;

// The input and the list are created without a parent; the input goes to InputField and the list
// to this tab's layout, and those own them from then on.
SupportTab::SupportTab(QWidget *parent)
    : QWidget(parent)
    , _state(AppScope::read(this))
    , _input(new QTextEdit)
    , _scroll(new support::ChatList)
{
    setObjectName(QStringLiteral("supportTab"));
    _input->setObjectName(QStringLiteral("supportInput"));
    auto *column = new QVBoxLayout(this);
    // No margin at the bottom: _bottomSpace takes that part, because its height changes with the
    // window's width.
    column->setContentsMargins(supportLook.sideGap, supportLook.topGap, supportLook.sideGap, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto *title = new TextLabel(QStringLiteral("Поддержка"), titleStyle.withSize(supportLook.titleSize));
    setHeading(title);
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addWidget(new StatusPill(QStringLiteral("Онлайн"), okGreen), 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(supportLook.headerGap);

    column->addWidget(_scroll, 1);

    // The log is read once, here. Lines logged later do not join this offer, and with an empty log
    // no row is created, so _attachRow stays null.
    _report = ErrorLog::recent();
    if (!_report.isEmpty()) {
        _attachRow = new support::AttachRow(int(_report.size()));
        _attachRow->setOnTap([this] { _setAttach(!_attach); });
        column->addSpacing(supportLook.rowsGap);
        column->addWidget(_attachRow, 0, Qt::AlignLeft);
    }

    column->addSpacing(supportLook.rowsGap);
    auto *inputRow = new QHBoxLayout;
    inputRow->setContentsMargins(0, 0, 0, 0);
    inputRow->setSpacing(supportLook.inputGap);
    _field = new support::InputField(_input, [this] { _send(); });
    inputRow->addWidget(_field, 1, Qt::AlignBottom);
    auto *send = new support::SendButton;
    send->setOnTap([this] { _send(); });
    _sendButton = send;
    inputRow->addWidget(send, 0, Qt::AlignBottom);
    column->addLayout(inputRow);
    _bottomSpace = new QWidget;
    _bottomSpace->setFixedHeight(supportLook.bottomNarrow);
    column->addWidget(_bottomSpace);

    // Tab follows the reading order: the controls of the messages (placed
    // right after the list as their rows are built), the attach row, the
    // input, then the send button.
    QWidget *previous = _scroll->tabPlace();
    // Runs after the layouts are filled, since setTabOrder() needs both widgets in the same
    // window. Without a report the attach row is null and is skipped, which links the input
    // directly to the list's place.
    for (QWidget *next : {static_cast<QWidget *>(_attachRow.data()), static_cast<QWidget *>(_input),
                          static_cast<QWidget *>(_sendButton)}) {
        if (!next)
            continue;
        QWidget::setTabOrder(previous, next);
        previous = next;
    }

    AppScope::of(this, [this] { _sync(); });
    // Brings in the messages that are there already. The tab is not visible yet, so a chat that is
    // not empty sets _unseenWhileHidden, and the first showEvent() scrolls to its end.
    _sync();
    // The message the home tab prepared goes out in the first frame.
    _prefillRequest = FrameScheduler::instance().request([this] {
        // Cleared before the message is taken, so that one prepared afterwards can ask for a new
        // frame.
        _prefillRequest.reset();
        _takePrefill();
    });
}

SupportTab::~SupportTab()
{
    // The callback holds this pointer, so a request still waiting must not outlive the tab.
    if (_prefillRequest)
        FrameScheduler::instance().cancel(*_prefillRequest);
}

Pressable *SupportTab::sendButton() const
{
    return _sendButton;
}

// Defined here because the header only declares AttachRow, and turning it into a Pressable needs
// the whole class.
Pressable *SupportTab::attachRow() const
{
    return _attachRow.data();
}

void SupportTab::_sync()
{
    const QList<ChatMessage> &chat = _state.chat();
    _scroll->setChat(&chat, _state.chatBusy());
    // Only a change in the number of messages scrolls. When just the busy state changes, the
    // reader's place is kept.
    if (int(chat.size()) != _seen) {
        _seen = int(chat.size());
        if (isVisible())
            _toEnd();
        else
            _unseenWhileHidden = true;
    }
    // A message prepared while the tab already exists goes out too.
    if (_state.supportPrefill() && !_prefillRequest && isVisible())
        _prefillRequest = FrameScheduler::instance().request([this] {
            _prefillRequest.reset();
            _takePrefill();
        });
}

void SupportTab::_toEnd()
{
    _scroll->toEnd();
}

// Goes through the input so that _send() treats the text like a typed one. If the bot is
// answering, _send() returns early and the text stays in the field for the user to send.
void SupportTab::_takePrefill()
{
    if (auto text = _state.takeSupportPrefill()) {
        _input->setPlainText(*text);
        _send();
    }
}

void SupportTab::_send()
{
    // While the bot answers, the text and the report stay where they are:
    // sendSupport would drop the message.
    if (_state.chatBusy())
        return;
    // Spaces and line breaks at both ends are dropped, so input made up only of those counts as
    // empty and nothing is sent.
    const QString text = support::typedText(_input).trimmed();
    if (text.isEmpty())
        return;
    _input->clear();
    // Takes its own copy of the list, because _report is cleared below. Without the tick it is
    // empty, and the offer stays for a later message.
    const QStringList lines = _attach ? _report : QStringList();
    spawn(_state.sendSupport(ErrorLog::withReport(text, lines)));
    if (!lines.isEmpty()) {
        ErrorLog::clear();
        _report.clear();
        _attach = false;
        if (_attachRow) {
            // Hidden at once so that the layout gives up its space, while deletion waits for the
            // event loop. Setting the pointer to null makes attachRow() report the end of the
            // offer without that delay.
            _attachRow->hide();
            _attachRow->deleteLater();
            _attachRow = nullptr;
        }
    }
}

// _attach decides what _send() does; the row's tick only mirrors it, so both are changed here
// together.
void SupportTab::_setAttach(bool attach)
{
    _attach = attach;
    if (_attachRow)
        _attachRow->setTicked(attach);
}

void SupportTab::_layoutBottom()
{
    // The window's width decides, not the tab's, which can be smaller when the tab shares the
    // window. A narrow window leaves 96 pixels free, any other 20.
    const int width = window() ? window()->width() : this->width();
    _bottomSpace->setFixedHeight(Qv::widthClass(width) == WidthClass::narrow ? supportLook.bottomNarrow
                                                                             : supportLook.bottomWide);
}

void SupportTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _layoutBottom();
    // Makes up for the scroll that _sync() put off while the tab was hidden.
    if (_unseenWhileHidden) {
        _unseenWhileHidden = false;
        _toEnd();
    }
    // _sync() asks for a frame only while the tab is visible, so a message prepared in the
    // meantime is picked up here.
    if (_state.supportPrefill() && !_prefillRequest)
        _prefillRequest = FrameScheduler::instance().request([this] {
            _prefillRequest.reset();
            _takePrefill();
        });
}

void SupportTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layoutBottom();
}

} // namespace qv
