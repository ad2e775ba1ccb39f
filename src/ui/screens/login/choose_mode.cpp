// The welcome column: the orbit hero, the two main ways in, and the section
// of other ways behind the "Другой способ" toggle.

#include "ui/screens/login/parts.h"
#include "ui/screens/orbit_hero.h"

#include "base/async.h"
#include "state/app_state.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/kept_picture.h"
#include "ui/widgets/tween.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace qv::login {

namespace {

// The toggle row of the other ways: "Другой способ" and an icon that turns
// by half a turn while the section is open. One button for assistive
// technology, whose expanded state follows the section.
class MoreToggle : public Pressable {
public:
    explicit MoreToggle(Callback onTap)
    {
        setObjectName(QStringLiteral("moreToggle"));
        setOnTap(std::move(onTap));
        setPressedScale(0.97);
        setRadius(14);
        setLabel(QStringLiteral("Другой способ входа"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Starts collapsed, in step with a turn of 0; later changes of the expanded state come
        // through setOpen().
        setExpanded(false);
        QObject::connect(&_turn, &Tween::valueChanged, this, [this] { refresh(); });
    }
    // A tap doesn't turn the icon by itself: it calls flow.toggleMore(), and the row follows
    // flow.moreOpen() when the column's sync runs. The expanded state switches at once, while the
    // icon takes the length of the tween.
    void setOpen(bool open, bool animate)
    {
        setExpanded(open);
        _turn.animateTo(open ? 0.5 : 0.0, animate);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(style().font());
        // Side padding of 14, the text, a gap of 6, the 20 px icon and padding again: a text 100
        // px wide gives 154 by 40. paintContent() repeats the gap and the icon size, so they have
        // to change together.
        return {14 + fm.horizontalAdvance(kText) + 6 + 20 + 14, 40};
    }

protected:
    void paintContent(QPainter &p, const QRectF &box) override
    {
        const TextStyle s = style();
        const QFontMetrics fm(s.font());
        const qreal textW = fm.horizontalAdvance(kText);
        const qreal total = textW + 6 + 20;
        // Text and icon are centred as one group: with a 100 px text the group is 126 wide and
        // starts 14 px into a 154 px box.
        const qreal x = box.center().x() - total / 2;
        p.setFont(s.font());
        p.setPen(s.color);
        // The 2 spare pixels keep the last glyph from being clipped when the whole-number advance
        // is slightly short; the icon is still placed from textW alone.
        p.drawText(QRectF(x, box.top(), textW + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, kText);
        const QRectF icon(x + textW + 6, box.center().y() - 10, 20, 20);
        p.save();
        // Moving the origin to the icon's centre and back makes it spin in place; a bare rotate()
        // would swing it around the painter's origin. The tween counts full turns, so 0.5 becomes
        // 180 degrees.
        p.translate(icon.center());
        p.rotate(360 * _turn.value());
        p.translate(-icon.center());
        paintIcon(p, Icon::ExpandMore, icon, inkDim);
        p.restore();
    }

private:
    static TextStyle style() { return captionStyle.withSize(15); }
    static inline const QString kText = QStringLiteral("Другой способ");
    Tween _turn{signInLook.toggleTurn, settleCurve()}; // half a turn while open
};

// Grows downwards from its top to show its content, and shrinks back to
// nothing.
class MoreSection : public QWidget {
public:
    explicit MoreSection(QWidget *content)
        : _content(content)
    {
        setObjectName(QStringLiteral("moreSection"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        content->setParent(this);
        // Hidden while closed, so that Tab can't reach buttons inside a section of zero height.
        content->hide();
        setFixedHeight(0);
        QObject::connect(&_height, &Tween::valueChanged, this, [this](qreal v) { setFixedHeight(int(std::round(v))); });
        // The content stays visible while the section shrinks and is hidden only at the end. The
        // check on _open is needed because opening finishes here too.
        QObject::connect(&_height, &Tween::finished, this, [this] {
            if (!_open)
                _content->hide();
        });
    }
    // The column's sync calls this on every state change, mostly with an unchanged value. The
    // early return leaves a running animation alone, yet lets a call through when the section
    // rests at a height that no longer fits its content.
    void setOpen(bool open, bool animate)
    {
        if (open == _open && (_height.running() || height() == target()))
            return;
        // Has to be set before target() is read below, since target() depends on it.
        _open = open;
        if (open)
            _content->show();
        if (!_height.running() && _height.value() != height())
            _height.jumpTo(height()); // a layout set the height meanwhile
        _height.animateTo(target(), animate);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The content keeps its full height whatever the section's own height is, so the section
        // uncovers it from the top instead of squeezing it: at a height of 40, content 92 px tall
        // shows its upper 40 px.
        _content->setGeometry(0, 0, width(), contentHeight());
        // A new width can wrap the content differently, so a section at rest takes the new height
        // without animation. During a tween the heights in between are expected; without the
        // running() check the first step would jump straight to the end.
        if (!_height.running() && height() != target())
            _height.jumpTo(target());
    }

private:
    int contentHeight() const
    {
        // Content whose height depends on its width is measured at the section's current width, so
        // the result is only good until the next resize.
        return _content->hasHeightForWidth() ? _content->heightForWidth(width()) : _content->sizeHint().height();
    }
    int target() const { return _open ? contentHeight() : 0; }

    QWidget *_content;
    bool _open = false;
    Tween _height{signInLook.moreChange, settleCurve()};
};

// Holds the hero of the welcome column, centred.
QWidget *heroSlot()
{
    auto *slot = new QWidget;
    slot->setObjectName(QStringLiteral("heroSlot"));
    auto *l = new QVBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    auto *hero = new OrbitHero;
    markDecorative(hero);
    l->addWidget(hero, 0, Qt::AlignHCenter);
    return slot;
}

} // namespace

// Builds the widgets once; what changes later goes through column.sync, which LoginScreen runs
// without animation right after showing the column and with it on later state changes.
Column chooseColumn(const Context &c)
{
    SignInFlow &flow = c.flow;
    AppState &state = c.state;
    Column column = newColumn(LoginMode::choose);
    QVBoxLayout *l = column.layout;
    l->addWidget(new Reveal(heroSlot(), 0), 0, Qt::AlignHCenter);
    l->addSpacing(12);
    auto *title = centredText(QStringLiteral("Добро пожаловать"), titleStyle.withSize(28));
    markHeading(title);
    l->addWidget(new Reveal(title, 80));
    l->addWidget(new Reveal(centredText(QStringLiteral("Войдите, чтобы подключить VPN.\nПробные дни — "
                                                       "бесплатно и без карты."),
                                        mutedStyle()),
                            140));
    auto *notice = centredText(QString(), captionStyle.withColor(warnAmber));
    notice->setObjectName(QStringLiteral("signedOutNotice"));
    // Takes no room in the layout until sync finds a text for it.
    notice->hide();
    l->addWidget(notice);
    l->addSpacing(12);
    auto *telegram = wideButton(QStringLiteral("Войти через Telegram"), ButtonKind::telegram, Icon::Send,
                                [&flow] { spawn(flow.startDeviceLogin(false)); });
    telegram->setAutofocus(true);
    // The main button shows the busy state, and the focus target receives the focus after a mode
    // change; here one button is both.
    column.mainButton = telegram;
    column.focus = telegram;
    l->addWidget(new Reveal(telegram, 200));
    l->addWidget(new Reveal(wideButton(QStringLiteral("Войти по личной ссылке"), ButtonKind::ghost, Icon::Link,
                                       [&flow] { flow.setMode(LoginMode::link); }),
                            230));
    auto *toggle = new MoreToggle([&flow] { flow.toggleMore(); });
    l->addWidget(new Reveal(toggle, 260), 0, Qt::AlignHCenter);
    auto *ways = new QWidget;
    auto *wl = new QVBoxLayout(ways);
    wl->setContentsMargins(0, 0, 0, 0);
    wl->setSpacing(12);
    wl->addWidget(wideButton(QStringLiteral("По номеру телефона"), ButtonKind::ghost, Icon::Phone,
                             [&flow] { flow.setMode(LoginMode::phone); }));
    wl->addWidget(wideButton(QStringLiteral("Это телевизор — войти по коду"), ButtonKind::ghost, Icon::Television,
                             [&flow] { spawn(flow.startDeviceLogin(true)); }));
    // The section becomes the parent of `ways`, and shows and hides it from then on.
    auto *more = new MoreSection(ways);
    l->addWidget(more);

    // The sync closure belongs to the Column, not to these widgets, so it holds guarded pointers
    // that turn null if a widget is deleted first.
    const QPointer<TextLabel> noticeRef(notice);
    const QPointer<MoreToggle> toggleRef(toggle);
    const QPointer<MoreSection> moreRef(more);
    column.sync = [&flow, &state, noticeRef, toggleRef, moreRef](bool animate) {
        if (noticeRef) {
            // A missing notice and an empty one end the same way, with the label hidden.
            const QString text = state.signedOutNotice().value_or(QString());
            noticeRef->setText(text);
            noticeRef->setVisible(!text.isEmpty());
        }
        if (toggleRef)
            toggleRef->setOpen(flow.moreOpen(), animate);
        if (moreRef)
            moreRef->setOpen(flow.moreOpen(), animate);
    };
    return column;
}

} // namespace qv::login
