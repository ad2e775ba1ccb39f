/*
 * Lists the account's devices and lets the user disconnect one or connect another by code. A state
 * notification runs _sync, which turns changed devices into entries; DeviceList then keeps row
 * widgets only for entries near the visible area. A swipe or the row's button goes through
 * DeviceRow::_ask to the section's confirmation and on to AppState, and the row disappears when
 * the changed list comes back through _sync. Rows and sections can be deleted while a dialog or
 * request is pending, so the coroutines hold a QPointer and test it after waiting.
 */
#include "ui/screens/account/devices_section.h"

#include "base/async.h"
#include "platform/network.h"
#include "state/app_state.h"
#include "ui/root.h"
#include "ui/screens/account/account.h"
#include "ui/theme.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/button.h"
#include "ui/widgets/code_cells.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/focus_order.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

// The unbind of a row, holding its arguments in its own frame.
QCoro::Task<bool> DevicesSection::_unbindFrom(QPointer<DevicesSection> self, Device device)
{
    // The row keeps only a guarded pointer to the section. If the section is gone the answer is
    // false, the same as a refusal.
    if (!self)
        co_return false;
    // The row that owns the callback may be deleted during this wait, and the section too, so
    // nothing after it uses either.
    const bool gone = co_await self->_confirmUnbind(std::move(device));
    co_return gone;
}

// ------------------------------------------------------------- empty state

EmptyState::EmptyState(const QString &emoji, const QString &title, const QString &body, bool play, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 12, 0, 12);
    l->setSpacing(8);
    auto *e = new QvEmoji(emoji, 84);
    if (!play)
        e->setEnabled(false);
    auto *t = new TextLabel(title, strongStyle);
    t->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto *b = new TextLabel(body, captionStyle);
    b->setWrap(true);
    b->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->addWidget(e, 0, Qt::AlignHCenter);
    l->addWidget(t);
    l->addWidget(b);
    // The widget's own accessible name, set below, joins title and body, so the parts are marked
    // decorative.
    for (QWidget *w : {static_cast<QWidget *>(e), static_cast<QWidget *>(t), static_cast<QWidget *>(b)})
        setDecorative(w);
    setAccessibleName(title + QStringLiteral(". ") + body);
}

// -------------------------------------------------------------- device row

class DeviceIcon : public QWidget {
public:
    explicit DeviceIcon(Icon icon)
        : icon(icon)
    {
        setFixedSize(26, 26);
    }
    // Written directly by DeviceRow::setLabel, which must call update() itself afterwards.
    Icon icon;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, icon, QRectF(rect()), sky);
    }
};

