/*
 * Shows the country choices in a modal and keeps its rows in step with AppState. showServers makes
 * the modal, attaches the state to it and puts a ServerList in its panel; the attaching comes
 * first because the list subscribes through AppScope in its constructor. On a state change the
 * list builds its choices again and compares their signature with the last one: a difference
 * rebuilds the rows, otherwise just the selection is updated. A tap runs from the row's callback
 * to _choose, which starts the server change and finishes the modal.
 */
#include "ui/screens/servers/servers.h"

#include "base/async.h"
#include "state/app_state.h"
#include "ui/root.h"
#include "ui/screens/servers/flag.h"
#include "ui/screens/servers/ping_bars.h"
#include "ui/screens/shell/tv_text_scaler.h"
#include "ui/theme.h"
#include "ui/widgets/country.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/thin_scroll_bar.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace qv {

namespace {

constexpr QColor kPanelTop = argb(0xFF11163A);
constexpr QColor kPanelBottom = argb(0xFF0A0E22);
constexpr QColor kDialogBarrier = argb(0xB3000000);
constexpr int kDialogWidth = 900;
constexpr qreal kSymbolSize = 26;
constexpr qreal kSymbolGap = 14;
constexpr qreal kCheckGap = 12;
constexpr qreal kCheckSize = 24;
constexpr int kRowGap = 10;
constexpr int kRowStagger = 40;

struct Choice {
    QString id;
    QString symbol;
    QString name;
    QString subtitle;
    // Empty when no ping is known; the row then leaves the bars out and gives their room to the
    // text.
    std::optional<qint64> ping;
    // When false the row gets no tap handler, is skipped by the arrow keys and is painted dimmed.
    bool works = true;
};

// The automatic choice, then every country of the list in its order.
QList<Choice> choicesOf(const AppState &state)
{
    QList<Choice> list;
    // The id "auto" is matched against state.server() like a country's id, and _rebuild uses it to
    // add this row without a Reveal.
    list.append({QStringLiteral("auto"), QStringLiteral("⚡"), QStringLiteral("Автовыбор"),
                 QStringLiteral("Самый быстрый сейчас"), std::nullopt, true});
    for (const Country &entry : state.countries()) {
        Choice c;
        c.id = entry.id;
        const auto [symbol, name] = splitCountry(entry.country ? QVariant(*entry.country) : QVariant());
        c.symbol = symbol;
        c.name = name;
        c.ping = entry.ping;
        c.works = entry.works;
        c.subtitle = c.works ? QStringLiteral("Работает") : QStringLiteral("Временно недоступен");
        list.append(c);
    }
    return list;
}

// Joins what the rows show into one string, so that a single comparison tells whether they must be
// rebuilt; a changed order counts too. The subtitle is left out because it follows from works. An
// absent ping is written as -1, and the works flag is the last digit: a ping of 85 gives 851 when
// the country works and 850 when it does not.
QString signatureOf(const QList<Choice> &choices)
{
    QString s;
    for (const Choice &c : choices)
        s += c.id + u'\x1f' + c.symbol + c.name + u'\x1f' + QString::number(c.ping.value_or(-1)) +
             (c.works ? u'1' : u'0') + u'\x1e';
    return s;
}

// One row: a Glass card with the symbol, the name over the subtitle, the
// ping bars and the check mark, dimmed when the country does not work.
class ServerRow : public Glass {
public:
    ServerRow(const Choice &choice, qreal scale, bool selected, Callback onTap)
        : Glass(nullptr)
        , _choice(choice)
        , _scale(scale)
        , _check(glassLook.change, settleCurve())
    {
        setObjectName(QStringLiteral("serverRow:") + choice.id);
        setRadius(glassLook.radius);
        setLabel(choice.name);
        setAccessibleDescription(choice.subtitle);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Without a handler the row is not tappable, which mousePressEvent and _moveFocus both
        // test.
        if (choice.works)
            setOnTap(std::move(onTap));
        connect(&_check, &Tween::valueChanged, this, [this] { refresh(); });
        // Jumps instead of animating, so a rebuilt list shows its check mark at once.
        _check.jumpTo(selected ? 1.0 : 0.0);
        Glass::setSelected(selected);
        Pressable::setSelected(selected);
    }

    const Choice &choice() const { return _choice; }
    // _sync calls this on every row after each state change, so it must be harmless for a row
    // whose selection stays the same.
    void setChosen(bool selected)
    {
        Glass::setSelected(selected);
        Pressable::setSelected(selected);
        _check.animateTo(selected ? 1.0 : 0.0);
    }
    qreal checkOpacity() const { return _check.value(); }

