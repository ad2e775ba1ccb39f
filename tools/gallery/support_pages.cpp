// The support tab for the gallery: the greeting, a long conversation, the
// typing indicator, the items of an answer and the attach row, in a window
// 900 pixels wide and in a narrow one.

#include "base/async.h"
#include "base/environment.h"
#include "base/frame_clock.h"
#include "platform/platform.h"
#include "platform/preferences.h"
#include "platform/secure_storage.h"
#include "state/app_state.h"
#include "state/error_log.h"
#include "support/doubles.h"
#include "support/fake_engine.h"
#include "ui/root.h"
#include "ui/screens/support/chat_list.h"
#include "ui/screens/support/support_tab.h"
#include "ui/theme.h"
#include "ui/widgets/pressable.h"

#include <QPainter>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>

#include "gallery_support.h"

using namespace qv;
using qvgallery::pumpFor;
using qvgallery::saveImage;

namespace {

// A backend on the loopback that answers every request at once with
// {"ok": true}, and each support message with the next canned answer (an
// empty one is never answered: the bot is typing).
class CannedBackend : public QTcpServer {
public:
    // Replies are taken from the front, one per chat request. An empty list and an empty entry
    // differ: a list that has run out gives a stock reply, while an empty entry gives none at all.
    QList<QByteArray> answers;

