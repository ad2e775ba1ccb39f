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
#include "ui/widgets/glass.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

const QString kUnbindFailed = QStringLiteral("Нет связи с сервером. Устройство не отключено");
const QString kApproveFailed = QStringLiteral("Нет связи с сервером. Попробуйте ещё раз");

// The identity of a device row: its "id" as text, else its "label".
QString deviceKey(const Json &device)
{
    const Json *id = field(device, "id");
    if (id)
        return QStringLiteral("id:") + (id->is_string() ? toQString(id->get<std::string>()) : toQString(id->dump()));
    return QStringLiteral("label:") + textField(device, "label").value_or(QString());
}

} // namespace

namespace {

// The unbind of a row, holding its arguments in its own frame.
QCoro::Task<bool> unbindFrom(QPointer<DevicesSection> self, Json device)
{
    if (!self)
        co_return false;
    const bool gone = co_await self->_confirmUnbind(std::move(device));
    co_return gone;
}

} // namespace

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
    Icon icon;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, icon, QRectF(rect()), sky);
    }
};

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
    _text = new TextLabel(label, strongStyle);
    _text->setElide(true);
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(_text, 1);
    l->addSpacing(40); // the unbind button lies over this end
    _card = new Glass(inside, QMargins(18, 14, 10, 14), this);
    // The row takes the pointer for the swipe; the button above the card
    // takes its own clicks.
    _card->setAttribute(Qt::WA_TransparentForMouseEvents);
    _card->setFocusPolicy(Qt::NoFocus);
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
    if (label == _label)
        return;
    _label = label;
    _text->setText(label);
    _icon->icon = deviceIcon(label);
    _icon->update();
    _unbind->setLabel(QStringLiteral("Отключить устройство ") + label);
    _card->refresh();
}

QSize DeviceRow::sizeHint() const
{
    return QSize(300, _card->sizeHint().height());
}

QSize DeviceRow::minimumSizeHint() const
{
    return QSize(160, _card->sizeHint().height());
}

void DeviceRow::_place()
{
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
    if (event->button() != Qt::LeftButton || _asking)
        return QWidget::mousePressEvent(event);
    _dragFrom = event->position().x() - _slide.value();
    event->accept();
}

void DeviceRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragFrom)
        return QWidget::mouseMoveEvent(event);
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
    if (-_slide.value() > kThreshold * width())
        spawn(_ask());
    else
        _slide.animateTo(0);
}

QCoro::Task<> DeviceRow::_ask()
{
    if (_asking || !_onUnbind)
        co_return;
    _asking = true;
    QPointer<DeviceRow> self(this);
    const bool gone = co_await _onUnbind();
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
    _list = new QVBoxLayout;
    _list->setSpacing(10);
    l->addLayout(_list);
    auto *connectButton =
        new QvButton(QStringLiteral("Подключить устройство"), ButtonKind::ghost, [this] { spawn(_tvApprove()); });
    connectButton->setIcon(Icon::Devices);
    l->addSpacing(4);
    l->addWidget(connectButton);
    _follow();
}

void DevicesSection::_follow()
{
    if (_following || !AppScope::find(this))
        return;
    _following = true;
    AppScope::of(this, [this] { _sync(); });
    _sync();
}

QList<DeviceRow *> DevicesSection::rows() const
{
    QList<DeviceRow *> out;
    for (int i = 0; i < _list->count(); ++i)
        if (auto *row = qobject_cast<DeviceRow *>(_list->itemAt(i)->widget()))
            out << row;
    return out;
}

QString DevicesSection::countText() const
{
    return _count->text();
}

bool DevicesSection::showsEmptyState() const
{
    return !_empty->isHidden();
}

