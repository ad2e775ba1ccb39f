// The support chat's request: one message to the bot, its answer appended.

#include "base/async.h"
#include "base/environment.h"
#include "platform/network.h"
#include "state/account_view.h"
#include "state/app_state.h"

namespace qv {

namespace {

// The answer's "items" was there but was not a list: the answer is unusable.
struct MalformedItems {};

ChatMessage botAnswer(const Json &answer)
{
    ChatMessage message;
    message.fromUser = false;
    if (const Json *text = field(answer, "answer"))
        message.text = account::textOrJson(*text);
    if (const Json *items = field(answer, "items")) {
        if (!items->is_array())
            throw MalformedItems{};
        message.items.reserve(qsizetype(items->size()));
        for (const Json &item : *items) {
            ChatItem typed;
            typed.kind = textField(item, "kind").value_or(QString());
            if (const Json *link = field(item, typed.kind == QLatin1String("human") ? "url" : "link"))
                typed.link = account::textOrJson(*link);
            message.items.append(std::move(typed));
        }
    }
    return message;
}

} // namespace

QCoro::Task<> AppState::sendSupport(QString text)
{
    text = text.trimmed();
    if (text.isEmpty() || _chatBusy)
        co_return;
    _chat.append(ChatMessage{text, true, {}});
    _chatBusy = true;
    const quint64 request = ++_supportRequest;
    notify();

    ChatMessage reply{kSupportOffline, false, {}};
    try {
        if (!_api)
            throw NetworkError(QStringLiteral("not started"));
        Json body = Json::object();
        body["message"] = toStd(text);
        const Json answer = co_await guarded(
            this, _api->post(QStringLiteral("/support/chat"), std::move(body), timings().supportTimeout));
        reply = botAnswer(answer);
    } catch (const ApiError &e) {
        reply.text = e.message;
    } catch (const TimeoutError &) {
    } catch (const NetworkError &) {
    } catch (const MalformedItems &) {
    }
    // A sign-out during the wait started the conversation afresh: this
    // answer belongs to the one that ended.
    if (!_chatBusy || request != _supportRequest)
        co_return;
    _chat.append(std::move(reply));
    _chatBusy = false;
    notify();
}

} // namespace qv
