#pragma once

// The support tab: the conversation with the service's bot, the optional
// error report and the message input.

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QTextEdit;

namespace qv {

class AppState;
class Pressable;

namespace support {
class ChatList;
class AttachRow;
class InputField;
} // namespace support

// The third tab of the shell. Reads the conversation from AppState (through
// AppScope) and sends with AppState::sendSupport. At creation it offers the
// stored error lines for attachment, and in its first frame it sends the
// message the home tab prepared (AppState::prepareSupportMessage), without a tap.
class SupportTab : public QWidget {
    Q_OBJECT
public:
    explicit SupportTab(QWidget *parent = nullptr);
    ~SupportTab() override;

    support::ChatList *list() const { return _scroll; }
    // The message input (one to four lines; Enter sends, Shift+Enter adds a line).
    QTextEdit *input() const { return _input; }
    Pressable *sendButton() const;
    // The attach row: null while no report is offered.
    Pressable *attachRow() const;
    // The error lines offered for attachment, and whether they go with the next message.
    const QStringList &report() const { return _report; }
    bool attachReport() const { return _attach; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _sync();
    void _send();
    void _toEnd();
    void _takePrefill();
    void _setAttach(bool attach);
    void _layoutBottom();

    AppState &_state;
    QTextEdit *_input;
    support::ChatList *_scroll;
    int _seen = 0;
    QStringList _report;
    bool _attach = false;
    support::InputField *_field;
    Pressable *_sendButton;
    QPointer<support::AttachRow> _attachRow;
    QWidget *_bottomSpace;
    std::optional<int> _prefillRequest;
    bool _unseenWhileHidden = false;
};

} // namespace qv
