// The support tab on the real widget against the stand-in service: the
// report row, the prefilled message, items, the input, the lazily built
// list, the bubbles' sizes and the typing dots.

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "state/error_log.h"
#include "support/fake_engine.h"
#include "support/test_support.h"
#include "ui/root.h"
#include "ui/screens/support/chat_list.h"
#include "ui/screens/support/chat_views.h"
#include "ui/screens/support/support_look.h"
#include "ui/screens/support/support_tab.h"
#include "ui/widgets/button.h"
#include "ui/widgets/pressable.h"
#include "ui/widgets/reveal.h"

#include <QAccessible>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QtTest>

using namespace qv;
using namespace qvtest;
using support::Bubble;
using support::ChatList;
using support::Typing;

namespace {

// A signed-in app on the stand-in service and its support tab in a window.
struct Rig {
    // Members are destroyed in reverse order of declaration, so the window, the state and the
    // server are gone before this puts the environment back.
    qv::EnvironmentOverride env; // first made, last restored
    TempPlatform platform{TempPlatform::Keychain::Memory};
    ShortTimings timings;
    DevServer server;
    std::unique_ptr<AppState> state;
    // Declared after the state and so destroyed before it: the tab is a child of this window and
    // goes with it while the AppState attached to the window still exists.
    std::unique_ptr<QWidget> window;
    // A watching pointer, not an owner: it turns null when the window deletes the tab. It is null
    // until open() too, and type(), enter() and bubble() use it unchecked, so open() has to come
    // first.
    QPointer<SupportTab> tab;

