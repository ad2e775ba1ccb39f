#pragma once

// The sign-in screen: shows a `SignInFlow` (login/flow.h) one mode's column
// at a time, each built by its own builder (choose_mode.cpp, telegram_mode.cpp,
// phone_mode.cpp, tv_mode.cpp, link_mode.cpp), over the aurora.

#include "state/sign_in.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLineEdit;
class QScrollArea;

namespace qv {

class AppState;
class AuroraBackground;
class QvButton;

namespace login {
struct Column;
}

class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(AppState &state, QWidget *parent = nullptr);
    ~LoginScreen() override;

    // The flow the screen shows; its operations are what the controls call.
    SignInFlow &flow() const { return *_flow; }

    // The widest the column may be for a window `width` pixels wide.
    static int columnWidthFor(int width);
    // The largest width class: television-sized windows.
    bool wide() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void _sync();
    void _showMode(bool animate);
    void _syncInputs();
    void _syncBusy();
    int _widthClass() const;

    AppState &_state;
    SignInFlow *_flow;
    // The three text inputs belong to the screen and outlive the columns.
    QLineEdit *_phoneInput;
    QLineEdit *_codeInput;
    QLineEdit *_linkInput;
    AuroraBackground *_aurora = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_stage = nullptr;
    bool _firstShown = false;
    int _shownClass = -1;
    std::optional<LoginMode> _shownMode;
    std::unique_ptr<login::Column> _column;
    QPointer<QWidget> _errorLine;
};

} // namespace qv
