/*
 * Lays out the home tab and keeps it matched to AppState. The constructor builds the widgets once;
 * after that _sync is the path for updates, run on a state change, a resize and a show. _sync lets
 * _arrange pick the television or normal layout, copies state into the badge, hint, orb and
 * remedy, then has _applySizes set the sizes and _fitColumn shrink a television column that is too
 * tall. The order matters, since _fitColumn measures parts that the earlier steps have filled and
 * sized. Collapsible gives the hint and the remedy their growing and shrinking room.
 */
#include "ui/screens/home/home_tab.h"

#include "base/async.h"
#include "state/app_state.h"
#include "state/pricing.h"
#include "ui/navigator.h"
#include "ui/root.h"
#include "ui/screens/home/hint_arrow.h"
#include "ui/screens/home/orb_caption.h"
#include "ui/screens/servers/country_chip.h"
#include "ui/screens/servers/servers.h"
#include "ui/screens/shell/tv_text_scaler.h"
#include "ui/theme.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/button.h"
#include "ui/widgets/connect_orb.h"
#include "ui/widgets/emoji.h"
#include "ui/widgets/logo_mark.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/thin_scroll_bar.h"
#include "ui/widgets/tween.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace home {

// Holds one child and animates the room it takes when it comes and goes
// (450 ms, settle curve); the child is hidden once the room is gone.
class Collapsible : public QWidget {
public:
    explicit Collapsible(QWidget *child)
        : _child(child)
        , _tween(std::chrono::milliseconds(450), settleCurve())
    {
        child->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        connect(&_tween, &Tween::valueChanged, this, [this] {
            updateGeometry();
            _place();
        });
        // If setOpen(true) came while the room was closing, _open is true again and the child
        // stays on screen.
        connect(&_tween, &Tween::finished, this, [this] {
            if (!_open)
                _child->hide();
        });
        _child->hide();
    }

    // Asking for the state already held does nothing, so HomeTab::_sync can call this on each
    // update without restarting the animation. _started lets the first call through even when it
    // asks for closed, the value _open begins with.
    void setOpen(bool open, bool animate)
    {
        if (open == _open && _started)
            return;
        _started = true;
        _open = open;
        if (open)
            _child->show();
        _tween.animateTo(open ? 1.0 : 0.0, animate);
        // Without a running tween there is no closing to watch, so the child is hidden here and
        // not on finished.
        if (!open && !_tween.running())
            _child->hide();
        updateGeometry();
        _place();
    }
    bool open() const { return _open; }
    // Shown or still leaving.
    bool shown() const { return _open || _tween.value() > 0; }
    // The child's full height at the present width, whatever the tween's value. While this widget
    // is 0 wide, the width the child asks for is used instead.
    int childHeight() const
    {
        const int w = width() > 0 ? width() : _child->sizeHint().width();
        return _child->hasHeightForWidth() ? _child->heightForWidth(w) : _child->sizeHint().height();
    }
    // The height once the animation has ended. _fitColumn uses it, so the column's scale is chosen
    // for the final layout and does not drift while the room grows.
    int targetHeight() const { return _open ? childHeight() : 0; }

    // The vertical policy is Fixed, so a layout gives this height exactly. A child 100 high takes
    // 50 when the tween is at 0.5.
    QSize sizeHint() const override
    {
        return {_child->sizeHint().width(), int(std::lround(childHeight() * _tween.value()))};
    }
    // The minimum height equals the wanted one, so a tight layout does not squeeze the room; width
    // 0 leaves the column free to narrow.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        _place();
    }

private:
    // The child gets its full height even in a half-open room, so it is cut off at the bottom and
    // not squashed.
    void _place() { _child->setGeometry(0, 0, width(), childHeight()); }

    QWidget *_child;
    Tween _tween;
    bool _open = false;
    bool _started = false;
};

} // namespace home

