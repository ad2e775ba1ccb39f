// The personal link: pasted with one button, or typed into the field.

#include "ui/screens/login/parts.h"

#include "base/async.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/kept_picture.h"

#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace qv::login {

namespace {

// One icon as a view.
class IconView : public QWidget {
public:
    IconView(Icon icon, int size, QColor color)
        : _icon(icon)
        , _size(size)
        , _color(color)
    {
        setFixedSize(size, size);
        markDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintIcon(p, _icon, QRectF(0, 0, _size, _size), _color);
    }

private:
    Icon _icon;
    int _size;
    QColor _color;
};

} // namespace

// The link field is borrowed: c.linkInput belongs to LoginScreen, which takes it back before this
// column is deleted. No sync is set, because the screen itself copies the flow's link into the
// input.
Column linkColumn(const Context &c)
{
    SignInFlow &flow = c.flow;
    Column column = newColumn(LoginMode::link);
    QVBoxLayout *l = column.layout;
    l->addWidget(new Reveal(new IconView(Icon::Link, 64, sky), 0), 0, Qt::AlignHCenter);
    l->addWidget(heading(QStringLiteral("Вход по личной ссылке")));
    l->addWidget(
        centredText(QStringLiteral("Скопируйте ссылку в боте — «Мой аккаунт» —\nи нажмите кнопку ниже"), mutedStyle()));
    l->addSpacing(8);
    auto *paste = wideButton(QStringLiteral("Вставить ссылку"), ButtonKind::primary, Icon::Paste,
                             [&flow] { spawn(flow.linkLogin(true)); });
    paste->setAutofocus(true);
    // The busy state appears on this button even when the sign-in was started from the arrow or
    // the field.
    column.mainButton = paste;
    column.focus = paste;
    l->addWidget(paste);
    // An icon alone has no words, so the same text is set as tooltip and as label.
    auto *go = new IconButton(Icon::ArrowForward, 22, sky, [&flow] { spawn(flow.linkLogin()); });
    go->setObjectName(QStringLiteral("linkGo"));
    go->setToolTip(QStringLiteral("Войти"));
    go->setLabel(QStringLiteral("Войти"));
    // The hints only steer on-screen keyboards, away from capitals and word suggestions that would
    // alter a link; they don't check what is typed. The field's callback and the arrow both call
    // linkLogin() without the paste argument.
    l->addWidget(new Field(
        c.linkInput, QStringLiteral("или вставьте ссылку сюда"),
        Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText, {},
        [&flow] { spawn(flow.linkLogin()); }, bodyStyle, QMargins(18, 14, 18, 14), go));
    l->addWidget(backButton(flow));
    return column;
}

} // namespace qv::login