// The card and the unbind button are siblings without a layout; _place positions both from the
// slide offset. Swipe and button lead to the same _ask.
DeviceRow::DeviceRow(const QString &key, const QString &label, Unbind onUnbind, QWidget *parent)
    : QWidget(parent)
    , _key(key)
    , _label(label)
    , _onUnbind(std::move(onUnbind))
    , _slide(std::chrono::milliseconds(300), settleCurve())
{
    setObjectName(QStringLiteral("deviceRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *inside = new QWidget;
    auto *l = new QHBoxLayout(inside);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    _icon = new DeviceIcon(deviceIcon(label));
    l->addWidget(_icon);
    _text = new TextLabel(isolatedText(label), strongStyle);
    _text->setElide(true);
    // The label's own width is ignored by the layout, so a long name is elided instead of widening
    // the row.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(_text, 1);
    l->addSpacing(40); // the unbind button lies over this end
    _card = new Glass(inside, QMargins(18, 14, 10, 14), this);
    // The row takes the pointer for the swipe; the button above the card
    // takes its own clicks.
    _card->setAttribute(Qt::WA_TransparentForMouseEvents);
    _card->setFocusPolicy(Qt::NoFocus);
    // Created after the card, which puts it above the card in the stacking order.
    _unbind = new IconButton(
        Icon::LinkOff, 22, inkDim, [this] { spawn(_ask()); }, this);
    _unbind->setObjectName(QStringLiteral("unbindButton"));
    _unbind->setPressedScale(0.97);
    _unbind->setRadius(14);
    _unbind->setLabel(QStringLiteral("Отключить устройство ") + label);
    connect(&_slide, &Tween::valueChanged, this, [this] {
        _place();
        update();
    });
}

void DeviceRow::setLabel(const QString &label)
{
    // DeviceList::_place calls this for the rows it keeps at each placement, including while
    // scrolling, so an unchanged label has to cost nothing.
    if (label == _label)
        return;
    _label = label;
    _text->setText(isolatedText(label));
    _icon->icon = deviceIcon(label);
    _icon->update();
    _unbind->setLabel(QStringLiteral("Отключить устройство ") + label);
    _card->refresh();
}

QSize DeviceRow::sizeHint() const
{
    // The height comes from the card alone. DeviceList measures one row through this hint and uses
    // the result for the whole list.
    return QSize(300, _card->sizeHint().height());
}

QSize DeviceRow::minimumSizeHint() const
{
    return QSize(160, _card->sizeHint().height());
}

void DeviceRow::_place()
{
    // The offset runs from 0 down to minus the row's width. In a row 300 wide with a slide of -75,
    // the card's right edge is at 225 and the button's at 215.
    const int dx = int(std::lround(_slide.value()));
    _card->setGeometry(dx, 0, width(), height());
    const QSize b = _unbind->sizeHint();
    _unbind->setGeometry(dx + width() - 10 - b.width(), (height() - b.height()) / 2, b.width(), b.height());
}

void DeviceRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _place();
}

void DeviceRow::paintEvent(QPaintEvent *)
{
    // At rest the card covers the row. Only a card moved to the left uncovers the red ground and
    // the icon at the right end.
    if (_slide.value() >= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(badRed, 0.18));
    p.drawRoundedRect(QRectF(rect()), 22, 22);
    paintIcon(p, Icon::LinkOff, QRectF(width() - 20 - 24, (height() - 24) / 2.0, 24, 24), badRed);
}

void DeviceRow::mousePressEvent(QMouseEvent *event)
{
    // While a question is open the row takes no new swipe, since the answer will move it.
    if (event->button() != Qt::LeftButton || _asking)
        return QWidget::mousePressEvent(event);
    // The current offset is taken out, so a row caught in mid-slide does not jump. A press at 200
    // with the slide at -30 stores 230; moving to 180 then gives -50.
    _dragFrom = event->position().x() - _slide.value();
    event->accept();
}

void DeviceRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragFrom)
        return QWidget::mouseMoveEvent(event);
    // The upper bound of 0 allows a swipe to the left only, and the lower one stops the card once
    // it is fully out.
    const qreal dx = std::clamp(event->position().x() - *_dragFrom, -qreal(width()), 0.0);
    _slide.jumpTo(dx);
    event->accept();
}

void DeviceRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_dragFrom)
        return QWidget::mouseReleaseEvent(event);
    _dragFrom.reset();
    event->accept();
    // The threshold is a fraction of the row's width. Past it the card stays where it was released
    // until _ask has its answer; short of it the card returns.
    if (-_slide.value() > kThreshold * width())
        spawn(_ask());
    else
        _slide.animateTo(0);
}

QCoro::Task<> DeviceRow::_ask()
{
    // A second click must not open a second question. A row built without a callback, such as the
    // probe in DeviceList::_rowHeight, does nothing here.
    if (_asking || !_onUnbind)
        co_return;
    _asking = true;
    QPointer<DeviceRow> self(this);
    const bool gone = co_await _onUnbind();
    // The row may have been deleted during the wait, because the new account no longer lists it or
    // because it was scrolled out of the band.
    if (!self)
        co_return;
    _asking = false;
    // Away when it went (the list drops the row when the account arrives); else back.
    _slide.animateTo(gone ? -qreal(width()) : 0.0);
}

// ---------------------------------------------------------- the section

DevicesSection::DevicesSection(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("devicesSection"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(10);
    auto *header = new QWidget;
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 8, 0, 0);
    auto *title = new TextLabel(QStringLiteral("Устройства"), headingStyle);
    setHeading(title, 2);
    hl->addWidget(title, 1);
    _count = new TextLabel(QString(), captionStyle);
    _count->setObjectName(QStringLiteral("devicesCount"));
    hl->addWidget(_count, 0, Qt::AlignBottom);
    l->addWidget(header);
    _empty = new Reveal(new EmptyState(QStringLiteral("phone"), QStringLiteral("Пока нет устройств"),
                                       QStringLiteral("Войдите в Quorvel на телефоне или компьютере — они "
                                                      "появятся здесь.")),
                        0);
    l->addWidget(_empty);
    // A row is made when it comes into view, from the device list it was
    // listed in (the one shown now).
    _list = new DeviceList([this](const DeviceList::Entry &entry) {
        // The entry's source is an index into _shown, which holds only because _sync stores the
        // list before it hands over the entries. The device is copied, so a later list cannot
        // change what the row asks about.
        Device device = (*_shown)[entry.source];
        QPointer<DevicesSection> self(this);
        return new DeviceRow(entry.key, entry.label,
                             [self, device = std::move(device)] { return _unbindFrom(self, device); });
    });
    // Hidden until _sync has entries to show.
    _list->hide();
    l->addWidget(_list);
    auto *connectButton = _connectButton =
        new QvButton(QStringLiteral("Подключить устройство"), ButtonKind::ghost, [this] { spawn(_tvApprove()); });
    connectButton->setIcon(Icon::Devices);
    l->addSpacing(4);
    l->addWidget(connectButton);
    // Does nothing when no scope can be found yet; showEvent tries again.
    _follow();
}

