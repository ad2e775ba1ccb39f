#pragma once

// What the builders of the sign-in screen's mode columns share: the context a
// builder reads, the column it hands back, and the small views every mode
// uses. Private to src/ui/screens/login.

#include "state/sign_in.h"
#include "ui/theme.h"
#include "ui/widgets/avatar.h"
#include "ui/widgets/brand_text.h"
#include "ui/widgets/button.h"
#include "ui/widgets/country.h"
#include "ui/widgets/glass.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/logo_mark.h"
#include "ui/widgets/reveal.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_label.h"
#include "ui/widgets/toast.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace qv {

class AppState;

namespace login {

// What a builder reads: the flow, the app's state, the screen's text inputs
// and the width class.
struct Context {
    SignInFlow &flow;
    AppState &state;
    QLineEdit *phoneInput;
    QLineEdit *codeInput;
    QLineEdit *linkInput;
    bool wide; // a window at least 1600 pixels wide
};

// One mode's column, as a builder hands it to the screen. The screen adds
// the error line, keeps the main button's busy state and moves the focus.
struct Column {
    QWidget *widget = nullptr;
    QVBoxLayout *layout = nullptr;
    QPointer<QvButton> mainButton; // shows the flow's busy state
    QPointer<QWidget> focus;       // takes the focus when the column comes in
    // Shows what else of the flow's state the column follows; `animate`
    // false when the column has just been made.
    std::function<void(bool animate)> sync;
};

Column chooseColumn(const Context &c);
Column telegramColumn(const Context &c);
Column phoneColumn(const Context &c);
Column codeColumn(const Context &c);
Column tvColumn(const Context &c);
Column linkColumn(const Context &c);

// An empty column named after the mode.
Column newColumn(LoginMode mode);

TextLabel *centredText(const QString &text, const TextStyle &style);
// A heading, centred, with the heading role for assistive technology.
TextLabel *heading(const QString &text);
// Explanatory text: body style, muted.
TextStyle mutedStyle();
QvButton *wideButton(const QString &label, ButtonKind kind, std::optional<Icon> icon, QvButton::Callback tap);
// "Назад": back to the choice of ways.
QvButton *backButton(SignInFlow &flow);
// An animated emoji, hidden from assistive technology as decoration.
QWidget *emojiView(const QString &name, int size);

// Assistive technology: `widget` is a heading / a decoration it skips.
void markHeading(QWidget *widget);
void markDecorative(QWidget *widget);

// A text field on a given input: dark fill, thin outline that turns brand
// while focused. What is typed goes to the input unchanged.
class Field : public QWidget {
public:
    Field(QLineEdit *controller, const QString &hint, Qt::InputMethodHints keyboard, const QStringList &autofill,
          std::function<void()> onSubmit, const TextStyle &style = bodyStyle.withSize(17),
          QMargins padding = QMargins(18, 16, 18, 16), QWidget *trailing = nullptr);
    ~Field() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QLineEdit> _controller;
    QMetaObject::Connection _submit;
};

} // namespace login
} // namespace qv