    QSize sizeHint() const override
    {
        const qreal text = strongStyle.scaled(_scale).lineHeight() + captionStyle.scaled(_scale).lineHeight();
        // The check mark stops growing at a scale of 1.5: at scale 2 it is 36, not 48.
        // paintContent applies the same limit, and the two must stay equal for the mark to fit.
        const qreal h = std::max({text, countrySymbolSize(_choice.symbol, kSymbolSize * _scale).height(),
                                  kCheckSize * std::min(_scale, 1.5)});
        return {320, int(std::ceil(h)) + 2 * glassLook.padding};
    }

protected:
    // A row that cannot be chosen takes the click and does nothing with it
    // (it does not reach the barrier behind).
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!tappable()) {
            event->accept();
            return;
        }
        Glass::mousePressEvent(event);
    }

    void paintContent(QPainter &p, const QRectF &box) override
    {
        Glass::paintContent(p, box);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Multiplied into the painter's opacity instead of replacing it, so a fade already set on
        // the painter still counts.
        p.setOpacity(p.opacity() * (_choice.works ? 1.0 : 0.45));
        const QRectF in = box.adjusted(glassLook.padding, glassLook.padding, -glassLook.padding, -glassLook.padding);
        const qreal symbolSize = kSymbolSize * _scale;
        const QSizeF symbol = countrySymbolSize(_choice.symbol, symbolSize);
        // The symbol's column is at least 1.2 times the symbol size, 31.2 at scale 1, so that
        // names start at the same x beside a narrow symbol and a wider one.
        const qreal symbolW = std::max(symbol.width(), symbolSize * 1.2);
        paintCountrySymbol(p, QRectF(in.left(), in.top(), symbolW, in.height()), _choice.symbol, symbolSize);

        const qreal check = kCheckSize * std::min(_scale, 1.5);
        // From here `right` is the edge that the remaining parts are laid against, moving left.
        // The check mark's room is taken even when it is not drawn, so the bars and the text do
        // not shift when the selection changes.
        qreal right = in.right() - check;
        if (_check.value() > 0) {
            p.save();
            p.setOpacity(p.opacity() * _check.value());
            paintIcon(p, Icon::CheckCircle, QRectF(right, in.center().y() - check / 2, check, check), brand);
            p.restore();
        }
        right -= kCheckGap;
        if (_choice.ping) {
            const PingBand band = pingBand(*_choice.ping);
            const QSizeF bars = PingBars::measure(band, _scale);
            right -= bars.width();
            PingBars::paint(p, QRectF(right, in.top(), bars.width(), in.height()), band, _scale);
            right -= 8;
        }
        const qreal x = in.left() + symbolW + kSymbolGap;
        const TextStyle name = strongStyle.scaled(_scale);
        const TextStyle sub = captionStyle.scaled(_scale);
        const qreal textH = name.lineHeight() + sub.lineHeight();
        const qreal top = in.center().y() - textH / 2;
        // The symbol, bars and check mark can use up a narrow row at a large scale; the limit
        // keeps the text width from going negative.
        const qreal w = std::max<qreal>(0, right - x);
        const QFontMetricsF nfm(name.font()), sfm(sub.font());
        drawStyledText(p, QRectF(x, top, w, name.lineHeight()), nfm.elidedText(_choice.name, Qt::ElideRight, w), name,
                       Qt::AlignLeft | Qt::AlignVCenter);
        drawStyledText(p, QRectF(x, top + name.lineHeight(), w, sub.lineHeight()),
                       sfm.elidedText(_choice.subtitle, Qt::ElideRight, w), sub, Qt::AlignLeft | Qt::AlignVCenter);
        p.restore();
    }

private:
    Choice _choice;
    qreal _scale;
    Tween _check; // the check mark's opacity
};

