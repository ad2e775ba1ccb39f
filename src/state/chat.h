#pragma once

#include <QList>
#include <QString>

namespace qv {

// One extra entry of a bot answer: its "kind" ("link", "human", or another,
// "" when absent) and its address ("url" for "human", else "link"; as text).
struct ChatItem {
    QString kind;
    QString link;
};

// One message of the support conversation; `items` holds the bot's extra
// entries (links, hand-over to a human) in the order sent.
struct ChatMessage {
    QString text;
    bool fromUser = false;
    QList<ChatItem> items;
};

inline const QString kChatWelcome =
    QStringLiteral("Здравствуйте! Я помощник Quorvel. Расскажите, что случилось, — проверю подписку и подключение.");

} // namespace qv