    // Failures here end the whole run with qFatal. A QVERIFY would just return from the
    // constructor, and the test would go on with a half-built rig.
    Rig()
    {
        if (!server.start())
            qFatal("the stand-in service did not start");
        // The origin and the timings are set before the AppState is made, so nothing it does at
        // start-up can see other values.
        env->backendOrigin = server.origin();
        env->motionScale = 0.2;
        // Longer than any test here runs, so a periodic sync does not fall into the middle of one.
        timings.t.syncPeriod = 1h;
        AppActivity::instance().didChangeAppLifecycleState(AppActivity::Lifecycle::Resumed);
        state = std::make_unique<AppState>(std::make_unique<FakeEngine>());
        if (!run(state->init()).ok())
            qFatal("init failed");
        const auto [status, body] = server.request("POST", "/dev/session", R"({"account":"demo"})");
        // The session answer is cut down to its token, the one field handed to saveToken.
        Json answer = Json::object();
        answer["token"] = Json::parse(body.toStdString())["token"];
        // The status is tested first: on anything but 200 the right side is skipped and no token
        // is saved.
        if (status != 200 || !run(state->saveToken(answer)).ok())
            qFatal("no sign-in");
        window = std::make_unique<QWidget>();
        // open() gives SupportTab no state, just this window as its parent, so the state has to be
        // attached before the tab is made.
        AppScope::attach(window.get(), *state);
    }
    // Makes the tab and shows the window. What the tab should find at its start, such as stored
    // errors, a prepared message or a replaced clipboard, is set up by the tests before this call.
    SupportTab *open(QSize size = QSize(1000, 760))
    {
        window->resize(size);
        tab = new SupportTab(window.get());
        // The window has no layout, so the tab gets its size by hand; a later resize of the window
        // would not reach it.
        tab->setGeometry(QRect(QPoint(0, 0), size));
        window->show();
        return tab;
    }
    void mode(const char *mode)
    {
        // The word goes into the JSON unescaped, so it must not contain quotes or backslashes.
        server.request("POST", "/dev/support-mode", QByteArray("{\"mode\":\"") + mode + "\"}");
    }
    // Asks the service, not the app, what arrived, so the tests compare the text that really went
    // over the connection. Each call is a fresh request, which lets QTRY_COMPARE poll it until the
    // message is there.
    QStringList received()
    {
        const auto [status, body] = server.request("GET", "/dev/support-messages");
        const Json answer = Json::parse(body.toStdString());
        QStringList out;
        for (const Json &m : answer["messages"])
            out << QString::fromStdString(m.get<std::string>());
        return out;
    }
    // Sends one UTF-16 unit per key press, so a character made of two units, such as an emoji,
    // would arrive as two halves. The texts typed in these tests have none.
    void type(const QString &text)
    {
        tab->input()->setFocus();
        // As a keyboard types it, one character at a time (Cyrillic included).
        for (const QChar c : text) {
            // The key code is 0 and the character travels as the event's text, which is what a
            // text editor inserts. That way letters with no Qt key constant of their own can be
            // typed.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(tab->input(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(tab->input(), &release);
        }
    }
    // Return alone sends the message; with Shift it adds a line break, as input() checks.
    void enter(Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(tab->input(), Qt::Key_Return, mods); }
    // The bubble of message `index`, built now (inside its entrance or not).
    Bubble *bubble(int index) const
    {
        // Null while the row is not built, since the list makes widgets just for the rows near the
        // viewport. Tests therefore wait for a bubble with QTRY_VERIFY before they use it.
        QWidget *row = tab->list()->rowWidget(index);
        if (!row)
            return nullptr;
        // A row is either the bubble itself or a wrapper around it, such as the Reveal that plays
        // its entrance; the search below handles the wrapper. The widget belongs to the list and
        // can go when its row scrolls out of view, so ask again instead of keeping the pointer.
        if (auto *b = qobject_cast<Bubble *>(row))
            return b;
        return row->findChild<Bubble *>();
    }
};

// Even indexes are answers and odd ones the user's questions, so message 0 is an answer, as in a
// real chat that opens with the welcome. Long answers between short questions give rows of
// different heights, which a list that assumed one height for each row would get wrong.
QList<ChatMessage> conversation(int count)
{
    QList<ChatMessage> chat;
    for (int i = 0; i < count; ++i) {
        ChatMessage m;
        m.fromUser = i % 2 == 1;
        m.text = m.fromUser ? QStringLiteral("Вопрос номер %1").arg(i)
                            : QStringLiteral("Ответ номер %1: проверьте подключение, выберите другую страну или "
                                             "«Автовыбор», и напишите, если не поможет.")
                                  .arg(i);
        chat.append(m);
    }
    return chat;
}

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added; QFETCH reads the columns by name, so names and types must match in both. Each run
// makes its own Rig or bare widgets, and none relies on an earlier one.
class TestSupportTab : public QObject {
    Q_OBJECT
private slots:
    void reportRow_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::newRow("ticked: the report goes and the row goes") << true;
        QTest::newRow("unticked: the text alone, the row stays") << false;
    }
    void reportRow()
    {
        QFETCH(bool, tick);
        Rig rig;
        const QStringList errors{QStringLiteral("первая ошибка https://x.example/a"), QStringLiteral("вторая"),
                                 QStringLiteral("третья")};
        // The errors are added after the Rig is made and before the tab is opened. The exact count
        // checked below relies on a new Rig starting with an empty log.
        for (const QString &e : errors)
            ErrorLog::add(e);
        // Copied now because a ticked send empties the log. The expected text is built from this
        // copy and not from the raw strings, so it matches whatever form the log keeps.
        const QStringList stored = ErrorLog::recent();
        QCOMPARE(stored.size(), 3);
        SupportTab *tab = rig.open();
        Pressable *row = tab->attachRow();
        QVERIFY(row);
        QVERIFY(row->isVisible());
        QCOMPARE(row->label(), QStringLiteral("Приложить отчёт об ошибках программы к сообщению"));
        // The optional must hold false: a check box that is off, as opposed to a row with no check
        // state at all.
        QCOMPARE(row->checked(), std::optional<bool>(false));
        // The same node is asked again after the tick. state() is worked out at each call, so it
        // follows the row.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QVERIFY(node->state().checkable);
        QVERIFY(!node->state().checked);
        if (tick) {
            row->activate();
            QCOMPARE(row->checked(), std::optional<bool>(true));
            QVERIFY(node->state().checked);
            QVERIFY(tab->attachReport());
        }
        rig.type(QStringLiteral("Не подключается"));
        rig.enter();
        QTRY_COMPARE(rig.received().size(), 1);
        const QString sent = rig.received().first();
        if (tick) {
            // The whole message is compared with the one ErrorLog builds, and the next line pins
            // the heading and the count, so a change in withReport cannot pass unnoticed on both
            // sides.
            QCOMPARE(sent, ErrorLog::withReport(QStringLiteral("Не подключается"), stored));
            QVERIFY(sent.contains(QStringLiteral("\n\nОтчёт об ошибках программы (3):\n")));
            QVERIFY(ErrorLog::recent().isEmpty());
            // Asked of the tab again instead of using the earlier pointer, because the row's
            // widget may have been deleted once the report was sent.
            QVERIFY(!tab->attachRow());
            QVERIFY(tab->report().isEmpty());
        } else {
            QCOMPARE(sent, QStringLiteral("Не подключается"));
            QCOMPARE(ErrorLog::recent(), stored);
            QVERIFY(tab->attachRow());
            QVERIFY(tab->attachRow()->isVisible());
        }
        QVERIFY(tab->input()->toPlainText().isEmpty());
        // Waits for the answer, so that the rig is not torn down with a request still in flight.
        QTRY_VERIFY(!rig.state->chatBusy());
    }