void DevicesSection::_follow()
{
    // Each AppScope::of call adds a connection, so it must run once only. The lookup comes first
    // because AppScope::of throws when there is no scope.
    if (_following || !AppScope::find(this))
        return;
    _following = true;
    AppScope::of(this, [this] { _sync(); });
    // AppScope::of only connects and reports no current state, so the first fill is done by hand.
    _sync();
}

QList<DeviceRow *> DevicesSection::rows() const
{
    // Only the rows that exist as widgets, which in a long list are fewer than the devices.
    return _list->builtRows();
}

QString DevicesSection::countText() const
{
    return _count->text();
}

bool DevicesSection::showsEmptyState() const
{
    // Asks for the widget's own flag: isVisible() would also be false whenever the section itself
    // is not on screen.
    return !_empty->isHidden();
}

void DevicesSection::_sync()
{
    AppState &state = AppScope::read(this);
    const Subscription &sub = state.account().subscription;
    const QList<Device> &devices = sub.devices;
    // Set before the early return below, since the allowance can change while the devices stay the
    // same. The number counts the devices as the account lists them, with repeated keys included.
    _count->setText(QString::number(devices.size()) + QStringLiteral(" из ") + sub.allowedDevices);
    _empty->setVisible(devices.empty());

    // Most notifications are about something else: the rows are made again
    // only when the list itself changed.
    if (_shown && *_shown == devices)
        return;
    // Must be stored before setEntries, which may build rows at once through the callback that
    // reads it.
    _shown = devices;
    std::vector<DeviceList::Entry> entries;
    entries.reserve(devices.size());
    QSet<QString> seen;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const Device &device = devices[i];
        if (seen.contains(device.key))
            continue; // a key seen twice is shown once
        seen.insert(device.key);
        // The index is the one in the full list, not among the entries: for keys A, A, B the
        // entries are A with 0 and B with 2.
        entries.push_back({device.key, device.label, int(i)});
    }
    // Tested before the next line moves the entries away.
    _list->setVisible(!entries.empty());
    _list->setEntries(std::move(entries));
}

// ------------------------------------------------------------- device list