// The picker's content: the title and the rows, following the state.
class ServerList : public QWidget {
public:
    ServerList(bool television, QWidget *window, QWidget *parent)
        : QWidget(parent)
        , _television(television)
        , _window(window)
        , _scroll(new QScrollArea)
        , _rows(new QWidget)
    {
        setObjectName(QStringLiteral("serverList"));
        const qreal scale = television ? tvTextScaler(window) : 1.0;
        // Must be set before the first _sync, because _rebuild reads the scale back from this
        // widget for the rows it makes.
        setTextScale(this, scale);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        _title = new TextLabel(QStringLiteral("Выберите страну"), headingStyle);
        _title->setHeading(true);
        l->addWidget(_title);
        l->addSpacing(16);
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area's own height hint is ignored; sizeHint below works out the height from
        // the title and the rows instead.
        _scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        _scroll->viewport()->setAutoFillBackground(false);
        _rows->setAutoFillBackground(false);
        _rows->setProperty("qvDecorRoot", true);
        useThinScrollBars(_scroll);
        auto *rl = new QVBoxLayout(_rows);
        // Room for the focused row to grow into.
        rl->setContentsMargins(6, 6, 6, 6);
        rl->setSpacing(0);
        _scroll->setWidget(_rows);
        // Repeated on purpose: QScrollArea::setWidget turns the background filling of its widget
        // back on.
        _rows->setAutoFillBackground(false);
        // The panel's gradient shows through the list.
        QPalette clear = _scroll->palette();
        clear.setColor(QPalette::Base, Qt::transparent);
        clear.setColor(QPalette::Window, Qt::transparent);
        for (QWidget *w : {static_cast<QWidget *>(_scroll), _scroll->viewport(), _rows})
            w->setPalette(clear);
        l->addWidget(_scroll, 1);
        // The height limit depends on the window, so its resizes have to be noticed here.
        if (_window)
            _window->installEventFilter(this);
        AppScope::of(this, [this] { _sync(); });
    }

    void setModal(Modal *modal) { _modal = modal; }
    void build() { _sync(); }