    void reportCountInTheRow_data()
    {
        QTest::addColumn<int>("stored");
        QTest::newRow("none: no row") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void reportCountInTheRow()
    {
        QFETCH(int, stored);
        Rig rig;
        for (int i = 0; i < stored; ++i)
            ErrorLog::add(QStringLiteral("ошибка %1").arg(i));
        SupportTab *tab = rig.open();
        QCOMPARE(tab->report().size(), stored);
        // Stored errors alone do not attach a report: it stays off until the row is ticked.
        QVERIFY(!tab->attachReport());
        // With nothing stored there is no row at all, not one that says (0). The return matters,
        // since the rest reads the row.
        if (stored == 0) {
            QVERIFY(!tab->attachRow());
            return;
        }
        QVERIFY(tab->attachRow());
        // The row's words, as drawn and as described to assistive technology.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(tab->attachRow());
        QCOMPARE(node->text(QAccessible::Description),
                 QStringLiteral("Приложить отчёт об ошибках (%1) — без ссылок и ключей").arg(stored));
    }

    void prefillGoesOutWithoutATap()
    {
        Rig rig;
        const QString prepared = QStringLiteral("Не получается подключиться. Нет связи с сервером");
        // Has to come before open(): the tab finds the prepared message at its start and sends it
        // with no key or button pressed.
        rig.state->prepareSupportMessage(prepared);
        SupportTab *tab = rig.open();
        QTRY_COMPARE(rig.received(), QStringList{prepared});
        // The prepared message is used up by the sending, so it is not left there for a tab opened
        // later.
        QVERIFY(!rig.state->supportPrefill());
        // Index 0 is the welcome, 1 the message just sent and 2 the answer, hence the size of 3
        // awaited below.
        QCOMPARE(rig.state->chat()[1].text, prepared);
        QVERIFY(tab->input()->toPlainText().isEmpty());
        QTRY_COMPARE(rig.state->chat().size(), 3);
    }

    void itemsCopyAndOpen()
    {
        Rig rig;
        auto launcher = std::make_shared<RecordingUrlLauncher>();
        auto clip = std::make_shared<MemoryClipboard>();
        rig.platform.services.urlLauncher = launcher;
        rig.platform.services.clipboard = clip;
        SupportTab *tab = rig.open();
        rig.type(QStringLiteral("Где моя ссылка?"));
        rig.enter();
        // Welcome, question and answer make 3, so the answer is message 2. Its row may be built a
        // little later than the message is added, hence the second wait.
        QTRY_COMPARE(rig.state->chat().size(), 3);
        QTRY_VERIFY(rig.bubble(2));
        auto *box = rig.bubble(2)->findChild<support::LinkBox *>();
        QVERIFY(box);
        // The expected link is fetched from the service separately, so the box is checked against
        // the account's real link and not against the text of the answer.
        const auto [st, linkBody] = rig.server.request("GET", "/dev/link?account=demo");
        const QString link = QString::fromStdString(Json::parse(linkBody.toStdString())["link"].get<std::string>());
        QCOMPARE(box->link(), link);
        box->activate();
        QCOMPARE(clip->value, link);

        rig.type(QStringLiteral("Позовите оператора"));
        rig.enter();
        // The second exchange brings the chat from 3 messages to 5, with the new answer at index
        // 4.
        QTRY_COMPARE(rig.state->chat().size(), 5);
        QTRY_VERIFY(rig.bubble(4));
        auto *human = rig.bubble(4)->findChild<QvButton *>(QStringLiteral("humanButton"));
        QVERIFY(human);
        QCOMPARE(human->text(), QStringLiteral("Написать в поддержку"));
        QCOMPARE(human->buttonHeight(), 44);
        QVERIFY(human->kind() == ButtonKind::telegram);
        human->activate();
        // Comparing the whole list also shows that the button opened its address once and that
        // tapping the link box earlier opened nothing.
        QCOMPARE(launcher->opened, QList<QUrl>{QUrl(QStringLiteral("https://t.me/quorvel_support"))});
        Q_UNUSED(tab);
    }

    // Tab goes in reading order: the controls inside the messages from top
    // to bottom, then the attach row, the input and the send button; and
    // Shift+Tab back the same way.
    void tabFollowsReadingOrder()
    {
        Rig rig;
        ErrorLog::add(QStringLiteral("ошибка"));
        // A control before the tab in the window, as the shell's rail is.
        auto *before = new QPushButton(QStringLiteral("before"), rig.window.get());
        // Qt's focus chain starts out in order of creation, so this button, made before the tab,
        // comes ahead of the tab's controls.
        before->setFocusPolicy(Qt::TabFocus);
        SupportTab *tab = rig.open();
        // The tab was made later, so it is stacked above the button and covers it until the button
        // is raised.
        before->raise();
        rig.type(QStringLiteral("Где моя ссылка?"));
        rig.enter();
        QTRY_COMPARE(rig.state->chat().size(), 3);
        rig.type(QStringLiteral("Позовите оператора"));
        rig.enter();
        QTRY_COMPARE(rig.state->chat().size(), 5);
        QTRY_VERIFY(rig.bubble(2) && rig.bubble(4));
        QWidget *link = rig.bubble(2)->findChild<support::LinkBox *>();
        QWidget *human = rig.bubble(4)->findChild<QvButton *>(QStringLiteral("humanButton"));
        QVERIFY(link && human && tab->attachRow());
        // The step from the input to the send button also shows that Tab leaves the text field
        // instead of being typed into it.
        const QList<QWidget *> order{before, link, human, tab->attachRow(), tab->input(), tab->sendButton()};
        // QApplication::focusWidget() is null while no window of the application is active, so the
        // walk cannot start before this.
        rig.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.window.get()));
        before->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), before);
        // The focus is on order[0] already, so press number i has to land on order[i]. The first
        // wrong step ends the test, as later presses would start from the wrong widget.
        for (int i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == order[i],
                     qPrintable(QStringLiteral("step %1: %2")
                                    .arg(i)
                                    .arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                     : QStringLiteral("none"))));
        }
        // The walk forward ended on the last entry, index 5, so the first step back has to reach
        // index 4, the input. Qt reports Shift+Tab as Key_Backtab with Shift held, and that is
        // what is sent.
        for (int i = int(order.size()) - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QVERIFY2(QApplication::focusWidget() == order[i], qPrintable(QStringLiteral("back to %1").arg(i)));
        }
    }

    void onlySomeAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://t.me/quorvel_support" << true;
        QTest::newRow("https page") << "https://quorvel.app/help?topic=vpn#chat" << true;
        // The ending of the path decides, not the query: here the path is /help, and setup.exe is
        // a mere parameter.
        QTest::newRow("https page named like a program in the query") << "https://quorvel.app/help?f=setup.exe" << true;
        QTest::newRow("tg") << "tg://resolve?domain=quorvel_support" << true;
        // Without slashes the address has no host. That is accepted for tg, while an https address
        // with no host is refused below.
        QTest::newRow("tg without slashes") << "tg:resolve?domain=quorvel_support" << true;
        QTest::newRow("tg, capitals") << "TG://resolve?domain=quorvel_support" << true;
        QTest::newRow("http") << "http://quorvel.app/help" << false;
        QTest::newRow("http program") << "http://quorvel.app/support.exe" << false;
        QTest::newRow("https .exe") << "https://quorvel.app/support.exe" << false;
        QTest::newRow("https .EXE") << "https://quorvel.app/Support.EXE" << false;
        QTest::newRow("https .msi") << "https://quorvel.app/dl/helper.msi" << false;
        QTest::newRow("https .bat") << "https://quorvel.app/fix.bat" << false;
        QTest::newRow("https .cmd") << "https://quorvel.app/fix.cmd" << false;
        QTest::newRow("https .ps1") << "https://quorvel.app/fix.ps1" << false;
        QTest::newRow("https .scr") << "https://quorvel.app/photo.scr" << false;
        QTest::newRow("https .vbs") << "https://quorvel.app/a.vbs" << false;
        QTest::newRow("https .lnk") << "https://quorvel.app/a.lnk" << false;
        // The path still ends in .exe; the query and the fragment after it must not hide that.
        QTest::newRow("https .exe with a query") << "https://quorvel.app/support.exe?x=1#y" << false;
        // %2E is an encoded dot, so the ending shows up just in the decoded path.
        QTest::newRow("https .exe, encoded dot") << "https://quorvel.app/support%2Eexe" << false;
        // Windows drops a dot at the end of a file name, so this would still name an .exe file.
        QTest::newRow("https .exe, trailing dot") << "https://quorvel.app/support.exe." << false;
        QTest::newRow("https .exe, trailing slash") << "https://quorvel.app/support.exe/" << false;
        // What stands before the @ is a user name; the host is quorvel.example, although the
        // address reads like t.me.
        QTest::newRow("https with a name before the host") << "https://t.me@quorvel.example/x" << false;
        QTest::newRow("https without host") << "https:///path" << false;
        QTest::newRow("tg without anything") << "tg:" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("file program") << "file:///C:/Windows/System32/cmd.exe" << false;
        // With the C++ escapes resolved this is \\server\share\setup.exe, a network path and not a
        // URL.
        QTest::newRow("smb share") << "\\\\server\\share\\setup.exe" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // An address without a scheme is refused; none is filled in for it.
        QTest::newRow("no scheme") << "t.me/quorvel_support" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlySomeAddressesOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        // No Rig and no service are needed: a lone bubble takes its launcher from the environment.
        qv::EnvironmentOverride env;
        auto launcher = std::make_shared<RecordingUrlLauncher>();
        env->services.urlLauncher = launcher;
        ChatMessage m;
        m.text = QStringLiteral("Напишите специалисту");
        m.items = {{QStringLiteral("human"), url}};
        Bubble bubble(m, 520);
        auto *button = bubble.findChild<QvButton *>(QStringLiteral("humanButton"));
        QVERIFY(button);
        // The button is there for a refused address too, but it has no tap action. It is activated
        // all the same, to show that nothing reaches the launcher.
        QCOMPARE(button->hasTap(), opens);
        button->activate();
        QCOMPARE(launcher->opened.size(), opens ? 1 : 0);
    }

    void itemsOfOtherKindsLeaveAGap()
    {
        ChatMessage plain;
        plain.text = QStringLiteral("Ответ");
        ChatMessage odd = plain;
        odd.items = {{QStringLiteral("video"), QString()}, {QString(), QString()}};
        ChatMessage link = plain;
        link.items = {{QStringLiteral("link"), QStringLiteral("12345")}};
        const int base = Bubble::measure(plain, 520).size.height();
        // Two items of unknown kinds, one of them empty, add 20 pixels in all to the height of the
        // same text without items.
        QCOMPARE(Bubble::measure(odd, 520).size.height(), base + 20);
        Bubble withNumber(link, 520);
        QCOMPARE(withNumber.findChild<support::LinkBox *>()->link(), QStringLiteral("12345"));
    }

    void input_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("shiftEnters");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("sends");
        QTest::newRow("one line") << "Привет" << 0 << 1 << true;
        QTest::newRow("two lines") << "Привет" << 1 << 2 << true;
        QTest::newRow("four lines") << "Привет" << 3 << 4 << true;
        // Six breaks make seven lines of text, yet the field stops growing at four.
        QTest::newRow("no more than four") << "Привет" << 6 << 4 << true;
        QTest::newRow("only spaces") << "    " << 0 << 1 << false;
    }
    void input()
    {
        QFETCH(QString, typed);
        QFETCH(int, shiftEnters);
        QFETCH(int, lines);
        QFETCH(bool, sends);
        Rig rig;
        SupportTab *tab = rig.open();
        // The height is read from the frame around the editor, as that is what grows with the
        // text.
        QWidget *field = tab->input()->parentWidget();
        const int oneLine = field->height();
        rig.type(typed);
        for (int i = 0; i < shiftEnters; ++i) {
            rig.enter(Qt::ShiftModifier);
            rig.type(QStringLiteral("ещё"));
        }
        QCOMPARE(tab->input()->toPlainText().count(QLatin1Char('\n')), shiftEnters);
        // Both heights are rounded up before subtracting, so that padding and rounding cancel for
        // one line. With a line height of 22.5, say, four lines add 90 - 23 = 67 pixels, not 3 *
        // 23 = 69.
        QCOMPARE(field->height(),
                 oneLine + int(std::ceil(lines * bodyStyle.lineHeight())) - int(std::ceil(bodyStyle.lineHeight())));
        const QString before = tab->input()->toPlainText();
        rig.enter();
        if (sends) {
            QTRY_COMPARE(rig.received().size(), 1);
            // The ends are trimmed on sending, while the line breaks inside the text stay.
            QCOMPARE(rig.received().first(), before.trimmed());
            QVERIFY(tab->input()->toPlainText().isEmpty());
            QCOMPARE(field->height(), oneLine);
        } else {
            // There is no event to wait for when nothing should happen, so a wrongly sent message
            // gets a fixed time to arrive.
            spin(100ms);
            QVERIFY(rig.received().isEmpty());
            QCOMPARE(tab->input()->toPlainText(), before);
            // Just the welcome: the spaces were not added to the chat, and they stay in the input.
            QCOMPARE(rig.state->chat().size(), 1);
        }
    }

    void typingShowsWhileTheBotAnswers()
    {
        Rig rig;
        // Shortened before the message goes out, since in this mode the wait ends by the time-out
        // and not by an answer.
        rig.timings.t.supportTimeout = 700ms;
        rig.mode("hang");
        SupportTab *tab = rig.open();
        ChatList *list = tab->list();
        QVERIFY(!list->typingShown());
        // The send button works while a request is in flight, too.
        rig.type(QStringLiteral("Алло"));
        tab->sendButton()->activate();
        QTRY_VERIFY(rig.state->chatBusy());
        QVERIFY(list->typingShown());
        // Welcome, question and the typing row. The indicator counts as a row of the list although
        // it is no message in the chat.
        QCOMPARE(list->rowCount(), 3);
        QTRY_VERIFY(list->typingView());
        Typing *typing = list->typingView();
        QVERIFY(typing->ticking());
        // The typing row is the last, and the list scrolls to it.
        QCOMPARE(list->builtRows().last(), 2);
        QTRY_VERIFY(!list->scrollingToEnd());
        QCOMPARE(list->scrollOffset(), list->maxOffset());
        // A hidden tab does not tick.
        tab->hide();
        QVERIFY(!typing->ticking());
        tab->show();
        QVERIFY(typing->ticking());
        // The answer (here the time-out) replaces the indicator.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.state->chatBusy(), 3000);
        QVERIFY(!list->typingShown());
        QVERIFY(!list->typingView());
        // Still 3: the typing row went and the message about the failure took its place at index
        // 2.
        QCOMPARE(list->rowCount(), 3);
        QTRY_VERIFY(rig.bubble(2));
        QCOMPARE(rig.bubble(2)->textView()->text(), AppState::kSupportOffline);
    }

    // A bot that takes its time: the answer shows, entered and scrolled to,
    // however long the wait was (before the animations rest, or after), and
    // so does every later one. Times are a thirtieth of the real ones: the
    // rest after 10 s, the time-out of 100 s, answers after 4, 20 and 90 s.
    // Frames come from the window's update requests, as in the app.
    void slowAnswersShow_data()
    {
        QTest::addColumn<int>("delayMs");
        // 4000 / 30 is about 133 ms, below the 333 ms after which animations rest; 667 ms is past
        // it, and 3000 ms leaves 333 ms before the time-out of 3333 ms.
        QTest::newRow("4 s: the dots still hop") << 133;
        QTest::newRow("20 s: the app rests meanwhile") << 667;
        QTest::newRow("90 s: near the time-out") << 3000;
    }
    void slowAnswersShow()
    {
        QFETCH(int, delayMs);
        Rig rig;
        rig.timings.t.restAfter = 333ms;
        rig.timings.t.supportTimeout = 3333ms;
        rig.server.request("POST", "/dev/support-mode",
                           QByteArray("{\"mode\":\"ok\",\"delay_ms\":") + QByteArray::number(delayMs) + "}");
        SupportTab *tab = rig.open();
        QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
        // windowHandle() is null until the native window exists, so this comes after the window is
        // exposed.
        FrameScheduler::instance().setWindow(rig.window->windowHandle());
        // Made after the rig, so it runs before the rig's window is destroyed, also when a failed
        // check returns early. The scheduler, shared by the whole process, is not left holding a
        // dead window.
        const auto unfollow = qScopeGuard([] { FrameScheduler::instance().setWindow(nullptr); });
        ChatList *list = tab->list();
        const QStringList questions{QStringLiteral("Не открываются сайты"), QStringLiteral("Позовите оператора"),
                                    QStringLiteral("Сколько стоит подписка?")};
        for (const QString &question : questions) {
            // Worked out before sending: with only the welcome the size is 1, the question becomes
            // message 1 and the answer message 2. The next round starts from 3 and gives 4.
            const int answerRow = int(rig.state->chat().size()) + 1;
            rig.type(question);
            AppActivity::instance().poke(); // the user's key press
            rig.enter();
            QTRY_VERIFY(list->typingShown());
            QTRY_VERIFY_WITH_TIMEOUT(!rig.state->chatBusy(), 8000);
            QCOMPARE(int(rig.state->chat().size()), answerRow + 1);
            QVERIFY(!rig.state->chat()[answerRow].text.isEmpty());
            // The time-out text would also be a non-empty answer, so it is ruled out by name.
            QVERIFY(rig.state->chat()[answerRow].text != AppState::kSupportOffline);
            QVERIFY(!list->typingShown());
            // The answer's row has entered and the list rests at its end.
            QTRY_VERIFY(rig.bubble(answerRow));
            QWidget *row = list->rowWidget(answerRow);
            // The bubble exists from the start of the entrance, so finding it does not prove that
            // it can be seen; the wrapper has to have stopped at its full value of 1.
            auto *reveal = qobject_cast<Reveal *>(row);
            QVERIFY(reveal);
            QTRY_VERIFY_WITH_TIMEOUT(!reveal->running() && reveal->value() == 1.0, 3000);
            QTRY_VERIFY_WITH_TIMEOUT(!list->scrollingToEnd(), 3000);
            QCOMPARE(list->scrollOffset(), list->maxOffset());
            const QRect shown(row->mapTo(list->viewport(), QPoint(0, 0)), row->size());
            // A row includes the gap below its bubble. The gap is taken off the bottom, so the
            // check asks for the bubble itself to lie within the viewport.
            QVERIFY2(list->viewport()->rect().contains(shown.adjusted(0, 0, 0, -support::supportLook.rowGap)),
                     qPrintable(QStringLiteral("row at %1..%2 of %3")
                                    .arg(shown.top())
                                    .arg(shown.bottom())
                                    .arg(list->viewport()->height())));
        }
    }

    void typingDots_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("dot0");
        QTest::addColumn<double>("dot1");
        QTest::addColumn<double>("dot2");
        QTest::newRow("start: all rest") << 0.0 << 0.0 << 0.0 << 0.0;
        // Each dot has a third of the cycle: up by 4 during the first sixth, down during the
        // second. 1/12 is half of the rise, where the easing gives exactly half, 2.
        QTest::newRow("first half-way up") << 1.0 / 12 << 2.0 << 0.0 << 0.0;
        QTest::newRow("first at the top") << 1.0 / 6 << 4.0 << 0.0 << 0.0;
        QTest::newRow("first down, second starts") << 1.0 / 3 << 0.0 << 0.0 << 0.0;
        // The second dot starts at 1/3. 0.375 is 1/24 later, a quarter of its rise, where the
        // easing has covered about 0.129 of the way: 4 * 0.129 is about 0.5166.
        QTest::newRow("second a quarter up (eased)") << 0.375 << 0.0 << 0.5166 << 0.0;
        QTest::newRow("second at the top") << 0.5 << 0.0 << 4.0 << 0.0;
        QTest::newRow("third at the top") << 5.0 / 6 << 0.0 << 0.0 << 4.0;
        // A quarter of the way down from the top at 5/6, the mirror of the rise: 4 - 0.5166 =
        // 3.4834.
        QTest::newRow("third coming down (eased)") << 0.875 << 0.0 << 0.0 << 3.4834;
    }
    void typingDots()
    {
        QFETCH(double, v);
        QFETCH(double, dot0);
        QFETCH(double, dot1);
        QFETCH(double, dot2);
        const double want[] = {dot0, dot1, dot2};
        // The eased values in the table are rounded to four decimals, so a small tolerance is
        // allowed.
        for (int i = 0; i < 3; ++i)
            QVERIFY2(std::abs(Typing::lift(v, i) - want[i]) < 0.002,
                     qPrintable(QStringLiteral("dot %1: %2").arg(i).arg(Typing::lift(v, i))));
    }

    void bubbleWidths_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("maxWidth");
        // 0.78 of 1200 would be 936, so the cap of 520 applies. 0.78 of 390 is 304.2, cut to 304,
        // and 0.78 of 600 is 468.
        QTest::newRow("wide window: 520") << 1200 << 520;
        QTest::newRow("narrow window: 0.78 of it") << 390 << 304;
        QTest::newRow("at 600") << 600 << 468;
    }
    void bubbleWidths()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, maxWidth);
        Rig rig;
        SupportTab *tab = rig.open(QSize(windowWidth, 760));
        const QString longText = QStringLiteral("Подскажите, пожалуйста, почему после обновления Windows VPN "
                                                "включается, но сайты не открываются, а потом соединение пропадает?");
        rig.type(longText);
        rig.enter();
        QTRY_COMPARE(rig.state->chat().size(), 3);
        QCOMPARE(tab->list()->bubbleMaxWidth(), maxWidth);
        QTRY_VERIFY(rig.bubble(1) && rig.bubble(0) && rig.bubble(2));
        QWidget *viewport = tab->list()->viewport();
        for (int i = 0; i < 3; ++i) {
            Bubble *b = rig.bubble(i);
            QVERIFY(b->width() <= maxWidth);
            const QRect at(b->mapTo(viewport, QPoint(0, 0)), b->size());
            // The user's messages touch the right edge and the answers the left. QRect::right() is
            // the last pixel inside the rectangle, hence the viewport's width less 1.
            if (b->fromUser())
                QCOMPARE(at.right(), viewport->width() - 1);
            else
                QCOMPARE(at.left(), 0);
        }
        // A long message wraps in nearly the widest bubble (it shrinks to its
        // longest line); its text is the user's.
        QVERIFY(rig.bubble(1)->width() > maxWidth * 0.8);
        // Taller than one line, so the text did wrap; the last check makes sure the view is high
        // enough for its wrapped text and no line is cut off.
        QVERIFY(rig.bubble(1)->textView()->height() > int(bodyStyle.lineHeight()) + 1);
        QCOMPARE(rig.bubble(1)->textView()->text(), longText);
        QVERIFY(rig.bubble(1)->textView()->height() >=
                rig.bubble(1)->textView()->heightForWidth(rig.bubble(1)->textView()->width()));
    }

    void textIsSelectableAndCopyable()
    {
        qv::EnvironmentOverride env;
        auto clip = std::make_shared<MemoryClipboard>();
        env->services.clipboard = clip;
        ChatMessage m;
        m.text = QStringLiteral("Ключ: abc-123 и ещё слова");
        Bubble bubble(m, 520);
        bubble.show();
        support::ChatText *text = bubble.textView();
        // Drags along y = 5, inside the single line of text, from its first pixel to its last, so
        // the whole text has to be selected.
        QTest::mousePress(text, Qt::LeftButton, {}, QPoint(1, 5));
        QTest::mouseMove(text, QPoint(text->width() - 1, 5));
        QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(text->width() - 1, 5));
        QCOMPARE(text->selectedText(), m.text);
        // "Ключ: " takes positions 0 to 5, so the key of seven characters runs from 6 up to, not
        // including, 13.
        text->select(6, 13);
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clip->value, QStringLiteral("abc-123"));
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(text->selectedText(), m.text);
    }

    void bigAnswersAreCut_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("kind");
        // 48 characters 20,000 times make 960,000; the next text is 16 times 65,536 = 1,048,576
        // characters with no space to wrap at.
        const QString prose = QStringLiteral("Проверьте подключение и выберите другую страну. ").repeated(20000);
        const QString token = QStringLiteral("a1B2c3D4e5F6g7H8").repeated(65536);
        QTest::newRow("1 MB of prose") << prose << 0 << QString();
        QTest::newRow("1 MB without spaces") << token << 0 << QString();
        QTest::newRow("5,000 links") << QStringLiteral("Ссылки:") << 5000 << QStringLiteral("link");
        QTest::newRow("5,000 hand-overs") << QStringLiteral("Операторы:") << 5000 << QStringLiteral("human");
        QTest::newRow("5,000 items of no kind") << QString() << 5000 << QStringLiteral("video");
        // Exactly at the limit of 20, so nothing is cut and no "…" line is due.
        QTest::newRow("all shows: 20 links") << QStringLiteral("Ссылки:") << 20 << QStringLiteral("link");
        // The emoji is two UTF-16 units, and the first is the last unit that still fits. Cutting
        // right at the limit would split the pair, so the cut has to leave the emoji out.
        QTest::newRow("an emoji at the cut stays whole")
            << QStringLiteral("а").repeated(support::chatLimits.chars - 1) + QStringLiteral("😀 и дальше") << 0
            << QString();
    }
    // A bot answer near the API's 4 MB limit adds a bubble of bounded size:
    // its text up to the limit and "…", at most 20 items and a "…" line for
    // the rest. What fits is shown whole.
    void bigAnswersAreCut()
    {
        QFETCH(QString, text);
        QFETCH(int, items);
        QFETCH(QString, kind);
        ChatMessage m;
        m.text = text;
        for (int i = 0; i < items; ++i)
            m.items.append({kind, QStringLiteral("https://quorvel.app/s/%1").arg(i)});
        // The list is given the address of this chat, so the chat is declared before the window
        // and outlives the list inside it.
        const QList<ChatMessage> chat{ChatMessage{kChatWelcome, false, {}}, m};
        QWidget window;
        window.resize(1000, 700);
        auto *list = new ChatList(&window);
        list->setGeometry(0, 0, 760, 700);
        window.show();
        list->setChat(&chat, false);
        // At the end of the content the last row is in view, so message 1 has a widget even when
        // it is very tall.
        list->verticalScrollBar()->setValue(list->maxOffset());
        QWidget *row = list->rowWidget(1);
        QVERIFY(row);
        auto *bubble = qobject_cast<Bubble *>(row) ? qobject_cast<Bubble *>(row) : row->findChild<Bubble *>();
        QVERIFY(bubble);
        const int limit = support::chatLimits.chars;
        const QString shown = bubble->textView()->text();
        if (text.size() <= limit) {
            QCOMPARE(shown, text);
        } else {
            QVERIFY(shown.endsWith(QStringLiteral("…")));
            // Without its "…" the shown text must be an exact beginning of the answer, with
            // nothing reworded or dropped in between.
            QVERIFY(text.startsWith(shown.chopped(1)));
            QVERIFY(shown.size() <= limit + 1);
            // The unit just before the "…" must not be the first half of a pair, which would show
            // as a broken character.
            QVERIFY(!shown.at(shown.size() - 2).isHighSurrogate());
        }
        const int shownItems = std::min(items, support::chatLimits.items);
        QCOMPARE(bubble->metrics().itemsShown, shownItems);
        QCOMPARE(bubble->metrics().itemsCut, items > support::chatLimits.items);
        if (kind == QLatin1String("link"))
            QCOMPARE(int(bubble->findChildren<support::LinkBox *>().size()), shownItems);
        if (kind == QLatin1String("human"))
            QCOMPARE(int(bubble->findChildren<QvButton *>().size()), shownItems);
        // A few thousand pixels at most (the whole of 1 MB would be some
        // hundred thousand, in any font), and the list built only a few rows' widgets.
        QVERIFY2(list->contentHeight() < 10000, qPrintable(QString::number(list->contentHeight())));
        // A bound on widgets of any kind in the bubble: at 20 items it is 20 * 4 + 4 = 84, far
        // from the thousands that 5,000 items would need.
        QVERIFY(bubble->findChildren<QWidget *>().size() <= support::chatLimits.items * 4 + 4);
    }

    void longConversationBuildsOnlyVisibleRows()
    {
        qv::EnvironmentOverride env;
        env->reducedMotion = true;
        const QList<ChatMessage> chat = conversation(2000);
        QWidget window;
        window.resize(1000, 700);
        auto *list = new ChatList(&window);
        list->setGeometry(0, 0, 760, 700);
        window.show();
        list->setChat(&chat, false);
        QCOMPARE(list->messageCount(), 2000);
        // The expected height comes from measuring each message without a widget, at the cap of
        // 520 (0.78 of 760 would be more), plus the gap of 10 below each row.
        int sum = 0;
        for (const ChatMessage &m : chat)
            sum += Bubble::measure(m, 520).size.height() + 10;
        QCOMPARE(list->contentHeight(), sum);
        QCOMPARE(list->maxOffset(), sum - list->viewport()->height());
        const int atTop = int(list->builtRows().size());
        // A loose range, because row heights depend on the fonts of the machine; the point is a
        // handful of rows out of 2,000.
        QVERIFY2(atTop > 3 && atTop < 30, qPrintable(QString::number(atTop)));
        QCOMPARE(list->builtRows().first(), 0);
        // Scrolling to the middle drops the first rows and builds the ones there.
        list->verticalScrollBar()->setValue(list->rowTop(1000));
        const QList<int> middle = list->builtRows();
        QVERIFY(middle.contains(1000));
        QVERIFY(!middle.contains(0));
        QVERIFY(middle.size() < 30);
        // The scroll offset was set to this row's top, so the row sits at the very top of the
        // viewport.
        QCOMPARE(list->rowWidget(1000)->y(), 0);
        // Rows that went out of view must not linger as hidden children: the viewport holds as
        // many widgets as there are built rows.
        QCOMPARE(int(list->viewport()->children().size()), int(middle.size()));
        // To the end.
        list->toEnd();
        // The scroll to the end may take some frames, so the offset is awaited and not read at
        // once.
        QTRY_COMPARE(list->scrollOffset(), list->maxOffset());
        QVERIFY(list->builtRows().contains(1999));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included at the
// end, where the class is already known.
QTEST_MAIN(TestSupportTab)
#include "test_support_tab.moc"
