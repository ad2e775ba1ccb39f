#pragma once

#include "base/json.h"

#include <QList>
#include <QString>

namespace qv {

// One message of the support conversation; `items` holds the bot's extra
// entries (links, hand-over to a human) as the backend sent them.
struct ChatMessage {
    QString text;
    bool fromUser = false;
    Json items = Json::array();
};

inline const QString kChatWelcome =
    QStringLiteral("Здравствуйте! Я помощник Quorvel. Расскажите, что случилось, — проверю подписку и подключение.");

} // namespace qv