DeviceList::DeviceList(Build build, QWidget *parent)
    : QWidget(parent)
    , _build(std::move(build))
{
    setObjectName(QStringLiteral("deviceList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Keys must be unique, as _sync makes sure: rows and indexes are looked up by key. A row whose key
// is still listed keeps its widget and is moved and relabelled by _place.
void DeviceList::setEntries(std::vector<Entry> entries)
{
    // Compared before the old entries are replaced. The list's height depends on the number of
    // entries and not on their contents, so only a new count needs a new layout.
    const bool resized = entries.size() != _entries.size();
    _entries = std::move(entries);
    _indexOf.clear();
    _indexOf.reserve(qsizetype(_entries.size()));
    for (size_t i = 0; i < _entries.size(); ++i)
        _indexOf.insert(_entries[i].key, int(i));
    if (resized)
        updateGeometry();
    _place();
}

QList<DeviceRow *> DeviceList::builtRows() const
{
    // _rows is keyed by device and not kept in list order, so the rows are sorted by their index
    // in the entries. Pointers to rows already deleted are skipped.
    std::vector<std::pair<int, DeviceRow *>> built;
    for (auto it = _rows.begin(); it != _rows.end(); ++it)
        if (it.value())
            built.emplace_back(_indexOf.value(it.key()), it.value().data());
    std::sort(built.begin(), built.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<DeviceRow *> out;
    for (const auto &[index, row] : built)
        out << row;
    return out;
}

int DeviceList::_rowHeight()
{
    // Zero means not measured yet; event() resets it when the font or style changes.
    if (_height <= 0) {
        // Every row is as high as any other: one probe, never shown, tells.
        const DeviceRow probe(QString(), QStringLiteral("Ag"), {}, this);
        // At least 1, so that a measured height is not taken for the unmeasured zero and probed
        // again at every call.
        _height = std::max(1, probe.sizeHint().height());
    }
    return _height;
}

QSize DeviceList::sizeHint() const
{
    const int n = int(_entries.size());
    // Covers all entries, built or not, so the scroll range is right from the start: three rows
    // give three heights and two gaps. The cast is needed because the first call measures and
    // stores the row height.
    const int height = n > 0 ? n * (const_cast<DeviceList *>(this)->_rowHeight() + kGap) - kGap : 0;
    return {300, height};
}

QSize DeviceList::minimumSizeHint() const
{
    return {160, sizeHint().height()};
}

bool DeviceList::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        // Forces a new measurement, which the new hint and the placement below then use.
        _height = 0;
        updateGeometry();
        _place();
        break;
    case QEvent::Show:
        // The chain of parents is walked afresh at every show, as the list may have been put
        // elsewhere in the meantime.
        _watchAncestors();
        _place();
        break;
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::ParentChange:
        _place();
        break;
    default:
        break;
    }
    return done;
}

void DeviceList::_watchAncestors()
{
    // A scrolling ancestor moves its content, a layout moves the section:
    // either changes which rows can be seen.
    for (const QPointer<QWidget> &w : std::as_const(_watched))
        if (w)
            w->removeEventFilter(this);
    // The old filters are removed first, so widgets that are no longer ancestors stop triggering
    // placements.
    _watched.clear();
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        _watched << w;
        if (w->isWindow())
            break;
    }
}

bool DeviceList::eventFilter(QObject *watched, QEvent *event)
{
    // Only observes: the base call lets the event go on to the ancestor itself.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        _place();
    return QWidget::eventFilter(watched, event);
}

// Builds the rows inside the visible band and drops the others. With a step of 70, a list scrolled
// up by 1000 under an 800-pixel viewport has top 1000 and bottom 1800; the margin makes that 400
// to 2400, so rows 5 to 34 exist.
void DeviceList::_place()
{
    const int n = int(_entries.size());
    // The part of the list inside every ancestor (the window, the scroll
    // area's viewport), widened by a margin so a short scroll finds its
    // rows made.
    constexpr int kMargin = 600;
    int top = 0;
    // Half the maximum leaves room to add the margin without overflow.
    int bottom = std::numeric_limits<int>::max() / 2;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        // The ancestor's top edge in this list's coordinates, positive once the list has been
        // scrolled up past it. Intersecting all ancestors gives the part that none of them clips.
        const int y = mapFrom(w, QPoint(0, 0)).y();
        top = std::max(top, y);
        bottom = std::min(bottom, y + w->height());
        if (w->isWindow())
            break;
    }
    const int step = _rowHeight() + kGap;
    // This pair stands for an empty band: the loop below removes the rows there are and the next
    // one makes none.
    int first = 0;
    int last = -1;
    if (n > 0 && top - kMargin <= bottom + kMargin) {
        // Clamping to n, one past the final index, gives no rows when the list lies wholly above
        // the band; for one far below it, the next line arrives at -1.
        first = std::clamp((top - kMargin) / step, 0, n);
        last = std::clamp((bottom + kMargin) / step, -1, n - 1);
    }
    // Rows that left the list or the band go.
    for (auto it = _rows.begin(); it != _rows.end();) {
        const auto at = _indexOf.constFind(it.key());
        // A row survives only if its widget is alive, its key is still listed and its new index is
        // in the band.
        if (it.value() && at != _indexOf.constEnd() && *at >= first && *at <= last) {
            ++it;
            continue;
        }
        if (it.value()) {
            // Hidden at once but deleted later, because the placement may have been set off from
            // within the row's own handler.
            it.value()->hide();
            it.value()->deleteLater();
        }
        it = _rows.erase(it);
    }
    const int w = width();
    bool built = false;
    for (int i = first; i <= last; ++i) {
        const Entry &entry = _entries[size_t(i)];
        // For a new key this inserts an empty pointer, which the branch below fills.
        QPointer<DeviceRow> &row = _rows[entry.key];
        if (!row) {
            row = _build(entry);
            row->setParent(this);
            built = true;
        } else {
            row->setLabel(entry.label);
        }
        // Kept rows are moved as well, since their index shifts when an entry above them goes.
        row->setGeometry(0, i * step, w, step - kGap);
        // A child added to a parent that is already on screen stays hidden until it is shown
        // explicitly.
        if (row->isHidden())
            row->show();
    }
    // A new row joins the end of the window's focus chain; Tab goes through
    // the rows in their order, where the list stands.
    if (built)
        orderFocus(this);
}

