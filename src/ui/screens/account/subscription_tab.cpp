/*
 * Lays out the subscription tab once, then refills it from AppState whenever something changes.
 * Store changes, a tap on a tariff, a slider move and a payment's start or end all lead to
 * _sync(), which reads the state together with the tab's own tariff, device choice and paying flag
 * and writes the results into the widgets. Tariff cards are the exception to the fixed layout:
 * they are made again when the tariff list differs. Two tweens carry the day count and the bar,
 * and the show and hide handlers decide when they run. The scope must exist before anything reads
 * the state, which _follow() sees to.
 */
#include "ui/screens/account/subscription_tab.h"

#include "base/async.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "state/pricing.h"
#include "ui/root.h"
#include "ui/screens/account/account.h"
#include "ui/screens/account/devices_section.h"
#include "ui/screens/account/link_card.h"
#include "ui/theme.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/brand_text.h"
#include "ui/widgets/button.h"
#include "ui/widgets/focus_order.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

// Shared by the day count and the bar, so that both arrive together.
constexpr std::chrono::milliseconds kCountUp{1100};
// Keeps an amount and its ₽ sign on one line where the text wraps.
const QChar kNbsp(0x00A0);

// The period's progress: 8 pixels, round ends, the brand gradient on the track.
class ProgressBar : public QWidget {
public:
    ProgressBar()
    {
        setObjectName(QStringLiteral("progressBar"));
        setFixedHeight(8);
    }
    qreal fraction = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r(rect());
        const qreal radius = r.height() / 2;
        QPainterPath track;
        track.addRoundedRect(r, radius, radius);
        p.setBrush(glassLine);
        p.drawPath(track);
        // The fill is exactly its share of the track, cut by the track's
        // round ends: a day of a year is a sliver, not a dot of full height.
        const qreal w = r.width() * std::clamp(fraction, 0.0, 1.0);
        // The gradient spans the whole track, not the fill, so a short fill shows only its
        // beginning and the colours stay in place as it grows. With 1 day of 365 on a 400 pixel
        // track the fill is about 1.1 pixels wide.
        if (w > 0) {
            p.setClipPath(track);
            p.setBrush(brandGradient(r));
            p.drawRect(QRectF(r.left(), r.top(), w, r.height()));
        }
    }
};

// The round marker of a tariff card: a thick brand ring when selected, a
// thin hairline one otherwise.
class Marker : public QWidget {
public:
    Marker()
        : _t(std::chrono::milliseconds(250), settleCurve())
    {
        setFixedSize(22, 22);
        // Every step of the tween refreshes the nearest Pressable above the marker and stops
        // there. The marker never calls update() on itself, so it has to sit inside such a card
        // for its animation to show.
        connect(&_t, &Tween::valueChanged, this, [this] {
            for (QWidget *w = parentWidget(); w; w = w->parentWidget())
                if (auto *card = qobject_cast<Pressable *>(w)) {
                    card->refresh();
                    break;
                }
        });
    }
    void setSelected(bool on, bool animate) { _t.animateTo(on ? 1 : 0, animate); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal t = _t.value();
        // The ring goes from 1.5 to 7 pixels as t goes from 0 to 1; halfway it is 4.25.
        const qreal w = 1.5 + (7 - 1.5) * t;
        p.setPen(QPen(lerpColor(hairline, brand, t), w));
        p.setBrush(Qt::NoBrush);
        // Qt strokes along the middle of the path, so the ellipse is inset by half the pen to keep
        // the outer edge within the 22 pixels. At full width the path is 15 across and the hole in
        // the middle 8.
        p.drawEllipse(QRectF(rect()).adjusted(w / 2, w / 2, -w / 2, -w / 2));
    }

private:
    Tween _t;
};

// A check icon painted in a colour.
class IconView : public QWidget {
public:
    IconView(Icon icon, int size, QColor color)
        : _icon(icon)
        , _color(color)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, _icon, QRectF(rect()), _color);
    }

private:
    Icon _icon;
    QColor _color;
};

