#include "ui/screens/login/login_screen.h"

#include "ui/screens/login/parts.h"

#include "base/async.h"
#include "state/app_state.h"
#include "ui/theme.h"
#include "ui/widgets/aurora.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/kept_picture.h"
#include "ui/widgets/thin_scroll_bar.h"
#include "ui/widgets/tween.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

using login::Column;

namespace {

constexpr int kEdge = signInLook.edge;

// The error under a mode's controls. Its height follows the text, animated.
class ErrorLine : public QWidget {
public:
    ErrorLine()
    {
        setObjectName(QStringLiteral("errorLine"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(0);
        QObject::connect(&_height, &Tween::valueChanged, this, [this](qreal v) { setFixedHeight(int(std::round(v))); });
        QObject::connect(&_height, &Tween::finished, this, [this] {
            if (_text.isEmpty())
                _painted.clear();
        });
    }
    void setText(const QString &text, bool animate)
    {
        if (text == _text)
            return;
        _text = text;
        if (!text.isEmpty())
            _painted = text;
        setAccessibleName(text);
        retarget(animate);
        update();
    }
    int targetHeight() const
    {
        if (_text.isEmpty())
            return 0;
        const QFontMetrics fm(captionStyle.font());
        const QRect r =
            fm.boundingRect(QRect(0, 0, std::max(1, width()), 10000), Qt::AlignHCenter | Qt::TextWordWrap, _text);
        return kGap + std::max(r.height(), int(std::ceil(captionStyle.lineHeight())));
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (event->oldSize().width() != width() && !_height.running())
            retarget(false);
    }
    void paintEvent(QPaintEvent *) override
    {
        if (_painted.isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(captionStyle.font());
        p.setPen(badRed);
        p.drawText(QRect(0, kGap, width(), 10000), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _painted);
    }

private:
    static constexpr int kGap = signInLook.errorGap;
    void retarget(bool animate)
    {
        const int to = targetHeight();
        if (!_height.running() && _height.value() != height())
            _height.jumpTo(height()); // a layout set the height meanwhile
        _height.animateTo(to, animate && isVisible());
    }

    QString _text;
    QString _painted; // kept while the line closes
    Tween _height{signInLook.errorChange, settleCurve()};
};

// Holds the column of the current mode. A new column cross-fades over the
// old one and rises into place from 4 % of its height below; the glows of its
// controls (drawn by their decor, outside the column) fade and rise with it.
class ModeStage : public FadingHost {
public:
    ModeStage()
        : _compositor(this)
    {
        setObjectName(QStringLiteral("modeStage"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        QObject::connect(&_fade, &Tween::valueChanged, this, [this](qreal v) {
            _t = v;
            update();
            emit progressed();
        });
        QObject::connect(&_fade, &Tween::finished, this, [this] {
            _t = 1;
            _old = QPixmap();
            _compositor.setActive(false);
            update();
            emit progressed();
        });
    }
    qreal contentOpacity() const override { return _compositor.active() ? _t : 1.0; }
    qreal contentOffset() const override
    {
        return _compositor.active() ? (1 - _t) * signInLook.modeRise * height() : 0.0;
    }
    QWidget *column() const { return _column; }
    // Progress of the cross-fade (1 when still).
    qreal progress() const { return _t; }
    bool fading() const { return _fade.running(); }

    // A picture of the column on screen, glows included, for fading it out.
    QPixmap snapshot() const
    {
        if (!_column || !isVisible())
            return {};
        const qreal dpr = devicePixelRatioF();
        QPixmap picture(_column->size() * dpr);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            Decor::paintInside(p, _column);
        }
        _column->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        return picture;
    }

    // Replaces the column; with a picture of the old one, the new one fades in over it.
    void setColumn(QWidget *column, const QPixmap &old)
    {
        if (_fade.running())
            _fade.jumpTo(1); // ends the fade in progress
        if (_column) {
            // The old column may be running the tap that got us here.
            _column->hide();
            layout()->removeWidget(_column);
            _column->deleteLater();
        }
        _column = column;
        layout()->addWidget(column);
        column->installEventFilter(this);
        column->show();
        _fitHeight();
        if (old.isNull()) {
            _t = 1;
            _old = QPixmap();
            _compositor.setActive(false);
            update();
            emit progressed();
            return;
        }
        _old = old;
        _t = 0;
        _compositor.setActive(true);
        emit progressed();
        _fade.run(0, 1);
    }

    // Wrapped texts make the column's height depend on its width; the scroll
    // area learns the true height from the minimum set here.
    void _fitHeight()
    {
        if (!_column || !_column->layout())
            return;
        const int w = width() > 0 ? width() : _column->sizeHint().width();
        const int h = _column->layout()->hasHeightForWidth() ? _column->layout()->totalHeightForWidth(w)
                                                             : _column->layout()->totalSizeHint().height();
        setMinimumHeight(h);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == _column && event->type() == QEvent::LayoutRequest)
            _fitHeight();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (event->oldSize().width() != width())
            _fitHeight();
    }
    void paintEvent(QPaintEvent *) override
    {
        if (!_compositor.active())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!_old.isNull()) {
            p.setOpacity(1 - _t);
            p.drawPixmap(QPointF(0, 0), _old);
        }
        p.setOpacity(_t);
        p.translate(0, (1 - _t) * signInLook.modeRise * height());
        _compositor.paint(p);
    }

private:
    QPointer<QWidget> _column;
    QPixmap _old;
    qreal _t = 1;
    Tween _fade{signInLook.modeFade, settleCurve()};
    ChildCompositor _compositor;
};

// The controls of `widget` that Tab stops at, in reading order: the order of
// the layouts, top to bottom, and of the children where there is no layout.
void collectFocusables(QWidget *widget, QList<QWidget *> &out);

void collectFromLayout(QLayout *layout, QList<QWidget *> &out)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget())
            collectFocusables(w, out);
        else if (QLayout *inner = item->layout())
            collectFromLayout(inner, out);
    }
}

