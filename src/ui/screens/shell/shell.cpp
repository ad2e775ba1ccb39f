/*
 * Holds the tabs of the main view, with a bottom bar on narrow windows and a rail at the left on
 * wider ones. The constructor makes both sets of entries from tabs(); a tab's view is made when
 * first shown and then kept in _views under its index. A tap goes through _select, which drops the
 * current and unknown indexes, to _show, which updates the entries, lays out, switches views and
 * sets the focus order. Requests from the navigator join that path one turn of the event loop
 * later. State changes recolour the background and can bring up the payment toast.
 */
#include "ui/screens/shell/shell.h"

#include "state/app_state.h"
#include "ui/root.h"
#include "ui/screens/account/profile_tab.h"
#include "ui/screens/account/subscription_tab.h"
#include "ui/screens/home/home_tab.h"
#include "ui/screens/shell/tv_text_scaler.h"
#include "ui/screens/support/support_tab.h"
#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/focus_order.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/logo_mark.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/toast.h"
#include "ui/widgets/tween.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr int kBarHeight = 68;
constexpr qreal kBarRadius = 24;
constexpr QColor kBarFill = argb(0xE60A0E22);
constexpr int kBarSide = 16;
constexpr int kBarBottom = 12;
constexpr int kRailLeft = 20;
constexpr int kRailTopBottom = 24;
constexpr int kNavWidth = 96;
// The widest the content gets on a wide window; contentRect centres it in the space right of the
// rail.
constexpr int kContentWidth = 760;
constexpr int kTvContentWidth = 1500;
constexpr QColor kTintOn = argb(0xFF2EB8A0);

const Shadow &barShadow()
{
    static const Shadow s{argb(0xAA000000), 40, -10, QPointF(0, 20)};
    return s;
}