// Puts widgets in a row without margins. A null item stands for a stretch of 1, and its number is
// ignored. The items become children of the returned widget, which has no parent itself until the
// caller adds it to a layout.
QWidget *hrow(std::initializer_list<std::pair<QWidget *, int>> items, int spacing = 12,
              Qt::Alignment align = Qt::AlignVCenter)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (const auto &[item, stretch] : items) {
        if (item)
            l->addWidget(item, stretch, align);
        else
            l->addStretch(1);
    }
    return w;
}

} // namespace

// Most texts start empty here, because the values belong to _sync(). Widgets that it or a later
// handler needs are kept in members; the rest are left to their parents.
SubscriptionTab::SubscriptionTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("subscriptionTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _column = new TabColumn;
    outer->addWidget(_column);
    QVBoxLayout *col = _column->column();

    auto *title = new TextLabel(QStringLiteral("Подписка"), titleStyle.withSize(28));
    setHeading(title, 1);
    col->addWidget(new Reveal(title, 0));

    // Status card.
    auto *status = new Glass;
    status->setObjectName(QStringLiteral("statusCard"));
    _pill = new StatusPill(QString(), okGreen);
    _subTariff = new TextLabel(QString(), captionStyle);
    _subTariff->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _days = new BrandText(QStringLiteral("0"), displayStyle.withSize(56));
    _days->setObjectName(QStringLiteral("daysLeft"));
    auto *label = new QWidget;
    auto *ll = new QVBoxLayout(label);
    ll->setContentsMargins(0, 0, 0, 8);
    ll->setSpacing(0);
    const TextStyle two = [] {
        TextStyle s = captionStyle;
        s.height = 1.2;
        return s;
    }();
    _daysWord = new TextLabel(QString(), two);
    ll->addWidget(_daysWord);
    ll->addWidget(new TextLabel(QStringLiteral("осталось"), two));
    // ProgressBar is local to this source, so the header can hold it only as a QWidget. The typed
    // local serves the tween's callback below, and barShown() casts the member back.
    auto *bar = new ProgressBar;
    _bar = bar;
    status->contentLayout()->setSpacing(12);
    status->contentLayout()->addWidget(hrow({{_pill, 0}, {nullptr, 1}, {_subTariff, 0}}));
    status->contentLayout()->addWidget(hrow({{_days, 0}, {label, 0}, {nullptr, 1}}, 10, Qt::AlignBottom));
    status->contentLayout()->addWidget(_bar);
    col->addWidget(new Reveal(status, 60));

    _daysTween = new Tween(kCountUp, settleCurve(), this);
    _barTween = new Tween(kCountUp, settleCurve(), this);
    // The tween runs on fractions and the label shows whole days: on the way to 30, a value of
    // 12.4 reads as 12.
    connect(_daysTween, &Tween::valueChanged, this, [this, status](qreal v) {
        _days->setText(QString::number(std::lround(v)));
        status->refresh();
    });
    connect(_barTween, &Tween::valueChanged, this, [bar, status](qreal v) {
        bar->fraction = v;
        bar->update();
        status->refresh();
    });

    _link = new LinkCard(QString());
    _linkReveal = new Reveal(_link, 120);
    col->addWidget(_linkReveal);

    auto *extend = new TextLabel(QStringLiteral("Продлить"), headingStyle);
    setHeading(extend, 2);
    col->addWidget(new Reveal(extend, 160));

    _tariffBox = new QWidget;
    auto *tl = new QVBoxLayout(_tariffBox);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(10);
    col->addWidget(_tariffBox);

    // Devices card.
    auto *devices = new Glass;
    devices->setObjectName(QStringLiteral("devicesCard"));
    _deviceCount = new TextLabel(QString(), headingStyle.withSize(20));
    _deviceCount->setObjectName(QStringLiteral("deviceCount"));
    _deviceCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    devices->contentLayout()->setSpacing(6);
    devices->contentLayout()->addWidget(
        hrow({{new TextLabel(QStringLiteral("Устройств"), strongStyle), 0}, {nullptr, 1}, {_deviceCount, 0}}));
    _deviceNote = new TextLabel(QString(), captionStyle);
    _deviceNote->setWrap(true);
    _deviceNote->setObjectName(QStringLiteral("deviceNote"));
    devices->contentLayout()->addWidget(_deviceNote);
    _slider = new DeviceSlider;
    _slider->setObjectName(QStringLiteral("deviceSlider"));
    // The slider does not own the choice. It reports a move, setDevices() stores it, and _sync()
    // writes the clamped value back to the slider.
    connect(_slider, &DeviceSlider::moved, this, [this](double v) { setDevices(v); });
    devices->contentLayout()->addWidget(_slider);
    // Stands in for the slider at the foot of the card when there is no range to choose from;
    // _sync() shows exactly one of the two.
    _sliderGap = new QWidget;
    _sliderGap->setFixedHeight(12);
    devices->contentLayout()->addWidget(_sliderGap);
    col->addWidget(devices);

    // Pay card: one node for assistive technology.
    _payCard = new Glass;
    _payCard->setObjectName(QStringLiteral("payCard"));
    _payCard->contentLayout()->setSpacing(6);
    auto *due = new TextLabel(QStringLiteral("К оплате"), captionStyle);
    _payAmount = new BrandText(QString(), displayStyle.withSize(40));
    _payDays = new TextLabel(QString(), strongStyle);
    _payExtra = new TextLabel(QString(), captionStyle);
    _payExtra->setWrap(true);
    _payExtra->setObjectName(QStringLiteral("payExtra"));
    auto *noAuto =
        hrow({{new IconView(Icon::CheckCircle, 18, okGreen), 0},
              {new TextLabel(QStringLiteral("Без автосписаний"), captionStyle.withColor(okGreen).withWeight(600)), 0},
              {nullptr, 1}},
             8);
    // The casts give the braced list a single element type, without which the loop does not
    // compile. The card's spoken text is set in _sync(), so a line added here has to be worked
    // into that label too.
    for (QWidget *w : {static_cast<QWidget *>(due), static_cast<QWidget *>(_payAmount),
                       static_cast<QWidget *>(_payDays), static_cast<QWidget *>(_payExtra), noAuto}) {
        _payCard->contentLayout()->addWidget(w);
        setDecorative(w);
    }
    _payReveal = new Reveal(_payCard, 0);
    col->addWidget(_payReveal);

    _sbp = new QvButton(QString(), ButtonKind::primary);
    _sbp->setObjectName(QStringLiteral("sbpButton"));
    _sbp->setIcon(Icon::Bank);
    col->addWidget(_sbp);
    _crypto = new QvButton(QStringLiteral("Криптовалютой"), ButtonKind::ghost);
    _crypto->setObjectName(QStringLiteral("cryptoButton"));
    _crypto->setIcon(Icon::Bitcoin);
    col->addWidget(_crypto);

    _devicesSection = new DevicesSection(this);
    col->addSpacing(10);
    col->addWidget(_devicesSection);
    col->addStretch(1);

    // Has to stay last: with a scope already present it runs _sync() at once, which uses the
    // widgets created above.
    _follow();
}