namespace {

constexpr int kSide = 20;
constexpr int kTop = 16;
constexpr int kBottomRoom = 120;
// The width at a fit of 1; _applySizes multiplies it, so a fit of 0.5 gives 380.
constexpr int kTvColumn = 760;
constexpr int kRingClearance = 8; // between the orb's grown focus ring and the caption

struct RemedyLook {
    const char *emoji;
    QString label;
    Icon icon;
};

// _remedyAction switches on the same VpnFix, so a new value needs a case in both places for the
// label to match what the button does.
RemedyLook remedyFor(VpnFix fix)
{
    switch (fix) {
    case VpnFix::retry:
        return {"sync", QStringLiteral("Попробовать ещё"), Icon::Refresh};
    case VpnFix::renew:
        return {"hourglass", QStringLiteral("Продлить подписку"), Icon::Premium};
    case VpnFix::country:
        return {"globe", QStringLiteral("Выбрать другую страну"), Icon::Globe};
    }
    return {"sync", QString(), Icon::Refresh};
}

// A vertical gap whose size changes with the layout.
QSpacerItem *gap(int h)
{
    // The layout it is added to owns the item. After changeSize the layout has to be invalidated,
    // or it goes on using the old size.
    return new QSpacerItem(0, h, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

} // namespace

HomeTab::Badge HomeTab::badgeFor(bool active, qint64 daysLeft)
{
    if (!active)
        return {QStringLiteral("Нет подписки"), badRed};
    return {QString::number(daysLeft) + u' ' + daysWord(daysLeft), daysLeft > 3 ? okGreen : warnAmber};
}

// The television test comes first, so its size holds at any height. The result does not include
// _fit: _applySizes multiplies it, and 440 at a fit of 0.5 becomes 220.
qreal HomeTab::orbSizeFor(QSize window)
{
    if (Qv::widthClass(window.width()) == WidthClass::television)
        return 440;
    return window.height() >= 700 ? 210 : 170;
}

HomeTab::HomeTab(QWidget *parent)
    : QWidget(parent)
    , _scroll(new QScrollArea(this))
    , _page(new QWidget)
{
    setObjectName(QStringLiteral("homeTab"));
    AppState &state = AppScope::of(this, [this] { _sync(); });

    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _page->setAutoFillBackground(false);
    // Glows of the controls are painted in the page, under its children.
    _page->setProperty("qvDecorRoot", true);
    useThinScrollBars(_scroll);

    // Header: the logo, and the subscription badge at the right edge.
    auto *header = new QWidget;
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    auto *logo = new LogoMark(40);
    setDecorative(logo);
    hl->addWidget(logo);
    hl->addSpacing(12);
    hl->addStretch(1);
    _badgePill = new StatusPill(QString(), badRed);
    _badgePill->setObjectName(QStringLiteral("subscriptionBadge"));
    setDecorative(_badgePill);
    _badge = new Pressable;
    _badge->setObjectName(QStringLiteral("subscriptionBadgeButton"));
    _badge->setPressedScale(0.97);
    _badge->setRadius(999);
    _badge->setCircle(false);
    _badge->setChild(_badgePill);
    _badge->setOnTap([this] { Navigator::open(this, Tab::subscription); });
    hl->addWidget(_badge, 0, Qt::AlignVCenter);
    _header = new Reveal(header, 0);

    // The hint, with its gap above.
    auto *hintBox = new QWidget;
    auto *hb = new QVBoxLayout(hintBox);
    hb->setContentsMargins(0, 12, 0, 0);
    hb->setSpacing(0);
    _hintArrow = new HintArrow(kHintText);
    hb->addWidget(_hintArrow, 0, Qt::AlignHCenter);
    _hint = new home::Collapsible(hintBox);

    _orb = new ConnectOrb(
        state.status(), [this] { spawn(AppScope::read(this).toggle()); }, 210);
    _orb->setObjectName(QStringLiteral("connectOrb"));
    _orb->setAutofocus(true);

    _caption = new OrbCaption;
    _chip = new CountryChip(true, QString(), [this] { _openServers(); });

    // The remedy: emoji, button, support link.
    auto *remedyBox = new QWidget;
    remedyBox->setObjectName(QStringLiteral("remedy"));
    auto *rb = new QVBoxLayout(remedyBox);
    rb->setContentsMargins(0, 12, 0, 0);
    rb->setSpacing(0);
    _remedyEmoji = new QvEmoji(QStringLiteral("sync"), 72);
    setDecorative(_remedyEmoji);
    rb->addWidget(new Reveal(_remedyEmoji, 0), 0, Qt::AlignHCenter);
    rb->addSpacing(8);
    _remedyButton = new QvButton(QString(), ButtonKind::primary, [this] { _remedyAction(); });
    _remedyButton->setObjectName(QStringLiteral("remedyButton"));
    rb->addWidget(_remedyButton, 0, Qt::AlignHCenter);
    rb->addSpacing(4);
    _support = new TextButton(kSupportLink, captionStyle.withSize(15), [this] {
        AppState &s = AppScope::read(this);
        s.prepareSupportMessage(kSupportPrefix + s.errorText());
        Navigator::open(this, Tab::support);
    });
    _support->setObjectName(QStringLiteral("supportLink"));
    rb->addWidget(_support, 0, Qt::AlignHCenter);
    _remedy = new home::Collapsible(remedyBox);

    _column = new QWidget;
    _column->setObjectName(QStringLiteral("homeColumn"));
    _columnLayout = new QVBoxLayout(_column);
    _columnLayout->setContentsMargins(0, 0, 0, 0);
    _columnLayout->setSpacing(0);
    // _arrange and _applySizes find the gaps by index: 1, 3 and 5 here, 1 and 4 in the page. A
    // widget put in between shifts them, and spacerItem() gives null for an item that is not a
    // spacer.
    _columnLayout->addWidget(_hint);                                       // 0
    _columnLayout->addItem(gap(12));                                       // 1: 12, none on a television
    _columnLayout->addWidget(_orb, 0, Qt::AlignHCenter);                   // 2
    _columnLayout->addItem(gap(0));                                        // 3: room for the focus ring
    _columnLayout->addWidget(_caption);                                    // 4
    _columnLayout->addItem(gap(14));                                       // 5: 14, 8 on a television
    _columnLayout->addWidget(new Reveal(_chip, 120), 0, Qt::AlignHCenter); // 6
    _columnLayout->addWidget(_remedy);                                     // 7

    _pageLayout = new QVBoxLayout(_page);
    _pageLayout->setContentsMargins(kSide, kTop, kSide, 0);
    _pageLayout->setSpacing(0);
    // A list from the top: what comes and goes below the orb (the remedy)
    // does not move it. On a television the column is centred in the room
    // below the header (both spacers stretch).
    _pageLayout->addWidget(_header);                      // 0
    _pageLayout->addItem(gap(0));                         // 1
    _pageLayout->addWidget(_column, 0, Qt::AlignHCenter); // 2
    _pageLayout->addStretch(1);                           // 3
    _pageLayout->addItem(gap(kBottomRoom));               // 4
    _scroll->setWidget(_page);
    // The backdrop shows through (QScrollArea fills its widget's background).
    _page->setAutoFillBackground(false);

    _sync();
}

HomeTab::~HomeTab() = default;

HintArrow *HomeTab::hint() const
{
    return _hint->shown() ? _hintArrow : nullptr;
}

bool HomeTab::hintShown() const
{
    return _hint->shown();
}

bool HomeTab::remedyShown() const
{
    return _remedy->shown();
}

void HomeTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _scroll->setGeometry(rect());
    _sync();
}

// The layout is chosen from window(), which may be another widget by now than it was in the
// constructor.
void HomeTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _sync();
}