// One entry of the bar or the rail: the icon over the label. Selection
// scales the icon to 1.12 and turns the label bold in 250 ms; in the rail
// the selected entry has brand at 14 % behind it.
class NavItem : public Pressable {
public:
    NavItem(const Shell::TabEntry &entry, bool rail, Callback onTap)
        : _entry(entry)
        , _rail(rail)
        , _selection(std::chrono::milliseconds(250), settleCurve())
    {
        setObjectName(
            QStringLiteral("nav:%1:%2").arg(rail ? QStringLiteral("rail") : QStringLiteral("bar")).arg(entry.index));
        setPressedScale(0.97);
        setRadius(16);
        setLabel(entry.label);
        Pressable::setSelected(false);
        setOnTap(std::move(onTap));
        connect(&_selection, &Tween::valueChanged, this, [this] { refresh(); });
        if (rail)
            setFixedWidth(kNavWidth);
        // Entries in the bar expand to share its width, while those in the rail keep the fixed
        // width set above.
        setSizePolicy(rail ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Passes the state to Pressable at once; the look follows through the tween, or changes
    // immediately when `animate` is false.
    void setSelected(bool selected, bool animate)
    {
        Pressable::setSelected(selected);
        _selection.animateTo(selected ? 1.0 : 0.0, animate);
    }
    // Asks for the target, not the current value, so the answer is right while the animation still
    // runs.
    bool selected() const { return _selection.target() > 0.5; }
    void setTextScale(qreal scale)
    {
        // _layout calls this on every resize, so an unchanged scale must not cause another layout
        // and repaint.
        if (scale == _scale)
            return;
        _scale = scale;
        updateGeometry();
        refresh();
    }
    // The icon's scale this moment.
    qreal iconScale() const { return 1.0 + 0.12 * _selection.value(); }
    int index() const { return _entry.index; }

    QSize sizeHint() const override
    {
        const TextStyle label = captionStyle.withSize(11.5 * _scale);
        // Icon 24, gap 4, the label and the padding on both sides. The label takes the larger of
        // its two heights, and paintContent does the same so that both agree. The growth of a
        // selected icon is not counted.
        const qreal h = 24 + 4 + std::max(label.lineHeight(), QFontMetricsF(label.font()).height()) + 2 * _pad();
        return {kNavWidth, int(std::ceil(h))};
    }

protected:
    void paintContent(QPainter &p, const QRectF &box) override
    {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal v = _selection.value();
        if (_rail && v > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(brand, 0.14 * v));
            p.drawRoundedRect(box, 16, 16);
        }
        // Colours can be blended along the way, but the weight and the icon's picture cannot, so
        // those two switch at the halfway point.
        const TextStyle label =
            captionStyle.withSize(11.5 * _scale).withColor(lerpColor(inkDim, ink, v)).withWeight(v >= 0.5 ? 700 : 500);
        const qreal labelH = std::max(label.lineHeight(), QFontMetricsF(label.font()).height());
        const qreal top = box.center().y() - (24 + 4 + labelH) / 2;
        const qreal icon = 24 * iconScale();
        // Centred on the middle of the 24 high icon area, so the icon grows evenly: at full
        // selection it is 26.88 and reaches 1.44 past that area on each side, without moving the
        // label.
        const QRectF iconBox(box.center().x() - icon / 2, top + 12 - icon / 2, icon, icon);
        const QColor colour = lerpColor(inkDim, sky, v);
        paintIcon(p, v >= 0.5 ? _entry.selectedIcon : _entry.icon, iconBox, colour);
        drawStyledText(p, QRectF(box.left(), top + 28, box.width(), labelH), _entry.label, label,
                       Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine);
    }

private:
    qreal _pad() const { return _rail ? 12 : 8; }

    Shell::TabEntry _entry;
    bool _rail;
    qreal _scale = 1.0;
    Tween _selection; // 0..1
};

// The bottom bar's panel; its shadow is painted by its decor.
class NavBar : public QWidget {
public:
    NavBar()
        : _decor(new Decor(this, [this](QPainter &p) { paintShadow(p, QRectF(rect()), kBarRadius, barShadow()); }))
    {
        setObjectName(QStringLiteral("navBar"));
        // The entries' looks are painted over the panel, not under it.
        setProperty("qvDecorRoot", true);
        // The shadow extends past the bar's own rectangle, and the decor has to cover that area
        // too.
        _decor->setReach(barShadow().extent());
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(4, 0, 4, 0);
        l->setSpacing(0);
    }
    // The decor's painting function uses this bar, so it must not outlive it. If the decor is
    // already gone, the QPointer is null and the delete does nothing.
    ~NavBar() override { delete _decor; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (_decor)
            _decor->attach();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Draws the shadow here just while the decor is not attached, so that it is not painted
        // twice.
        if (_decor && !_decor->isAttached())
            paintShadow(p, QRectF(rect()), kBarRadius, barShadow());
        p.setPen(QPen(glassLine, 1));
        p.setBrush(kBarFill);
        // The half-pixel inset puts the middle of the 1 wide border at 0.5, so the whole line
        // falls inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius, kBarRadius);
    }

private:
    QPointer<Decor> _decor;
};

} // namespace

// The index is the key used by _views, _tab and the entries' handlers, so it must be unique.
const QList<Shell::TabEntry> &Shell::tabs()
{
    // An entry without a factory is not in the navigation.
    static const QList<TabEntry> table = {
        {Tab::vpn, 0, QStringLiteral("VPN"), Icon::Shield, Icon::ShieldFilled,
         [](QWidget *parent) -> QWidget * { return new HomeTab(parent); }},
        {Tab::subscription, 1, QStringLiteral("Подписка"), Icon::Premium, Icon::PremiumFilled,
         [](QWidget *parent) -> QWidget * { return new SubscriptionTab(parent); }},
        {Tab::support, 2, QStringLiteral("Поддержка"), Icon::Chat, Icon::ChatFilled,
         [](QWidget *parent) -> QWidget * { return new SupportTab(parent); }},
        {Tab::profile, 3, QStringLiteral("Профиль"), Icon::Person, Icon::PersonFilled,
         [](QWidget *parent) -> QWidget * { return new ProfileTab(parent); }},
    };
    return table;
}