// Called from the constructor and again on each show, since a tab built outside a scope finds one
// only later. The flag keeps it from registering a second callback. The first fill is done by the
// direct _sync() call, without waiting for a change.
void SubscriptionTab::_follow()
{
    if (_following || !AppScope::find(this))
        return;
    _following = true;
    AppScope::of(this, [this] { _sync(); });
    _sync();
}

SubscriptionTab::~SubscriptionTab() = default;

// An empty code makes _sync() fall back to the first tariff. With a code that matches no tariff,
// no card is marked and the pay card is hidden.
void SubscriptionTab::selectTariff(const QString &code)
{
    _tariff = code;
    _sync();
}

// Takes the value as it comes, fractions included; _sync() clamps it to the configured bounds
// before any price is worked out.
void SubscriptionTab::setDevices(double devices)
{
    _devices = devices;
    _sync();
}

// Rounds the choice to a whole number of devices just as the shown count and the payment request
// do, so the three agree while the slider stands between two steps.
qint64 SubscriptionTab::_priceOf(const Tariff &tariff) const
{
    return AppScope::read(this).priceOf(tariff, roundHalfAway(_devices));
}

QList<Glass *> SubscriptionTab::tariffCards() const
{
    return _cards;
}

QString SubscriptionTab::daysShown() const
{
    return _days->text();
}

