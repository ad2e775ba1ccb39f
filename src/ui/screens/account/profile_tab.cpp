/*
 * Builds the account tab: a header with avatar, name and sign-in line, then a routing switch and a
 * column of rows, some of which can be tapped. The constructor lays everything out with
 * placeholders, and _sync() later fills the header and the switch from the app state. _follow()
 * joins the two as soon as an AppScope is found, either at the end of the constructor or on a
 * later show. Actions go the other way: the switch and two of the rows start coroutines that call
 * the state.
 */
#include "ui/screens/account/profile_tab.h"

#include "base/async.h"
#include "platform/build_config.h"
#include "platform/network.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/root.h"
#include "ui/screens/account/account.h"
#include "ui/theme.h"
#include "ui/widgets/accessibility.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#ifndef QV_APP_VERSION
// Has to stay a quoted literal, because appVersion() passes it to QStringLiteral.
#define QV_APP_VERSION "0.0.0"
#endif

namespace qv {

namespace {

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

// Callers fill this by position, as in {ink, callback, text}, so the order of the fields matters.
struct ItemOptions {
    QColor color = ink;
    Pressable::Callback onTap;
    QString sub;
};

// One row of the tab: an icon, a title (and a second line), and a chevron
// when it does something.
Glass *item(Icon icon, const QString &title, ItemOptions o)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(14);
    // The default ink stands for an ordinary row, whose icon is sky; another colour, such as
    // badRed, tints icon and title alike.
    l->addWidget(new IconView(icon, 24, o.color == ink ? sky : o.color), 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    auto *tl = new QVBoxLayout(texts);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(new TextLabel(title, strongStyle.withColor(o.color)));
    if (!o.sub.isEmpty()) {
        auto *sub = new TextLabel(o.sub, captionStyle);
        sub->setWrap(true);
        sub->setObjectName(QStringLiteral("sub"));
        tl->addWidget(sub);
    }
    l->addWidget(texts, 1);
    // Decided while the callback is still in place; it is moved into the card further down.
    if (o.onTap) {
        auto *chevron = new IconView(Icon::ChevronRight, 22, inkDim);
        chevron->setObjectName(QStringLiteral("chevron"));
        l->addWidget(chevron, 0, Qt::AlignVCenter);
    }
    auto *card = new Glass(row, QMargins(18, 14, 14, 14));
    card->setObjectName(QStringLiteral("profileItem"));
    // ProfileTab::row() finds a card by the object name above together with this property, so both
    // must stay in step with it.
    card->setProperty("title", title);
    // Joins both lines into one label, for example "О приложении. Quorvel 0.0.0".
    card->setLabel(o.sub.isEmpty() ? title : title + QStringLiteral(". ") + o.sub);
    if (o.onTap)
        card->setOnTap(std::move(o.onTap));
    return card;
}

} // namespace

QString appVersion()
{
    return QStringLiteral(QV_APP_VERSION);
}

ProfileTab::ProfileTab(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profileTab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _column = new TabColumn;
    outer->addWidget(_column);
    QVBoxLayout *col = _column->column();

    // Account header.
    auto *header = new QWidget;
    auto *hl = new QVBoxLayout(header);
    hl->setContentsMargins(0, 8, 0, 8);
    hl->setSpacing(8);
    _avatar = new Avatar(QStringLiteral("Вы"), 0, 88);
    hl->addWidget(_avatar, 0, Qt::AlignHCenter);
    _name = new TextLabel(QString(), headingStyle);
    _name->setAlignment(Qt::AlignCenter);
    _name->setObjectName(QStringLiteral("accountName"));
    setHeading(_name, 1);
    hl->addWidget(_name);
    _signIn = new TextLabel(QString(), captionStyle);
    _signIn->setAlignment(Qt::AlignCenter);
    _signIn->setObjectName(QStringLiteral("signInLine"));
    hl->addWidget(_signIn);
    col->addWidget(new Reveal(header, 0));

    auto *advanced = new TextLabel(QStringLiteral("Для опытных"), captionStyle.withColor(inkDim));
    // The second argument of Reveal grows down the column, from 0 for the header to 260 for the
    // last row; a new row needs a value between its neighbours to keep that order.
    col->addWidget(new Reveal(advanced, 60));

    // Smart routing.
    auto *smartRow = new QWidget;
    auto *sl = new QHBoxLayout(smartRow);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(14);
    sl->addWidget(new IconView(Icon::Route, 24, sky), 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    auto *tl = new QVBoxLayout(texts);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(new TextLabel(QStringLiteral("Российские сайты без VPN"), strongStyle));
    auto *explain = new TextLabel(QStringLiteral("Банки и госуслуги открываются напрямую, как обычно"), captionStyle);
    explain->setWrap(true);
    tl->addWidget(explain);
    sl->addWidget(texts, 1);
    // The scope is looked up when the switch is toggled, so the tab can be built before there is
    // one. The initial "on" is a placeholder until _sync() runs.
    _smart = new ToggleSwitch(true, [this](bool on) { spawn(AppScope::read(this).setSmartMode(on)); });
    _smart->setObjectName(QStringLiteral("smartSwitch"));
    _smart->setLabel(QStringLiteral("Российские сайты без VPN"));
    sl->addWidget(_smart, 0, Qt::AlignVCenter);
    auto *smartCard = new Glass(smartRow, QMargins(18, 14, 14, 14));
    col->addWidget(new Reveal(smartCard, 100));

    col->addWidget(new Reveal(item(Icon::Renew, QStringLiteral("Сменить ссылку"),
                                   {ink, [this] { spawn(_rotate()); },
                                    QStringLiteral("Если ссылкой поделились — старая перестанет работать")}),
                              140));
    col->addWidget(new Reveal(item(Icon::Document, QStringLiteral("Условия и конфиденциальность"),
                                   {ink,
                                    [] {
                                        // The terms live on the backend's site; a launcher failure is not reported.
                                        const QUrl terms(backendOrigin() + QStringLiteral("/terms"));
                                        // Only web addresses reach the launcher. An origin without
                                        // a scheme leaves scheme() empty, and the tap then does
                                        // nothing. QUrl keeps schemes in lower case, so the exact
                                        // comparison is enough.
                                        if (terms.scheme() == QLatin1String("https") ||
                                            terms.scheme() == QLatin1String("http"))
                                            urlLauncher().open(terms);
                                    },
                                    QString()}),
                              180));
    // A null callback leaves the row without a chevron and without a tap handler.
    col->addWidget(new Reveal(
        item(Icon::Info, QStringLiteral("О приложении"), {ink, nullptr, QStringLiteral("Quorvel ") + appVersion()}),
        220));
    col->addSpacing(8);
    col->addWidget(new Reveal(item(Icon::SignOut, QStringLiteral("Выйти"),
                                   {badRed, [this] { spawn(AppScope::read(this).logout()); }, QString()}),
                              260));
    // Takes up the spare height, so the rows stay together at the top.
    col->addStretch(1);

    // Comes last because _sync() writes to the avatar, both header labels and the switch, which
    // must exist by then.
    _follow();
}

void ProfileTab::_follow()
{
    // Without a scope the flag stays false, and the next show tries again; once following, later
    // calls return here, so the callback is registered only once.
    if (_following || !AppScope::find(this))
        return;
    _following = true;
    AppScope::of(this, [this] { _sync(); });
    // Fills the tab now instead of leaving the placeholders until the state next changes.
    _sync();
}

QString ProfileTab::nameShown() const
{
    return _name->text();
}

QString ProfileTab::signInShown() const
{
    return _signIn->text();
}

// Matches the whole title exactly and returns null when nothing fits. The routing card is not
// found this way, as it isn't made by item().
Glass *ProfileTab::row(const QString &title) const
{
    for (Glass *g : findChildren<Glass *>(QStringLiteral("profileItem")))
        if (g->property("title").toString() == title)
            return g;
    return nullptr;
}

// Needs a scope, which _follow() has made sure of before the first call.
void ProfileTab::_sync()
{
    AppState &state = AppScope::read(this);
    const Account &account = state.account();
    const std::optional<QString> &title = account.title;
    // The name wins over the title, and "Вы" is used only when both are absent. A name that is
    // present but empty still counts and shows as empty.
    const QString name = account.name.value_or(title.value_or(QStringLiteral("Вы")));
    _avatar->setName(name);
    // Seeded by the id and not by the name, so a rename leaves the seed as it was.
    _avatar->setColorSeed(account.telegramId);
    _name->setText(name);
    // Any kind other than "phone" gets the Telegram line; a missing title adds nothing to it.
    _signIn->setText(account.kind == QStringLiteral("phone")
                         ? QStringLiteral("Вход по номеру телефона")
                         : QStringLiteral("Вход через Telegram ") + title.value_or(QString()));
    _smart->setOn(state.smart());
}

QCoro::Task<> ProfileTab::_rotate()
{
    // The tab may be destroyed while the dialog or the request is pending, and the coroutine goes
    // on regardless. The pointer then turns null, so it is checked after each co_await before the
    // tab is used again.
    QPointer<ProfileTab> self(this);
    Confirmation question{QStringLiteral("Сменить ссылку?"),
                          QStringLiteral("Старая ссылка перестанет работать на всех устройствах, где её вставляли "
                                         "вручную. Это приложение переключится само."),
                          QStringLiteral("Сменить"), false};
    const bool yes = co_await confirm(this, question);
    // Declining ends here, before the state is touched.
    if (!self || !yes)
        co_return;
    AppState &state = AppScope::read(this);
    const QString message = co_await guarded(&state, state.rotateLink());
    // The link's rotation may finish after the tab has gone; the message is then dropped.
    if (self)
        toast(self, message);
}

void ProfileTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The second chance for a tab that was built before it had a scope above it; it does nothing
    // once the tab follows one.
    _follow();
}

} // namespace qv

#include "moc_profile_tab.cpp"