// Goes past the first test only when the kind of layout flips. _arranged lets the first call
// through, since _television begins as false, just like a normal window.
void HomeTab::_arrange(bool television)
{
    if (_arranged && television == _television)
        return;
    _arranged = true;
    _television = television;
    _columnLayout->itemAt(1)->spacerItem()->changeSize(0, television ? 0 : 12, QSizePolicy::Minimum,
                                                       QSizePolicy::Fixed);
    _columnLayout->itemAt(5)->spacerItem()->changeSize(0, television ? 8 : 14, QSizePolicy::Minimum,
                                                       QSizePolicy::Fixed);
    // On a television this gap stretches by the same factor as item 3, so the free height is
    // shared above and below the column. Elsewhere it stays at 0.
    _pageLayout->itemAt(1)->spacerItem()->changeSize(0, 0, QSizePolicy::Minimum,
                                                     television ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    _pageLayout->setStretch(1, television ? 1 : 0);
    _pageLayout->setAlignment(_column, television ? Qt::AlignHCenter : Qt::Alignment());
    _scroll->setVerticalScrollBarPolicy(television ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // The scroll bar is off from here on, so a position left over from the normal layout is put
    // back to the top.
    if (television)
        _scroll->verticalScrollBar()->setValue(0);
    else {
        // Takes back the setFixedWidth that _applySizes made for the television.
        _column->setMinimumWidth(0);
        _column->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // _fitColumn divides by _fit to undo the present scale, so a new layout starts again from full
    // size.
    _fit = 1.0;
    _columnLayout->invalidate();
    _pageLayout->invalidate();
}

void HomeTab::_applySizes()
{
    const AppState &state = AppScope::read(this);
    const qreal k = _television ? _fit : 1.0;
    // A shell scale of 1.2 at a fit of 0.5 gives 0.6.
    const qreal text = _scale * k;
    // The views in the column that draw text (the hint, the remedy's button
    // and link) take it from here: the shell's scale, made smaller with the
    // television column when it does not fit.
    setTextScale(_column, text);
    _orb->setOrbSize(orbSizeFor(window()->size()) * k);
    _caption->set(captionFor(state.status(), state.errorText(), state.networkStalled(), kConnectingText, kIdleText,
                             state.reconnecting(), state.reconnectReason().value_or(kReconnectText)),
                  _television, text);
    _chip->set(state.server() == QLatin1String("auto"), state.serverName(), _television, text);
    _remedyEmoji->setEmojiSize((_television ? 96 : 72) * k);
    _remedyButton->setButtonHeight(int(std::lround((_television ? 72 : 52) * k)));
    // Not multiplied by k here: the button takes the scale through setTextScale on the column.
    _remedyButton->setFontSize(_television ? 22 : 16);
    // The focus ring grows with the orb past its square; the caption keeps
    // clear of it.
    const int ringRoom =
        int(std::ceil(_orb->sizeHint().height() * (pressableLook.focusScale - 1.0) / 2.0)) + kRingClearance;
    // The room follows the orb's new height, so setOrbSize has to come first. With a focusScale of
    // 1.25, an orb 200 high would need 200 * 0.25 / 2 + 8 = 33. An unchanged gap leaves the layout
    // alone.
    if (_columnLayout->itemAt(3)->spacerItem()->sizeHint().height() != ringRoom) {
        _columnLayout->itemAt(3)->spacerItem()->changeSize(0, ringRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
        _columnLayout->invalidate();
    }
    // The free room at the end lets the list scroll clear of the bottom bar;
    // beside the rail nothing covers the end, and the room alone does not
    // make the list scroll.
    const int endRoom = _television || Qv::widthClass(window()->width()) != WidthClass::narrow ? kTop : kBottomRoom;
    if (_pageLayout->itemAt(4)->spacerItem()->sizeHint().height() != endRoom) {
        _pageLayout->itemAt(4)->spacerItem()->changeSize(0, endRoom, QSizePolicy::Minimum, QSizePolicy::Fixed);
        _pageLayout->invalidate();
    }
    // The minimum follows the text only up to a cap: in a normal window a hint of 250 gives 250,
    // and one of 380 gives 300.
    _remedyButton->setMinimumWidth(
        int(std::min<qreal>(_television ? 460 * k : 300, _remedyButton->sizeHint().width())));
    _support->setStyle(captionStyle.withSize(15));
    if (_television)
        _column->setFixedWidth(int(std::lround(kTvColumn * k)));
}

// Finds the scale at which the television column fits below the header. It measures the parts as
// _applySizes left them at the present _fit, so it must run after that call.
void HomeTab::_fitColumn()
{
    if (!_television)
        return;
    // The column's height as it will be when its parts have arrived, at a
    // scale of 1.
    const int header = _header->sizeHint().height();
    // A tab 700 high with a header of 48 leaves 700 - 16 - 48 - 16 = 620.
    const qreal avail = height() - kTop - header - kTop;
    qreal natural = _hint->targetHeight() + _orb->sizeHint().height() +
                    _columnLayout->itemAt(3)->spacerItem()->sizeHint().height() + _caption->sizeHint().height() + 8 +
                    _chip->sizeHint().height() + _remedy->targetHeight();
    // Back to the height at full size. With 620 free, parts of 775 at a fit of 1 give 620 / 775 =
    // 0.8. On the next pass they measure about 620, and 620 / 0.8 is 775 again, so the result
    // holds.
    natural /= _fit;
    const qreal fit = std::clamp(avail / std::max<qreal>(1, natural), 0.3, 1.0);
    // Rounded sizes move the result a little from pass to pass; the tolerance keeps that from
    // setting off another resize.
    if (std::abs(fit - _fit) > 0.004) {
        _fit = fit;
        _applySizes();
    }
}

void HomeTab::_sync()
{
    const AppState &state = AppScope::read(this);
    _scale = textScaleOf(this);
    _arrange(Qv::widthClass(window()->width()) == WidthClass::television);
    const bool animate = isVisible();

    const Badge badge = badgeFor(state.subActive(), state.daysLeft());
    _badgePill->setLabel(badge.label);
    _badgePill->setColor(badge.color);
    _badge->setLabel(badge.label);
    _badge->setFixedSize(_badgePill->sizeHint());
    _badge->refresh();

    _hint->setOpen(!state.hintSeen() && state.status() == VpnStatus::off, animate);
    _orb->setStatus(state.status());
    _orb->setLabel(ConnectOrb::labelFor(state.status()));

    const bool failed = state.status() == VpnStatus::error;
    // Only an error refreshes the remedy's content, so while it closes afterwards it keeps its
    // last emoji and text instead of changing on the way out.
    if (failed) {
        const RemedyLook look = remedyFor(state.fix());
        _remedyEmoji->setName(QString::fromLatin1(look.emoji));
        _remedyButton->setText(look.label);
        _remedyButton->setIcon(look.icon);
    }
    // Comes before the two calls below, because the fit counts the remedy's target height.
    _remedy->setOpen(failed, animate);
    _applySizes();
    _fitColumn();
}

void HomeTab::_openServers()
{
    showServers(this, _chip);
}

void HomeTab::_remedyAction()
{
    AppState &state = AppScope::read(this);
    switch (state.fix()) {
    case VpnFix::retry:
        // The remedy leaves with the error; the focus goes to the orb, where
        // the person acts next, not back to the top of the window.
        if (_remedyButton->hasFocus())
            _orb->setFocus(Qt::TabFocusReason);
        spawn(state.connect());
        break;
    case VpnFix::renew:
        Navigator::open(this, Tab::subscription);
        break;
    case VpnFix::country:
        showServers(this, _chip);
        break;
    }
}

} // namespace qv
