// Stand-in for "powershell -NoProfile -NonInteractive -Command SCRIPT" that
// understands just the statements of the tunnel engine's clean-up script:
//
//   Get-Process NAME [-ErrorAction X] [| Where-Object { $_.Path -eq 'PATH' }] | Stop-Process -Force
//   Start-Sleep -Milliseconds N | -Seconds N        (scaled by $QV_SIMCORE_SLEEP_SCALE)
//   Remove-NetRoute -InterfaceAlias 'ALIAS' [-Confirm:$false] [-ErrorAction X]
//
// Strings follow PowerShell's single-quote rules: inside '…' a doubled quote
// stands for one, and the typographic single quotes U+2018…U+201B count as
// quotes too. A process's Path is its executable in Windows form (every "/"
// a "\"), compared without regard to case as -eq does. Matching processes get
// SIGKILL, and their adapters go with them. Every script is appended to
// <state>/powershell.log. A script that does not parse runs nothing.

#include "ps_tokens.h"
#include "sim_state.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdio>

using namespace simcore;

namespace {

int g_exitCode = 0;

void say(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + "\r\n";
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void notRecognized(const QString &name)
{
    say(stderr, QStringLiteral("%1 : The term '%1' is not recognized as the name of a cmdlet, function, script file, "
                               "or operable program.")
                    .arg(name));
    g_exitCode = 1;
}

// The value after a named parameter of a command, or empty.
QString parameter(const QList<Token> &command, const QString &name)
{
    for (qsizetype i = 0; i + 1 < command.size(); ++i)
        if (command.at(i).kind == Token::Word && command.at(i).text.compare(name, Qt::CaseInsensitive) == 0)
            return command.at(i + 1).text;
    return {};
}

QString windowsPath(QString path)
{
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

void stopProcesses(const QString &name, const std::optional<QString> &pathFilter)
{
    const qint64 self = currentProcessId();
    QList<qint64> killed;
    for (qint64 pid : allProcesses()) {
        if (pid == self || !processAlive(pid))
            continue;
        const QString exe = processExecutable(pid);
        if (exe.isEmpty())
            continue;
        QString base = QFileInfo(exe).fileName();
        if (base.endsWith(QLatin1String(" (deleted)")))
            base.chop(10);
        if (base.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
            base.chop(4);
        if (base.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (pathFilter && windowsPath(exe).compare(*pathFilter, Qt::CaseInsensitive) != 0)
            continue;
        if (killProcess(pid))
            killed.append(pid);
    }
    if (killed.isEmpty())
        return;
    StateLock lock;
    for (const Adapter &a : readAdapters())
        if (killed.contains(a.pid))
            removeAdapter(a.name);
}

// Runs one pipeline; one it does not know is reported and skipped.
void runPipeline(const QList<QList<Token>> &pipeline)
{
    const QList<Token> &first = pipeline.first();
    if (first.isEmpty())
        return;
    const QString verb = first.first().text;

    if (verb.compare(QLatin1String("Get-Process"), Qt::CaseInsensitive) == 0) {
        const QString name = first.value(1).text;
        std::optional<QString> pathFilter;
        bool stop = false;
        for (qsizetype i = 1; i < pipeline.size(); ++i) {
            const QList<Token> &stage = pipeline.at(i);
            const QString stageVerb = stage.value(0).text;
            if (stageVerb.compare(QLatin1String("Where-Object"), Qt::CaseInsensitive) == 0) {
                // { $_.Path -eq 'PATH' }
                if (stage.size() != 6 || stage.at(1).kind != Token::Open ||
                    stage.at(2).text.compare(QLatin1String("$_.Path"), Qt::CaseInsensitive) != 0 ||
                    stage.at(3).text.compare(QLatin1String("-eq"), Qt::CaseInsensitive) != 0 ||
                    stage.at(4).kind != Token::String || stage.at(5).kind != Token::Close) {
                    say(stderr, QStringLiteral("Where-Object: this stand-in knows only { $_.Path -eq '...' }"));
                    g_exitCode = 1;
                    return;
                }
                pathFilter = stage.at(4).text;
            } else if (stageVerb.compare(QLatin1String("Stop-Process"), Qt::CaseInsensitive) == 0) {
                stop = true;
            } else {
                notRecognized(stageVerb);
                return;
            }
        }
        if (stop)
            stopProcesses(name, pathFilter);
        return;
    }
    if (verb.compare(QLatin1String("Start-Sleep"), Qt::CaseInsensitive) == 0) {
        double ms = parameter(first, QStringLiteral("-Milliseconds")).toDouble();
        if (const QString s = parameter(first, QStringLiteral("-Seconds")); !s.isEmpty())
            ms = s.toDouble() * 1000;
        QThread::msleep(static_cast<unsigned long>(ms * sleepScale()));
        return;
    }
    if (verb.compare(QLatin1String("Remove-NetRoute"), Qt::CaseInsensitive) == 0) {
        const QString alias = parameter(first, QStringLiteral("-InterfaceAlias"));
        StateLock lock;
        QStringList kept;
        for (const QString &line : readRoutes())
            if (line.section(QLatin1Char('\t'), 1).compare(alias, Qt::CaseInsensitive) != 0)
                kept.append(line);
        writeRoutes(kept);
        return;
    }
    notRecognized(verb);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    qsizetype commandAt = -1;
    for (qsizetype i = 0; i < args.size(); ++i)
        if (args.at(i).compare(QLatin1String("-Command"), Qt::CaseInsensitive) == 0) {
            commandAt = i;
            break;
        }
    if (commandAt < 0 || commandAt + 1 >= args.size()) {
        say(stderr, QStringLiteral("usage: powershell -NoProfile -NonInteractive -Command SCRIPT"));
        return 1;
    }
    const QString script = args.mid(commandAt + 1).join(QLatin1Char(' '));

    QFile log(QDir(stateDirectory()).filePath(QStringLiteral("powershell.log")));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(script.toUtf8() + '\n');
    log.close();

    // A busy or broken system: a script that takes its time, or one that is
    // refused before it changes anything.
    if (const qint64 delay = envInt("QV_SIMCORE_PS_DELAY_MS", 0); delay > 0)
        QThread::msleep(static_cast<unsigned long>(delay));
    if (envInt("QV_SIMCORE_PS_DENY", 0) == 1) {
        say(stderr, QStringLiteral("Remove-NetRoute : Access is denied."));
        return 1;
    }

    QList<Token> tokens;
    if (!tokenize(script, tokens)) {
        say(stderr, QStringLiteral("The string is missing the terminator: '."));
        return 1;
    }
    // Statements at ";", pipeline stages at "|" outside braces.
    using Stage = QList<Token>;
    using Pipeline = QList<Stage>;
    QList<Pipeline> statements{Pipeline{Stage{}}};
    int depth = 0;
    for (const Token &t : std::as_const(tokens)) {
        if (t.kind == Token::Open)
            ++depth;
        else if (t.kind == Token::Close)
            --depth;
        if (depth == 0 && t.kind == Token::Semicolon) {
            statements.append(Pipeline{Stage{}});
        } else if (depth == 0 && t.kind == Token::Pipe) {
            statements.last().append(Stage{});
        } else {
            statements.last().last().append(t);
        }
    }
    if (depth != 0) {
        say(stderr, QStringLiteral("Missing closing '}' in statement block."));
        return 1;
    }
    for (const auto &pipeline : std::as_const(statements))
        runPipeline(pipeline);
    return g_exitCode;
}
