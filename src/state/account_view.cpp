#include "state/account_view.h"

namespace qv::account {

const Json &subscription(const std::optional<Json> &me)
{
    static const Json empty = Json::object();
    if (!me)
        return empty;
    const Json *s = field(*me, "subscription");
    return s && s->is_object() ? *s : empty;
}

bool active(const Json &sub)
{
    return boolField(sub, "active").value_or(false);
}

qint64 daysLeft(const Json &sub)
{
    return intField(sub, "days_left").value_or(0);
}

std::optional<QString> personalLink(const Json &sub)
{
    if (auto link = textField(sub, "personal_link"))
        return link;
    return textField(sub, "link");
}

Json countries(const Json &servers)
{
    Json list = Json::array();
    // Each entry is viewed as a string-keyed map; anything else cannot be shown.
    if (const Json *all = field(servers, "countries"); all && all->is_array()) {
        for (const Json &entry : *all) {
            if (entry.is_object())
                list.push_back(entry);
        }
    }
    return list;
}

QString serverName(const Json &countries, const QString &id)
{
    const QString automatic = QStringLiteral("Автовыбор");
    if (id == QLatin1String("auto") || !countries.is_array())
        return automatic;
    const std::string wanted = id.toStdString();
    for (const Json &entry : countries) {
        const Json *entryId = field(entry, "id");
        if (entryId && entryId->is_string() && entryId->get_ref<const std::string &>() == wanted)
            return textField(entry, "country").value_or(automatic);
    }
    return automatic;
}

} // namespace qv::account