    // Port 0 lets the system pick a free port, which origin() then reads back.
    CannedBackend() { listen(QHostAddress::LocalHost, 0); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

protected:
    // Taking the descriptor here bypasses the server's own queue of pending connections. The
    // socket is a child of the server and goes with it.
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        // A request may arrive in pieces over several readyRead signals, so the bytes are kept
        // between calls; the lambda's copy of the pointer keeps the buffer alive as long as the
        // connection to the signal.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                qsizetype length = 0;
                // Splitting at "\n" leaves a "\r" on the line, which trimmed() drops along with
                // the space: "Content-Length: 42\r" gives 42. A request without this header has
                // length 0.
                for (const QByteArray &line : head.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                // The 4 is the blank line that ends the head. With a head of 120 bytes and a body
                // of 30, nothing is answered until 154 bytes are there.
                if (buffer->size() < end + 4 + length)
                    return;
                buffer->remove(0, end + 4 + length);
                QByteArray body = R"({"ok":true})";
                if (head.contains("/support/chat")) {
                    body = answers.isEmpty() ? QByteArray(R"({"ok":true,"answer":"Понял."})") : answers.takeFirst();
                    // The request is already out of the buffer, so the loop goes on to the next
                    // one and the socket stays open with no reply.
                    if (body.isEmpty())
                        continue;
                }
                // The length counts UTF-8 bytes, not characters, which matters for the Cyrillic
                // answers.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });
    }
};

// Builds the body of one chat reply; without items it still carries an empty array.
QByteArray answer(const QString &text, const Json &items = Json::array())
{
    Json a = Json::object();
    a["ok"] = true;
    a["answer"] = text.toStdString();
    a["items"] = items;
    return QByteArray::fromStdString(a.dump());
}

// An array holding a single object; the innermost braces are its key and value pairs.
const Json kHuman = Json::array({{{"kind", "human"}, {"url", "https://t.me/quorvel_support"}}});
const Json kLink =
    Json::array({{{"kind", "link"}, {"link", "https://quorvel.app/sub/3f9a1c7e5b2d4a8f9e0c1b2a3d4e5f60"}}});

// The window around the tab, as the shell places it: the page background,
// the content at most 760 wide, centred (the tab keeps its own margins).
class Host : public QWidget {
public:
    // Qt no longer clears the background of such a widget, so paintEvent has to fill the whole
    // rectangle.
    Host() { setAttribute(Qt::WA_OpaquePaintEvent); }
    void place(QWidget *tab)
    {
        _tab = tab;
        _layOut();
    }

protected:
    void resizeEvent(QResizeEvent *) override { _layOut(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), bg);
    }

private:
    void _layOut()
    {
        if (!_tab)
            return;
        // At 900 wide the tab gets 760 and starts at x = 70; at 390 it takes the full width from x
        // = 0.
        const int w = std::min(760, width());
        _tab->setGeometry((width() - w) / 2, 0, w, height());
    }
    QWidget *_tab = nullptr;
};

// One picture to take. The fields act in a fixed order: answers, stored error lines, messages, and
// then, with the tab open, lastMessage, tick and after.
struct SupportPage {
    const char *name;
    QList<QByteArray> answers;
    QStringList messages; // sent before the tab opens
    QString lastMessage;  // sent from the tab's input (its answer may never come)
    int reportLines = 0;  // stored error lines
    bool tick = false;    // the attach row ticked
    // Runs as the last change before the picture; may be empty.
    std::function<void(SupportTab &)> after;
};

// Sends one message at a time and waits for its reply, so that messages and canned answers pair up
// in order. The wait ends only when the chat is no longer busy, so a message that gets no answer
// belongs in lastMessage.
void sendAll(AppState &state, const QStringList &messages)
{
    for (const QString &m : messages) {
        spawn(state.sendSupport(m));
        while (state.chatBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

} // namespace

void saveSupportPages(const QString &out)
{
    const QStringList longTalk{
        QStringLiteral("Здравствуйте! VPN включается, но сайты не открываются."),
        QStringLiteral("Выбрал Германию — то же самое."),
        QStringLiteral("Ок, попробую автовыбор"),
        QStringLiteral("Где моя ссылка?"),
        QStringLiteral("Спасибо! А сколько дней осталось?"),
        QStringLiteral("Позовите человека, пожалуйста"),
    };
    // One answer for each line of longTalk, in the same order.
    const QList<QByteArray> longAnswers{
        answer(QStringLiteral("Давайте проверим по шагам: 1) выключите и включите VPN; 2) выберите другую страну или "
                              "«Автовыбор»; 3) если не помогло — напишите специалисту, приложив отчёт об ошибках."),
               kHuman),
        answer(QStringLiteral("Тогда попробуйте «Автовыбор»: он подберёт самый быстрый сервер.")),
        answer(QStringLiteral("Хорошо, жду.")),
        answer(QStringLiteral("Вот ваша личная ссылка — нажмите, чтобы скопировать. Если ею поделились, смените её в "
                              "профиле: старая перестанет работать."),
               kLink),
        answer(QStringLiteral("Подписка активна: осталось 23 дня. Продлить можно во вкладке «Подписка» — от "
                              "199\u00A0₽ в месяц, без автосписаний.")),
        answer(QStringLiteral("Зову специалиста — напишите ему в Telegram, он ответит в течение часа."), kHuman),
    };
    const SupportPage pages[] = {
        {"greeting", {}, {}, {}, 0, false, {}},
        {"conversation", longAnswers, longTalk, {}, 0, false, {}},
        {"conversation-top",
         longAnswers,
         longTalk,
         {},
         0,
         false,
         [](SupportTab &tab) { tab.list()->verticalScrollBar()->setValue(0); }},
        {"typing",
         {QByteArray()},
         {},
         QStringLiteral("Не получается подключиться. Нет связи с сервером"),
         0,
         false,
         {}},
        {"items",
         {answer(QStringLiteral("Вот ваша личная ссылка — нажмите, чтобы скопировать."), kLink),
          answer(QString(), kHuman)},
         {QStringLiteral("Где моя ссылка?"), QStringLiteral("Позовите человека")},
         {},
         0,
         false,
         {}},
        {"attach",
         {},
         {},
         {},
         3,
         false,
         [](SupportTab &tab) {
             tab.input()->setPlainText(QStringLiteral("Не подключается с утра,\nпомогите"));
             tab.input()->setFocus();
         }},
        {"attach-ticked", {}, {}, {}, 3, true, {}},
    };
    // Four window sizes times seven pages make 28 pictures.
    for (const auto &[label, w, h] : {std::tuple{"900", 900, 760}, std::tuple{"narrow", 390, 844},
                                      std::tuple{"1280x720", 1280, 720}, std::tuple{"360x480", 360, 480}}) {
        for (const SupportPage &page : pages) {
            // Everything is built afresh for each page, so no chat or preference carries over from
            // the one before. The services and the origin are set before AppState exists, so that
            // init() already works with them. Locals are destroyed in reverse order: the state
            // goes before the backend, and the override goes last.
            EnvironmentOverride env;
            env->services.preferences = std::make_shared<MemoryPreferences>();
            env->services.secureStorage = std::make_shared<MemorySecureStorage>();
            env->services.urlLauncher = std::make_shared<RecordingUrlLauncher>();
            env->services.clipboard = std::make_shared<MemoryClipboard>();
            CannedBackend backend;
            backend.answers = page.answers;
            env->backendOrigin = backend.origin();
            AppState state(std::make_unique<qvtest::FakeEngine>());
            spawn(state.init());
            // The backend lives on this same thread, so waiting has to run the event loop; a
            // blocking wait would keep the backend from answering.
            while (!state.ready())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            for (int i = 0; i < page.reportLines; ++i)
                ErrorLog::add(QStringLiteral("Не удалось подключиться: соединение сброшено (%1)").arg(i + 1));
            // The history is complete before the tab is built, so the tab opens on a finished
            // conversation.
            sendAll(state, page.messages);
            Host host;
            AppScope::attach(&host, state);
            host.resize(w, h);
            auto *tab = new SupportTab(&host);
            host.place(tab);
            host.show();
            pumpFor(100, true);
            // This message goes through the real input and button, and nothing waits for its
            // reply, so the typing page can be captured while the chat is still busy.
            if (!page.lastMessage.isEmpty()) {
                tab->input()->setPlainText(page.lastMessage);
                tab->sendButton()->activate();
            }
            // The row may be absent, hence the null check.
            if (page.tick && tab->attachRow())
                tab->attachRow()->activate();
            if (page.after)
                page.after(*tab);
            pumpFor(900, true);
            // Page and size make the name, for example "support-typing-narrow".
            saveImage(host.grab().toImage(), out,
                      QStringLiteral("support-%1-%2").arg(QLatin1String(page.name), QLatin1String(label)));
            // The tab goes first, while the host, state and backend still exist, and the loop then
            // runs once more before they are destroyed.
            delete tab;
            pumpFor(20);
        }
    }
}
