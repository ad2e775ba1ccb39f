#pragma once

#include <QString>
#include <QStringList>
#include <exception>

namespace qv {

// Keeps the last ten errors that nothing else handled, as short one-line
// texts with links removed, in the preferences under "error_log". The support
// chat can attach them to a message.
class ErrorLog {
public:
    static constexpr int maxEntries = 10;
    static constexpr int maxLength = 300;

    // Routes the toolkit's event-handler exceptions (QvApplication::notify)
    // and the tasks started by spawn() here. Idempotent.
    static void install();
    static bool installed();

    // Stores one entry; never fails.
    static void add(const std::exception_ptr &error) noexcept;
    static void add(const QString &errorText) noexcept;

    // The error's text form with links replaced and the length capped.
    static QString clean(const std::exception_ptr &error);
    static QString clean(const QString &errorText);

    // The text form of any error: an ApiError or VpnStartError shows its message.
    static QString textOf(const std::exception_ptr &error);

    static QStringList recent();
    static QString withReport(const QString &text, const QStringList &lines);
    static void clear();

    // The hook for an error that escaped asynchronous work: printed, then kept.
    static void uncaught(const std::exception_ptr &error) noexcept;
    // The hook for an error that escaped an event handler: printed, then kept.
    static void toolkitError(const std::exception_ptr &error) noexcept;
};

} // namespace qv