Shell::Shell(QWidget *parent)
    : QWidget(parent)
    , _frame(new QWidget)
    , _navigator(new Navigator(this))
{
    setObjectName(QStringLiteral("shell"));
    // Tells Qt not to clear the background before painting; _layout stretches the aurora over the
    // whole area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _aurora = new AuroraBackground(0, brand, _frame, this);
    _content = new QWidget(_frame);
    _content->setObjectName(QStringLiteral("shellContent"));

    _rail = new Glass(nullptr, QMargins(10, 18, 10, 18), _frame);
    _rail->setObjectName(QStringLiteral("navRail"));
    auto *rl = _rail->contentLayout();
    rl->addWidget(new LogoMark(48), 0, Qt::AlignHCenter);
    rl->addSpacing(28);
    _bar = new NavBar;
    _bar->setParent(_frame);
    for (const TabEntry &entry : tabs()) {
        if (!entry.factory)
            continue;
        const int index = entry.index;
        // Each tab gets two entries, one for the rail and one for the bar, and both live as long
        // as the shell. Code that changes an entry's look therefore goes through both lists.
        auto *railItem = new NavItem(entry, true, [this, index] { _select(index); });
        rl->addWidget(railItem, 0, Qt::AlignHCenter);
        rl->addSpacing(8);
        _railItems.append(railItem);
        auto *barItem = new NavItem(entry, false, [this, index] { _select(index); });
        _bar->layout()->addWidget(barItem);
        _barItems.append(barItem);
    }
    rl->addStretch(1);

    connect(_navigator, &Navigator::openRequested, this, &Shell::_openRequested);
    // The callback serves later changes; the constructor takes the same two steps itself for the
    // state as it is now.
    AppState &state = AppScope::of(this, [this] {
        _syncAurora();
        _onState();
    });
    _aurora->setTelevision(state.isTelevision());
    _syncAurora();
    // Calls _show directly, because _select would return at once for the tab that is already
    // current.
    _show(_tab);
    _onState();
}

Shell::~Shell() = default;

QList<Pressable *> Shell::navItems() const
{
    return railShown() ? _railItems : _barItems;
}

bool Shell::railShown() const
{
    // isHidden tells what _layout chose even while the shell itself is not on screen, when
    // isVisible would be false for both the rail and the bar.
    return !_rail->isHidden();
}

bool Shell::barShown() const
{
    return !_bar->isHidden();
}

void Shell::_syncAurora()
{
    const AppState &state = AppScope::read(this);
    const VpnStatus s = state.status();
    // Energy and tint are chosen separately: connecting has half the energy in the brand colour,
    // while an error has none and is red.
    _aurora->setEnergy(s == VpnStatus::on ? 1.0 : s == VpnStatus::connecting ? 0.5 : 0.0);
    _aurora->setTint(s == VpnStatus::on ? kTintOn : s == VpnStatus::error ? badRed : brand);
    _aurora->setTelevision(state.isTelevision());
}

void Shell::_openRequested(Tab tab)
{
    int index = -1;
    for (const TabEntry &entry : tabs())
        if (entry.tab == tab && entry.factory)
            index = entry.index;
    if (index < 0 || index == _tab)
        return;
    QPointer<Shell> self(this);
    // Put off so that the control which asked has finished its own handler before its tab is
    // hidden.
    QTimer::singleShot(0, this, [self, index] {
        if (!self)
            return;
        // A control of the content that asked for the tab (a remedy's
        // button) hands the focus on to the new tab's first control,
        // where the person acts next, instead of losing it with its tab.
        QWidget *from = self->_views.value(self->_tab);
        QWidget *focus = QApplication::focusWidget();
        const bool inContent = from && focus && from->isAncestorOf(focus);
        self->_select(index);
        if (inContent && self->_tab == index)
            if (QWidget *first = firstFocusable(self->_views.value(index)))
                first->setFocus(Qt::TabFocusReason);
    });
}

void Shell::_onState()
{
    AppState &state = AppScope::read(this);
    if (state.takePaymentDone()) {
        QPointer<Shell> self(this);
        // Also reached from the constructor, before the shell can be on screen, so the toast waits
        // for the event loop.
        QTimer::singleShot(0, this, [self] {
            if (self)
                toast(self, kPaymentToast);
        });
    }
}

void Shell::_select(int index)
{
    if (index == _tab)
        return;
    bool known = false;
    for (const TabEntry &e : tabs())
        known = known || (e.index == index && e.factory);
    if (!known)
        return;
    _show(index);
}