QCoro::Task<bool> DevicesSection::_confirmUnbind(Device device)
{
    QPointer<DevicesSection> self(this);
    // The label is isolated so that a right-to-left name cannot turn the closing quote and
    // question mark around it.
    Confirmation question{QStringLiteral("Отключить «") + isolatedText(device.label) + QStringLiteral("»?"),
                          QStringLiteral("Устройство перестанет подключаться к VPN, место освободится."),
                          QStringLiteral("Отключить"), true};
    const bool yes = co_await confirm(this, question);
    // False sends the row back to its place. The section is tested before it is used below, as it
    // may have gone while the dialog was open.
    if (!self || !yes)
        co_return false;
    AppState &state = AppScope::read(this);
    // The row goes only when the account no longer lists the device; else it
    // slides back, and the toast tells what happened.
    const AppState::Unbind result = co_await guarded(&state, state.unbindDevice(std::move(device)));
    // The request was a second wait, so the section is tested again. The result is returned even
    // when there is nowhere left to show the message.
    if (result.message && self)
        toast(self, *result.message);
    co_return result.gone;
}

QCoro::Task<> DevicesSection::_tvApprove()
{
    QPointer<DevicesSection> self(this);
    const std::optional<QString> code = co_await askDeviceCode(this);
    // A cancelled dialog gives no code. Any text that is not exactly six characters long is
    // dropped here without a message.
    if (!self || !code || code->size() != 6)
        co_return;
    AppState &state = AppScope::read(this);
    const QString message = co_await guarded(&state, state.approveTelevision(*code));
    // The state's message is shown whatever the outcome; without the section there is no place for
    // it.
    if (self)
        toast(self, message);
}

// ------------------------------------------------------- connect-device dialog

Modal *showConnectDevice(QWidget *context, const QStringList &nearby)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("connectDevice"));
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto *title = new TextLabel(QStringLiteral("Подключить устройство"), strongStyle);
    l->addWidget(title);
    // The content is whole before the dialog opens: it takes its height from it.
    auto holder = std::make_shared<QPointer<Modal>>();
    for (const QString &code : nearby) {
        // The space is for reading only: "123456" is shown as "123 456", but the dialog finishes
        // with the unspaced code.
        auto *b = new QvButton(QStringLiteral("Рядом · ") + code.left(3) + QStringLiteral(" ") + code.mid(3),
                               ButtonKind::primary, [holder, code] {
                                   // The callbacks are made before the dialog exists, so they
                                   // reach it through the shared holder, which is filled at the
                                   // end. The pointer in it becomes null again when the dialog is
                                   // deleted.
                                   if (*holder)
                                       (*holder)->finish(code);
                               });
        b->setIcon(Icon::Bluetooth);
        b->setButtonHeight(48);
        l->addWidget(b);
    }
    auto *hint = new TextLabel(nearby.isEmpty() ? QStringLiteral("Введите код с экрана телевизора или компьютера")
                                                : QStringLiteral("Сверьте код с экраном — или введите его сами"),
                               captionStyle.withColor(inkMuted));
    hint->setWrap(true);
    l->addWidget(hint);
    auto *input = new QLineEdit(body);
    input->setObjectName(QStringLiteral("deviceCode"));
    input->setAccessibleName(QStringLiteral("Код устройства"));
    auto *cells = new CodeCells(input, [holder, input] {
        if (*holder && input)
            (*holder)->finish(input->text());
    });
    l->addWidget(cells);
    l->addSpacing(4);
    l->addWidget(dialogActions(
        QStringLiteral("Отмена"),
        [holder] {
            // An invalid QVariant marks a cancel, which askDeviceCode turns into no value.
            if (*holder)
                (*holder)->finish(QVariant());
        },
        QStringLiteral("Подключить"),
        [holder, input] {
            if (*holder)
                (*holder)->finish(input ? input->text() : QString());
        }));
    // Comes after the body is complete; only then can the holder be given the dialog that the
    // callbacks finish.
    auto *modal = new Modal(context, Modal::Form::Dialog, body);
    *holder = modal;
    modal->setPanelWidth(320 + 48);
    return modal;
}

QCoro::Task<std::optional<QString>> askDeviceCode(QWidget *context, QStringList nearby)
{
    Modal *modal = showConnectDevice(context, nearby);
    const QVariant answer = co_await waitFor(modal);
    // Anything else is returned as typed; checking its length is left to the caller.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

void DevicesSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Catches a section that was built before it stood under a scope. Once it follows the state,
    // later shows change nothing.
    _follow();
}

} // namespace qv

#include "moc_devices_section.cpp"