qreal SubscriptionTab::barShown() const
{
    return static_cast<ProgressBar *>(_bar)->fraction;
}

QString SubscriptionTab::daysWordShown() const
{
    return _daysWord->text();
}

// Replaces all the cards. They go through deleteLater() because _sync(), which calls this, can
// itself be running inside a card's tap handler, and that card must outlive the handler.
void SubscriptionTab::_rebuildTariffs(const QList<Tariff> &tariffs)
{
    for (Glass *card : _cards)
        card->parentWidget()->deleteLater(); // its Reveal
    _cards.clear();
    auto *l = static_cast<QVBoxLayout *>(_tariffBox->layout());
    // Deleting a layout item does not delete its widget. This only empties the layout, so the new
    // cards are not placed after the old ones still waiting for deletion.
    while (l->count() > 0)
        delete l->takeAt(0);
    int i = 0;
    for (const Tariff &tariff : tariffs) {
        // A copy for the tap callback, which outlives this loop and the list that `tariff` refers
        // to.
        const QString code = tariff.code;
        auto *row = new QWidget;
        auto *rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(14);
        auto *marker = new Marker;
        marker->setObjectName(QStringLiteral("marker"));
        rl->addWidget(marker, 0, Qt::AlignVCenter);
        auto *name = new TextLabel(tariff.name.value_or(QString()), strongStyle);
        // Ignored lets the name take whatever width the prices leave, so a long one is elided
        // instead of widening the card.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setElide(true);
        rl->addWidget(name, 1);
        auto *prices = new QWidget;
        auto *pl = new QVBoxLayout(prices);
        pl->setContentsMargins(0, 0, 0, 0);
        pl->setSpacing(0);
        auto *price = new TextLabel(QString(), strongStyle);
        // _sync() finds this label and the marker by object name, so the names here and there must
        // change together.
        price->setObjectName(QStringLiteral("price"));
        price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        pl->addWidget(price);
        if (tariff.perMonthText) {
            auto *pm =
                new TextLabel(*tariff.perMonthText + kNbsp + QStringLiteral("₽ / мес"), captionStyle.withSize(12));
            pm->setObjectName(QStringLiteral("perMonth"));
            pm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            pl->addWidget(pm);
        }
        rl->addWidget(prices, 0, Qt::AlignVCenter);
        auto *card = new Glass(row, QMargins(18, 14, 18, 14));
        card->setObjectName(QStringLiteral("tariffCard"));
        card->setProperty("code", code);
        card->setOnTap([this, code] { selectTariff(code); });
        _cards << card;
        // Carries on the sequence of the blocks above (0, 60, 120, 160): three cards get 200, 250
        // and 300.
        l->addWidget(new Reveal(card, 200 + 50 * i));
        ++i;
    }
}