void Shell::_show(int index)
{
    _tab = index;
    // Makes the view on the first visit. It stays hidden until _layout below has given it its
    // size, so it does not appear at a wrong one.
    if (!_visited.contains(index)) {
        _visited.append(index);
        for (const TabEntry &e : tabs()) {
            if (e.index == index && e.factory) {
                QWidget *view = e.factory(_content);
                view->hide();
                _views.insert(index, view);
            }
        }
    }
    // While the shell is not visible, as in the constructor, the selection is set without an
    // animation.
    const bool animate = isVisible();
    for (auto *item : _railItems)
        static_cast<NavItem *>(item)->setSelected(static_cast<NavItem *>(item)->index() == index, animate);
    for (auto *item : _barItems)
        static_cast<NavItem *>(item)->setSelected(static_cast<NavItem *>(item)->index() == index, animate);
    _layout();
    // Only the current tab is shown; the others keep their state and stop
    // their clocks while hidden.
    for (auto it = _views.cbegin(); it != _views.cend(); ++it) {
        if (*it && it.key() != index)
            (*it)->hide();
    }
    if (QWidget *view = _views.value(index))
        view->show();
    // Needed after every switch, since the order runs through the controls of the current view.
    _orderFocus();
}

QRect Shell::contentRect() const
{
    const int W = width();
    const int H = height();
    switch (Qv::widthClass(W)) {
    case WidthClass::narrow:
        return {0, 0, W, H};
    case WidthClass::wide:
    case WidthClass::television: {
        // With a rail 116 wide and a wide-class window of 1200, left is 136 and 1064 remain; the
        // content takes 760 and starts at 136 + 152 = 288. A window narrower than the rail gives a
        // width of 0.
        const int left = kRailLeft + _rail->sizeHint().width();
        const int avail = std::max(0, W - left);
        const int maxW = Qv::widthClass(W) == WidthClass::television ? kTvContentWidth : kContentWidth;
        const int w = std::min(avail, maxW);
        return {left + (avail - w) / 2, 0, w, H};
    }
    }
    return rect();
}

void Shell::_layout()
{
    const int W = width();
    const int H = height();
    const WidthClass wc = Qv::widthClass(W);
    _television = wc == WidthClass::television;
    const qreal scale = _television ? tvTextScaler(this) : 1.0;
    // The scale is handed out first, because the rail's size hint, used below and in contentRect,
    // is computed from its entries.
    setTextScale(this, scale);
    for (auto *item : _railItems)
        static_cast<NavItem *>(item)->setTextScale(scale);
    for (auto *item : _barItems)
        static_cast<NavItem *>(item)->setTextScale(scale);

    _aurora->setGeometry(rect());
    _frame->setGeometry(rect());
    const bool wide = wc != WidthClass::narrow;
    _rail->setVisible(wide);
    _bar->setVisible(!wide);
    // At a height of 800 the rail runs from 24 to 776. A bar in a window 400 by 800 is 368 wide
    // and starts at 800 - 12 - 68 = 720.
    if (wide)
        _rail->setGeometry(kRailLeft, kRailTopBottom, _rail->sizeHint().width(), std::max(0, H - 2 * kRailTopBottom));
    else
        _bar->setGeometry(kBarSide, H - kBarBottom - kBarHeight, std::max(0, W - 2 * kBarSide), kBarHeight);
    const QRect content = contentRect();
    _content->setGeometry(content);
    // Hidden views are resized too, so that switching to one finds it at the current size.
    for (const auto &view : _views)
        if (view)
            view->setGeometry(QRect(QPoint(0, 0), content.size()));
    // On a narrow window the content fills the full height and runs beneath the bar, so the
    // stacking order decides that the bar stays visible and clickable.
    _content->lower();
    if (wide)
        _rail->raise();
    else
        _bar->raise();
}

void Shell::_orderFocus()
{
    // Reading order: the rail before the content, the content before the bar.
    QWidget *view = _views.value(_tab);
    QList<QWidget *> order;
    for (Pressable *item : _railItems)
        order.append(item);
    if (view)
        order.append(readingOrder(view));
    for (Pressable *item : _barItems)
        order.append(item);
    // setTabOrder links two widgets at a time, so the list is chained pair by pair. The hidden one
    // of rail and bar may stay in it, since Qt skips hidden widgets when tabbing.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Shell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _layout();
}

void Shell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _layout();
}

} // namespace qv