    QSize sizeHint() const override
    {
        // The 16 is the spacing under the title in the constructor and must change with it. When
        // the rows need more than _cap() allows, the list keeps the limit and scrolls.
        const int natural = _title->sizeHint().height() + 16 + _rows->sizeHint().height();
        return {kDialogWidth, std::min(natural, _cap())};
    }
    // _cap() can go down to 120, so the minimum follows it and never exceeds the preferred
    // height's limit.
    QSize minimumSizeHint() const override { return {200, std::min(160, _cap())}; }

protected:
    // Serves two kinds of watched objects: the window, for its resizes, and the rows, for Up and
    // Down. The arrow keys are consumed even at the ends of the list, so they do not reach the
    // scroll area. A resize is passed on.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _window && event->type() == QEvent::Resize)
            updateGeometry();
        if (event->type() == QEvent::KeyPress) {
            auto *row = qobject_cast<Pressable *>(watched);
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (row && (key == Qt::Key_Up || key == Qt::Key_Down)) {
                _moveFocus(row, key == Qt::Key_Down);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // Panel height at most 80 % of the window, less the panel's own margins.
    int _cap() const
    {
        const int h = _window ? _window->height() : 900;
        // A window 1000 high gives 800 - 60 = 740 for the sheet and 800 - 36 = 764 for the dialog.
        // The floor of 120 keeps a very low window from giving a tiny or negative height.
        return std::max(120, int(h * 0.8) - (_television ? 36 : 60));
    }

    // Moves the focus to the next tappable row above or below, without wrapping round, and scrolls
    // it into view.
    void _moveFocus(Pressable *from, bool down)
    {
        QList<ServerRow *> rows;
        for (ServerRow *r : _rows->findChildren<ServerRow *>())
            if (r->tappable())
                rows.append(r);
        // Sorted by the position on screen, not by the order of children. The country rows sit
        // inside a Reveal, so their own y() would be relative to that; mapTo gives all of them the
        // coordinates of _rows.
        std::sort(rows.begin(), rows.end(), [this](QWidget *a, QWidget *b) {
            return a->mapTo(_rows, QPoint()).y() < b->mapTo(_rows, QPoint()).y();
        });
        const qsizetype at = rows.indexOf(static_cast<ServerRow *>(from));
        const qsizetype to = at + (down ? 1 : -1);
        if (at < 0 || to < 0 || to >= rows.size())
            return;
        rows[to]->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        _scroll->ensureWidgetVisible(rows[to], 0, 24);
    }

    void _choose(const QString &id)
    {
        AppState &state = AppScope::read(this);
        spawn(state.selectServer(id));
        if (_modal)
            _modal->finish(id);
    }

    // The one place where the rows meet the state: called by build() for the first fill and by the
    // AppScope callback afterwards.
    void _sync()
    {
        const AppState &state = AppScope::read(this);
        const QList<Choice> choices = choicesOf(state);
        const QString signature = signatureOf(choices);
        // The first call always gets in here, since the automatic choice makes the signature
        // non-empty. Later, skipping the rebuild keeps the rows alive, and with them the focus and
        // the check mark's animation.
        if (signature != _signature) {
            _signature = signature;
            _rebuild(choices);
        }
        for (ServerRow *row : _rows->findChildren<ServerRow *>())
            row->setChosen(row->choice().id == state.server());
    }

    void _rebuild(const QList<Choice> &choices)
    {
        auto *rl = static_cast<QVBoxLayout *>(_rows->layout());
        // takeAt hands over just the layout item, so item and widget are disposed of separately; a
        // spacing has no widget. deleteLater lets a row finish a handler that may still be
        // running.
        while (QLayoutItem *item = rl->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        const AppState &state = AppScope::read(this);
        const qreal scale = textScaleOf(this);
        int i = 0;
        for (const Choice &c : choices) {
            // Copied for the tap handler, which runs long after `choices` is gone.
            const QString id = c.id;
            auto *row = new ServerRow(c, scale, c.id == state.server(), [this, id] { _choose(id); });
            row->installEventFilter(this);
            if (c.id == QLatin1String("auto"))
                rl->addWidget(row);
            else
                rl->addWidget(new Reveal(row, kRowStagger * i++));
            rl->addSpacing(kRowGap);
        }
        _rows->adjustSize();
        // The preferred height depends on the rows just made; the panel's layout is invalidated as
        // well so that it does not keep the old size.
        updateGeometry();
        if (parentWidget() && parentWidget()->layout())
            parentWidget()->layout()->invalidate();
    }

    bool _television;
    QPointer<QWidget> _window;
    QPointer<Modal> _modal;
    TextLabel *_title;
    QScrollArea *_scroll;
    QWidget *_rows;
    QString _signature;
};

// A drag down on the sheet's panel (its handle, title or gaps) closes it.
class SheetDrag : public QObject {
public:
    // Becomes a child of the modal, so it is destroyed with it and the plain _modal pointer needs
    // no check. The filter returns false throughout: it watches the mouse without taking events
    // from the panel.
    SheetDrag(Modal *modal)
        : QObject(modal)
        , _modal(modal)
    {
        modal->panel()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Mouse events only: the panel also reports its children going
        // while the sheet is being destroyed.
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        QWidget *panel = _modal->panel();
        switch (type) {
        case QEvent::MouseButtonPress:
            // Global coordinates, because the panel moves with the pointer and positions relative
            // to it would shift during the drag.
            _start = static_cast<QMouseEvent *>(event)->globalPosition().y();
            _top = panel->y();
            _dragging = true;
            return false;
        case QEvent::MouseMove:
            if (_dragging) {
                // Never negative: the panel can be pulled down from its place but not up.
                const qreal dy = std::max(0.0, static_cast<QMouseEvent *>(event)->globalPosition().y() - _start);
                panel->move(panel->x(), _top + int(dy));
            }
            return false;
        case QEvent::MouseButtonRelease:
            if (_dragging) {
                _dragging = false;
                const int dy = panel->y() - _top;
                // A panel 400 high closes when pulled more than 100; one 200 high needs more than
                // 60, since a quarter of it would be just 50. Otherwise it jumps back to where it
                // was.
                if (dy > std::max(60, panel->height() / 4))
                    _modal->dismiss();
                else
                    panel->move(panel->x(), _top);
            }
            return false;
        default:
            return false;
        }
    }

private:
    Modal *_modal;
    qreal _start = 0;
    int _top = 0;
    bool _dragging = false;
};

} // namespace

Modal *showServers(QWidget *context, QWidget *returnFocus)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window)
        return nullptr;
    AppState &state = AppScope::read(context);
    // Decided once, on opening; a later resize of the window changes the height limit but not the
    // form.
    const bool television = Qv::widthClass(window->width()) == WidthClass::television;
    auto *modal = new Modal(context, television ? Modal::Form::Dialog : Modal::Form::Sheet, nullptr,
                            television ? kDialogBarrier : argb(0x99000000));
    modal->setObjectName(television ? QStringLiteral("serversDialog") : QStringLiteral("serversSheet"));
    // The picker follows the caller's state, whichever scope the window has.
    AppScope::attach(modal, state);
    auto *list = new ServerList(television, window, modal->panel());
    modal->panel()->layout()->addWidget(list);
    list->setModal(modal);
    list->build();
    modal->setPanelGradient(kPanelTop, kPanelBottom);
    modal->setPanelRadius(32);
    // Lays the panel out again now that it holds the list.
    modal->setPanelWidth(television ? kDialogWidth : 640);
    if (!television)
        new SheetDrag(modal);
    // The widget may be destroyed while the picker is open, so it is held weakly, and it gets the
    // focus back only if it is still visible.
    QPointer<QWidget> back(returnFocus);
    QObject::connect(modal, &Modal::finished, modal, [back] {
        if (back && back->isVisible())
            back->setFocus(Qt::OtherFocusReason);
    });
    return modal;
}

} // namespace qv
