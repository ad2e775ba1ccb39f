// The phone number and the one-time code.

#include "ui/screens/login/parts.h"

#include "base/async.h"
#include "ui/widgets/code_cells.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace qv::login {

// Leaves the column's sync empty, since nothing here follows the flow after it is built; a caller
// has to test it before calling.
Column phoneColumn(const Context &c)
{
    // The callbacks capture the flow itself and not the context, so they stay valid after the
    // context is gone.
    SignInFlow &flow = c.flow;
    Column column = newColumn(LoginMode::phone);
    QVBoxLayout *l = column.layout;
    l->addWidget(heading(QStringLiteral("Вход по номеру")));
    l->addWidget(centredText(QStringLiteral("Пришлём код в Telegram или по SMS."), mutedStyle()));
    l->addSpacing(8);
    // Enter in the field and the button below start the same request. The field takes over the
    // screen's shared input and does not create one.
    l->addWidget(new Field(c.phoneInput, QStringLiteral("+7 999 123-45-67"),
                           Qt::ImhDialableCharactersOnly | Qt::ImhNoPredictiveText, {QStringLiteral("telephoneNumber")},
                           [&flow] { spawn(flow.requestCode()); }));
    column.focus = c.phoneInput;
    l->addSpacing(4);
    auto *get = wideButton(QStringLiteral("Получить код"), ButtonKind::primary, std::nullopt,
                           [&flow] { spawn(flow.requestCode()); });
    column.mainButton = get;
    l->addWidget(get);
    l->addWidget(backButton(flow));
    return column;
}

Column codeColumn(const Context &c)
{
    SignInFlow &flow = c.flow;
    Column column = newColumn(LoginMode::code);
    QVBoxLayout *l = column.layout;
    l->addWidget(heading(QStringLiteral("Введите код")));
    // The text is read from the flow once here and again at each sync, so a note that changes
    // while the column is up still appears.
    auto *note = centredText(flow.codeNote(), mutedStyle());
    note->setObjectName(QStringLiteral("codeNote"));
    l->addWidget(note);
    l->addSpacing(8);
    l->addWidget(new CodeCells(c.codeInput, [&flow] { spawn(flow.verify()); }));
    column.focus = c.codeInput;
    l->addSpacing(4);
    auto *enter =
        wideButton(QStringLiteral("Войти"), ButtonKind::primary, std::nullopt, [&flow] { spawn(flow.verify()); });
    column.mainButton = enter;
    l->addWidget(enter);
    // Goes straight to the phone mode, unlike the back button, which calls the flow's back().
    l->addWidget(wideButton(QStringLiteral("Другой номер"), ButtonKind::ghost, std::nullopt,
                            [&flow] { flow.setMode(LoginMode::phone); }));
    const QPointer<TextLabel> noteRef(note);
    // The closure is kept in the Column, not in the label, so it may be called after the label is
    // deleted; the guarded pointer covers that.
    column.sync = [&flow, noteRef](bool) {
        if (noteRef)
            noteRef->setText(flow.codeNote());
    };
    return column;
}

} // namespace qv::login