void DevicesSection::_sync()
{
    AppState &state = AppScope::read(this);
    const Json &sub = state.sub();
    const Json &devices = listField(sub, "connected_devices");
    const Json *allowed = field(sub, "devices");
    const QString allowedText = allowed && allowed->is_number()   ? numberText(*allowed)
                                : allowed && allowed->is_string() ? toQString(allowed->get<std::string>())
                                                                  : QStringLiteral("—");
    _count->setText(QString::number(devices.size()) + QStringLiteral(" из ") + allowedText);
    _empty->setVisible(devices.empty());

    QHash<QString, QPointer<DeviceRow>> keep;
    QList<DeviceRow *> order;
    for (const Json &device : devices) {
        const QString key = deviceKey(device);
        if (keep.contains(key))
            continue; // a key seen twice is shown once
        const QString label = textField(device, "label").value_or(QString());
        DeviceRow *row = _rows.value(key);
        if (row) {
            row->setLabel(label);
        } else {
            QPointer<DevicesSection> self(this);
            row = new DeviceRow(key, label, [self, device] { return unbindFrom(self, device); });
        }
        keep.insert(key, row);
        order << row;
    }
    for (auto it = _rows.begin(); it != _rows.end(); ++it) {
        if (it.value() && !keep.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    while (_list->count() > 0)
        delete _list->takeAt(0); // the item only; the rows are kept or deleted above
    for (DeviceRow *row : order) {
        _list->addWidget(row);
        row->show();
    }
    _rows = keep;
}

QCoro::Task<bool> DevicesSection::_confirmUnbind(Json device)
{
    QPointer<DevicesSection> self(this);
    const QString label = textField(device, "label").value_or(QString());
    Confirmation question{QStringLiteral("Отключить «") + label + QStringLiteral("»?"),
                          QStringLiteral("Устройство перестанет подключаться к VPN, место освободится."),
                          QStringLiteral("Отключить"), true};
    const bool yes = co_await confirm(this, question);
    if (!self || !yes)
        co_return false;
    AppState &state = AppScope::read(this);
    const Json *id = field(device, "id");
    Json body = Json::object();
    body["id"] = id ? *id : Json(nullptr);
    std::optional<QString> failure;
    bool gone = false;
    try {
        co_await guarded(&state, state.api().post(QStringLiteral("/devices/unbind"), body));
        co_await guarded(&state, state.refreshMe());
        gone = true;
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (const TimeoutError &) {
        failure = kUnbindFailed;
    } catch (const NetworkError &) {
        failure = kUnbindFailed;
    }
    if (failure && self)
        toast(self, *failure);
    co_return gone;
}

QCoro::Task<> DevicesSection::_tvApprove()
{
    QPointer<DevicesSection> self(this);
    const std::optional<QString> code = co_await askDeviceCode(this);
    if (!self || !code || code->size() != 6)
        co_return;
    AppState &state = AppScope::read(this);
    std::optional<QString> message;
    try {
        Json body = Json::object();
        body["code"] = toStd(*code);
        co_await guarded(&state, state.api().post(QStringLiteral("/auth/tv/approve"), std::move(body)));
        message = QStringLiteral("Устройство подключено ✓");
    } catch (const ApiError &e) {
        message = e.message;
    } catch (const TimeoutError &) {
        message = kApproveFailed;
    } catch (const NetworkError &) {
        message = kApproveFailed;
    }
    if (self && message)
        toast(self, *message);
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
        auto *b = new QvButton(QStringLiteral("Рядом · ") + code.left(3) + QStringLiteral(" ") + code.mid(3),
                               ButtonKind::primary, [holder, code] {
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
            if (*holder)
                (*holder)->finish(QVariant());
        },
        QStringLiteral("Подключить"),
        [holder, input] {
            if (*holder)
                (*holder)->finish(input ? input->text() : QString());
        }));
    auto *modal = new Modal(context, Modal::Form::Dialog, body);
    *holder = modal;
    modal->setPanelWidth(320 + 48);
    return modal;
}

QCoro::Task<std::optional<QString>> askDeviceCode(QWidget *context, QStringList nearby)
{
    Modal *modal = showConnectDevice(context, nearby);
    const QVariant answer = co_await waitFor(modal);
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toString();
}

void DevicesSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _follow();
}

} // namespace qv

#include "moc_devices_section.cpp"
