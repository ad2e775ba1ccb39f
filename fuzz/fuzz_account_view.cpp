// Any text as the answer of "/me", "/servers" or "/config", read and kept the
// way the app state does it, on a 256 KiB stack (smaller than any thread the
// app runs on). Nothing may crash or throw, whatever the shape or depth, and
// what the readers give must agree with the answer.
#include "state/account_view.h"

#include "small_stack.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::optional<qv::Json> me;
    try {
        me = qv::parseJson(text);
    } catch (const qv::JsonParseError &) {
        return;
    }
    // As an account answer.
    const qv::Json &sub = qv::account::subscription(me);
    if (!sub.is_object())
        std::abort();
    const bool active = qv::account::active(sub);
    const auto flag = sub.is_object() ? sub.find("active") : sub.end();
    if (active != (flag != sub.end() && flag->is_boolean() && flag->get<bool>()))
        std::abort();
    (void)qv::account::daysLeft(sub);
    if (const auto link = qv::account::personalLink(sub); link && link->isNull())
        std::abort();

    // As the servers list, kept as the state keeps it.
    const qv::Json countries = qv::account::countries(*me);
    if (!countries.is_array())
        std::abort();
    for (const qv::Json &entry : countries) {
        if (!entry.is_object())
            std::abort();
    }
    // The first byte picks which server is looked up: a listed id or another.
    QString id = QStringLiteral("auto");
    if (data[0] % 3 == 1)
        id = QStringLiteral("missing");
    else if (data[0] % 3 == 2 && !countries.empty()) {
        if (auto first = qv::textField(countries.front(), "id"))
            id = *first;
    }
    const QList<qv::Country> typed = qv::account::countryList(countries);
    if (typed.size() != qsizetype(countries.size()))
        std::abort();
    if (qv::account::serverName(typed, id).isEmpty())
        std::abort();

    // The typed account and configuration agree with the readers above.
    const qv::Account account = qv::account::read(*me);
    if (account.subscription.active != active || account.subscription.daysLeft != qv::account::daysLeft(sub))
        std::abort();
    for (const qv::Device &device : account.subscription.devices)
        (void)qv::parseJson(device.id); // sent back as it came
    const qv::PublicConfig typedConfig = qv::account::config(*me);
    if (typedConfig.devices.upper < typedConfig.devices.base)
        std::abort();

    // As the public configuration: stored by moving, compared by its text.
    qv::Json config = std::move(*me);
    (void)qv::compactJson(config);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::onSmallStack(check, data, size);
    return 0;
}
