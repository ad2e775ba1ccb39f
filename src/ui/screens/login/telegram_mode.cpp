// The column while the user confirms the sign-in in Telegram.

#include "ui/screens/login/parts.h"

#include "ui/widgets/child_compositor.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/kept_picture.h"

#include <QVBoxLayout>

namespace qv::login {

// Sets no main button, so that pointer stays null and a user of the column has to allow for it.
Column telegramColumn(const Context &c)
{
    SignInFlow &flow = c.flow;
    Column column = newColumn(LoginMode::telegramWait);
    QVBoxLayout *l = column.layout;
    l->addWidget(new Reveal(emojiView(QStringLiteral("sync"), 96), 0), 0, Qt::AlignHCenter);
    l->addWidget(heading(QStringLiteral("Подтвердите вход\nв Telegram")));
    l->addWidget(
        centredText(QStringLiteral("Нажмите «Войти» в боте Quorvel — приложение откроется само."), mutedStyle()));
    l->addSpacing(12);
    // Built with an empty tap. The real one is set by sync, so sync has to run once after the
    // column is made, before the button can do anything.
    auto *again = wideButton(QStringLiteral("Открыть Telegram ещё раз"), ButtonKind::telegram, std::nullopt, {});
    l->addWidget(again);
    QvButton *back = backButton(flow);
    l->addWidget(back);
    // Takes the focus because its tap is there from the start, whatever the flow holds.
    column.focus = back;
    const QPointer<QvButton> againRef(again);
    const QPointer<QvButton> backRef(back);
    // Each call replaces the tap, so the button follows an address that appears or goes away. The
    // tap stores no address and leaves it to the flow.
    column.sync = [&flow, againRef, backRef](bool) {
        if (!againRef)
            return;
        // Enabled only with an address to open.
        againRef->setTap(flow.telegramUrl() ? QvButton::Callback([&flow] { flow.openTelegram(); })
                                            : QvButton::Callback());
    };
    return column;
}

} // namespace qv::login