void collectFocusables(QWidget *widget, QList<QWidget *> &out)
{
    if (widget->focusPolicy() & Qt::TabFocus)
        out.append(widget);
    if (widget->layout()) {
        collectFromLayout(widget->layout(), out);
        return;
    }
    for (QObject *child : widget->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            collectFocusables(w, out);
}

} // namespace

// ------------------------------------------------------------ LoginScreen

LoginScreen::LoginScreen(AppState &state, QWidget *parent)
    : QWidget(parent)
    , _state(state)
    , _flow(new SignInFlow(state, this))
    , _phoneInput(new QLineEdit(this))
    , _codeInput(new QLineEdit(this))
    , _linkInput(new QLineEdit(this))
{
    setObjectName(QStringLiteral("loginScreen"));
    _phoneInput->setObjectName(QStringLiteral("phoneInput"));
    _codeInput->setObjectName(QStringLiteral("codeInput"));
    _linkInput->setObjectName(QStringLiteral("linkInput"));
    for (QLineEdit *input : {_phoneInput, _codeInput, _linkInput})
        input->hide();
    connect(_phoneInput, &QLineEdit::textChanged, _flow, &SignInFlow::setPhone);
    connect(_codeInput, &QLineEdit::textChanged, _flow, &SignInFlow::setCode);
    connect(_linkInput, &QLineEdit::textChanged, _flow, &SignInFlow::setLink);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("loginScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useThinScrollBars(_scroll);
    _scroll->setAttribute(Qt::WA_TranslucentBackground);
    _scroll->viewport()->setAutoFillBackground(false);
    QPalette pal = _scroll->palette();
    pal.setColor(QPalette::Window, Qt::transparent);
    pal.setColor(QPalette::Base, Qt::transparent);
    _scroll->setPalette(pal);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(kEdge, kEdge, kEdge, kEdge);
    pl->setSpacing(0);
    pl->addStretch(1);
    _stage = new ModeStage;
    pl->addWidget(_stage, 0, Qt::AlignHCenter);
    pl->addStretch(1);
    _scroll->setWidget(page);
    _aurora = new AuroraBackground(0, std::nullopt, _scroll);
    _aurora->setTelevision(_state.isTelevision());
    outer->addWidget(_aurora);

    connect(&_state, &AppState::changed, this, [this] {
        _aurora->setTelevision(_state.isTelevision());
        _sync();
    });
    connect(_flow, &SignInFlow::changed, this, &LoginScreen::_sync);
    _showMode(false);
}

LoginScreen::~LoginScreen()
{
    // The flow goes first: its answers must not reach columns being torn down.
    delete _flow;
    _flow = nullptr;
}

int LoginScreen::columnWidthFor(int width)
{
    if (width >= 1600)
        return 760;
    if (width >= 900)
        return 560;
    return 420;
}

bool LoginScreen::wide() const
{
    return width() >= 1600;
}

int LoginScreen::_widthClass() const
{
    return width() >= 1600 ? 2 : width() >= 900 ? 1 : 0;
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_firstShown)
        return;
    _firstShown = true;
    // After the first frame: a television opens straight into the code.
    QTimer::singleShot(0, this, [this] {
        if (_state.isTelevision() && _flow->mode() == LoginMode::choose)
            spawn(_flow->startDeviceLogin(true));
    });
}

void LoginScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _stage->setFixedWidth(std::max(0, std::min(columnWidthFor(width()), width() - 2 * kEdge)));
    if (_widthClass() != _shownClass)
        _showMode(false);
}

void LoginScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The window back in front (say, after confirming in the Telegram app,
    // which does not make the app inactive): ask at once.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && _flow && _flow->pollKey())
        spawn(_flow->pollOnce());
}

void LoginScreen::_syncInputs()
{
    // The flow keeps the texts; the inputs show them (a refused code is
    // cleared, a pasted link comes in).
    if (_phoneInput->text() != _flow->phone())
        _phoneInput->setText(_flow->phone());
    if (_codeInput->text() != _flow->code())
        _codeInput->setText(_flow->code());
    if (_linkInput->text() != _flow->link())
        _linkInput->setText(_flow->link());
}

void LoginScreen::_syncBusy()
{
    QvButton *button = _column ? _column->mainButton.data() : nullptr;
    if (!button)
        return;
    // A busy button takes no taps; the focus stays on it rather than
    // falling to nothing.
    const bool focused = button->hasFocus();
    button->setBusy(_flow->busy());
    if (focused && !button->hasFocus())
        button->setFocus(Qt::OtherFocusReason);
}

void LoginScreen::_sync()
{
    if (!_flow)
        return;
    _syncInputs();
    if (!_shownMode || *_shownMode != _flow->mode()) {
        _showMode(true);
        return;
    }
    _syncBusy();
    if (_errorLine)
        static_cast<ErrorLine *>(_errorLine.data())->setText(_flow->error(), true);
    if (_column && _column->sync)
        _column->sync(true);
}

void LoginScreen::_showMode(bool animate)
{
    auto *stage = static_cast<ModeStage *>(_stage);
    QWidget *focused = QApplication::focusWidget();
    const bool focusHere = !focused || focused == this || isAncestorOf(focused);
    const bool modeChanged = _shownMode && *_shownMode != _flow->mode();
    _shownClass = _widthClass();
    _shownMode = _flow->mode();
    const QPixmap old = animate ? stage->snapshot() : QPixmap();
    // The inputs outlive the columns: take them out of the old one first.
    for (QLineEdit *input : {_phoneInput, _codeInput, _linkInput}) {
        if (input->parentWidget() != this) {
            input->hide();
            input->setParent(this);
        }
    }
    _syncInputs();
    const login::Context context{*_flow, _state, _phoneInput, _codeInput, _linkInput, wide()};
    Column column;
    switch (_flow->mode()) {
    case LoginMode::choose:
        column = login::chooseColumn(context);
        break;
    case LoginMode::telegramWait:
        column = login::telegramColumn(context);
        break;
    case LoginMode::phone:
        column = login::phoneColumn(context);
        break;
    case LoginMode::code:
        column = login::codeColumn(context);
        break;
    case LoginMode::tv:
        column = login::tvColumn(context);
        break;
    case LoginMode::link:
        column = login::linkColumn(context);
        break;
    }
    auto *line = new ErrorLine;
    column.layout->addWidget(line);
    _errorLine = line;
    _column = std::make_unique<Column>(std::move(column));
    stage->setColumn(_column->widget, old);
    // Tab follows the column from top to bottom.
    QList<QWidget *> order;
    collectFocusables(_column->widget, order);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The new column starts with the state as it is.
    line->setText(_flow->error(), false);
    if (_column->sync)
        _column->sync(false);
    _syncBusy();
    // After a mode change the focus goes to the column's first control
    // rather than wherever the old column left it.
    if (isVisible() && focusHere && (modeChanged || (focused && !focused->isVisible()))) {
        QWidget *target = _column->focus;
        if (!target && !order.isEmpty())
            target = order.first();
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace qv

#include "moc_login_screen.cpp"