// Works everything out afresh on each call, so callers only change a field and call it. The order
// matters: the default tariff and the clamped device count must be settled before prices are
// computed from them.
void SubscriptionTab::_sync()
{
    AppState &state = AppScope::read(this);
    const PublicConfig &config = state.config();
    const QList<Tariff> &tariffs = config.tariffs;

    if (_tariff.isEmpty() && !tariffs.empty())
        _tariff = tariffs.front().code;
    const DeviceBounds &bounds = config.devices;
    _devices = bounds.clamp(_devices);
    // Points into the config's own list, so it is good for this call only and is not kept in a
    // member.
    const Tariff *selected = nullptr;
    for (const Tariff &t : tariffs) {
        if (t.code == _tariff) {
            selected = &t;
            break;
        }
    }
    const Subscription &sub = state.account().subscription;
    const bool active = sub.active;
    const qint64 daysLeft = sub.daysLeft;
    const qint64 period = state.periodDays();
    // 45 days left of a 90 day period give 0.5, and 120 of 90 stop at 1. An inactive subscription
    // shows an empty bar whatever days it reports.
    const qreal progress = active ? std::clamp(double(daysLeft) / double(period), 0.0, 1.0) : 0.0;
    // With 3 days left, or no active subscription, the main payment button is drawn as primary;
    // from 4 days on it is a ghost one.
    const bool urgent = !(active && daysLeft > 3);

    // Status.
    _pill->setLabel(active ? QStringLiteral("Активна") : QStringLiteral("Не активна"));
    _pill->setColor(!active ? badRed : daysLeft > 3 ? okGreen : warnAmber);
    _subTariff->setText(sub.tariff.value_or(QString()));
    _subTariff->setVisible(sub.tariff.has_value());
    _daysWord->setText(daysWord(daysLeft));
    // False before the first show and while hidden, and then the tweens take their values without
    // moving. It is also false when _follow() calls in from the first showEvent(), which starts
    // the count from 0 itself afterwards.
    const bool live = isVisible() && _shownOnce;
    _daysTween->animateTo(double(daysLeft), live);
    _barTween->animateTo(progress, live);

    // Link.
    const std::optional<QString> &link = sub.personalLink;
    _linkReveal->setVisible(link.has_value());
    if (link)
        _link->setLink(*link);

    // Tariffs.
    if (tariffs != _builtTariffs || _cards.size() != tariffs.size()) {
        // Reached only when the list or the number of cards differs. On other changes the cards
        // stay, so a marker can animate from its old state and keyboard focus is not lost. The
        // copy is what the next call compares with.
        _builtTariffs = tariffs;
        _rebuildTariffs(tariffs);
    }
    // Card i belongs to tariff i, because the rebuild makes them in list order.
    for (int i = 0; i < _cards.size() && i < int(tariffs.size()); ++i) {
        Glass *card = _cards[i];
        const Tariff &t = tariffs[i];
        const bool on = card->property("code").toString() == _tariff && selected;
        card->setSelected(on);
        // Marker has no Q_OBJECT, so the type check in findChild() reaches only as far as QWidget
        // and it is the name that picks the marker. No other widget in a card may be called
        // "marker".
        if (auto *m = card->findChild<Marker *>(QStringLiteral("marker")))
            m->setSelected(on, card->isVisible());
        const QString price = priceText(_priceOf(t));
        if (auto *p = card->findChild<TextLabel *>(QStringLiteral("price")))
            p->setText(price);
        card->setLabel(t.name.value_or(QString()) + QStringLiteral(", ") + price);
        card->refresh();
    }

    // Devices.
    const qint64 chosen = roundHalfAway(_devices);
    _deviceCount->setText(QString::number(chosen));
    // A tariff's own price for a device wins; without one, or with nothing selected, the general
    // price from the config is shown.
    const QString devicePrice =
        selected && selected->devicePriceText ? *selected->devicePriceText : config.devicePriceText;
    _deviceNote->setText(QStringLiteral("В тариф входит ") + QString::number(bounds.baseDevices) +
                         QStringLiteral(", каждое следующее — +") + devicePrice + kNbsp +
                         QStringLiteral("₽ на этом тарифе"));
    const bool slides = bounds.upper > bounds.base;
    _slider->setVisible(slides);
    _sliderGap->setVisible(!slides);
    if (slides) {
        // One step for each device: bounds of 2 and 10 give 8. The range goes first so that the
        // value is set against the new bounds.
        _slider->setRange(bounds.base, bounds.upper, int(roundHalfAway(bounds.upper - bounds.base)));
        _slider->setValue(_devices);
    }
    // The count sits in a row made by hrow(), so the card is sought two levels up. If that nesting
    // changes, the cast gives null and the refresh is skipped without notice.
    if (auto *card = qobject_cast<Glass *>(_deviceCount->parentWidget()->parentWidget()))
        card->refresh();

    // Pay card.
    _payReveal->setVisible(selected != nullptr);
    if (selected) {
        const qint64 amount = _priceOf(*selected);
        // Days still left are added to the new period: 90 bought with 12 left make 102. Without an
        // active subscription only the tariff's own days count.
        const qint64 days = selected->days + (active ? daysLeft : 0);
        // Only devices beyond the included ones: 5 chosen with 3 included make 2, and at 50 each
        // the line reads +100. This just explains the amount, which comes whole from _priceOf().
        // At 0 the line is hidden.
        const qint64 extra = std::clamp<qint64>(chosen - bounds.baseDevices, 0, 99);
        const qint64 each = selected->devicePrice;
        _payAmount->setText(priceText(amount));
        _payDays->setText(QStringLiteral("Хватит на ") + QString::number(days) + QStringLiteral(" ") + daysWord(days));
        _payExtra->setVisible(extra >= 1);
        _payExtra->setText(QStringLiteral("В том числе дополнительные устройства (") + QString::number(extra) +
                           QStringLiteral("): +") + priceText(extra * each));
        _payCard->setLabel(QStringLiteral("К оплате ") + QString::number(amount) +
                           QStringLiteral(" рублей. Подписка будет действовать ещё ") + QString::number(days) +
                           QStringLiteral(" дней. Без автосписаний."));
        _payCard->refresh();
    }

    // Buttons.
    _sbp->setText(selected ? QStringLiteral("Оплатить ") + QString::number(_priceOf(*selected)) + kNbsp +
                                 QStringLiteral("₽ через СБП")
                           : QStringLiteral("Оплатить через СБП"));
    _sbp->setKind(urgent ? ButtonKind::primary : ButtonKind::ghost);
    _sbp->setBusy(_paying);
    const bool canPay = !tariffs.empty();
    // Without tariffs there is nothing to pay for, so both buttons lose their callback but keep
    // their place.
    _sbp->setTap(canPay ? QvButton::Callback([this] { spawn(_pay(QStringLiteral("sbp"))); }) : nullptr);
    _crypto->setVisible(config.cryptoEnabled);
    _crypto->setTap(canPay ? QvButton::Callback([this] { spawn(_pay(QStringLiteral("crypto"))); }) : nullptr);

    // Tab follows reading order, also through cards made just now and rows
    // the devices list makes on the same change (after this, hence again
    // once the event loop is back).
    orderFocus(this);
    if (!_focusOrderDue) {
        // Several syncs within one turn of the event loop share a single queued pass. With `this`
        // as context, the timer does not fire once the tab is gone.
        _focusOrderDue = true;
        QTimer::singleShot(0, this, [this] {
            _focusOrderDue = false;
            orderFocus(this);
        });
    }
}

void SubscriptionTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Comes before the state is read, as this may be the first moment a scope can be found.
    _follow();
    AppState &state = AppScope::read(this);
    const qreal progress =
        state.subActive() ? std::clamp(double(state.daysLeft()) / double(state.periodDays()), 0.0, 1.0) : 0.0;
    if (!_shownOnce) {
        // The first look counts up from 0.
        _shownOnce = true;
        // _follow() may have just put the final values in place; run() starts over from 0.
        _daysTween->run(0, double(state.daysLeft()));
        _barTween->run(0, progress);
    } else {
        // Syncs during the hidden time have already moved the tweens to their values, so usually
        // nothing is left to animate here.
        _daysTween->animateTo(double(state.daysLeft()));
        _barTween->animateTo(progress);
    }
}

void SubscriptionTab::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden tab does not tick: the count-up ends where it was going.
    _daysTween->jumpTo(_daysTween->target());
    _barTween->jumpTo(_barTween->target());
}

// Runs across a suspension. `method` is taken by value so that the coroutine's frame owns it, and
// the QPointer tells afterwards whether the tab still exists. Nothing of `this` may be touched
// after the wait before that check.
QCoro::Task<> SubscriptionTab::_pay(QString method)
{
    QPointer<SubscriptionTab> self(this);
    AppState &state = AppScope::read(this);
    // Set and shown before the wait, so the button is busy for as long as the request is out.
    _paying = true;
    _sync();
    const std::optional<QString> failure =
        co_await guarded(&state, state.pay(_tariff, roundHalfAway(_devices), std::move(method)));
    if (!self)
        co_return;
    // The text is present only on failure; either way the busy state is then cleared.
    if (failure)
        toast(this, *failure);
    _paying = false;
    _sync();
}

} // namespace qv

#include "moc_subscription_tab.cpp"
