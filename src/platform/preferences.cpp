/*
 * Keeps preferences in an INI file through QSettings, with its own reader and writer registered as
 * the file format. On loading, readIni cuts the text into logical lines, undoes the escapes and
 * fills a flat map with keys such as "section/name"; writeIni turns such a map back into text. The
 * setters hand values to QSettings, and the typed getters pass what it holds through textOf,
 * booleanOf or listOf, which give nullopt for an unsuitable value. Await flush after changes to
 * learn whether they were written; it also replaces a QSettings object that has failed.
 */
#include "platform/preferences.h"

#include <QFile>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMetaType>
#include <stdexcept>

namespace qv::preference_values {

// Checks the stored type instead of converting: toString() would turn a bool into "true", while
// this gives nullopt.
std::optional<QString> textOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return std::nullopt;
}

// A bool set in this run can still be a bool in the QVariant, while one loaded by readIni arrives
// as text, so both forms count. The words must match exactly: "True" or "1" gives nullopt.
std::optional<bool> booleanOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::QString) {
        // INI files keep booleans as words.
        const QString s = v.toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

// Lists are kept as the JSON text of an array of strings: QSettings would
// read a one-element list back as a plain string and an empty one as nothing.
std::optional<QStringList> listOf(const QVariant &v)
{
    // readIni makes a QStringList of an unquoted comma list such as a, b, so that form involves no
    // JSON.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8(), &err);
    // A JSON object also parses without an error, hence the separate check for an array.
    if (err.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue &item : doc.array()) {
        // One item of another type rejects the whole list: ["a",1] gives nullopt, not a shortened
        // list.
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

// The inverse of listOf. An empty list becomes [], so it reads back as present but empty rather
// than as absent.
QString encodeList(const QStringList &list)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

namespace {

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Needs a character that isHex accepts. Setting bit 0x20 folds upper case to lower: 'B' (0x42)
// becomes 'b' (0x62), and 'b' - 'a' + 10 is 11.
int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The next logical line from `pos`, as QSettings splits them: blank lines and
// comments (';' first) are skipped, a line break inside quotes or after a
// backslash continues the line, an unquoted ';' ends it (a comment follows).
bool nextLine(QByteArrayView d, qsizetype &pos, QByteArrayView &line, qsizetype &equals)
{
    const qsizetype n = d.size();
    for (;;) {
        while (pos < n && (d[pos] == '\n' || d[pos] == '\r' || d[pos] == ' ' || d[pos] == '\t'))
            ++pos;
        if (pos < n && d[pos] == ';') {
            while (pos < n && d[pos] != '\n' && d[pos] != '\r')
                ++pos;
            continue;
        }
        break;
    }
    if (pos >= n)
        return false;
    // The line starts at a character that is neither blank nor ';', so it is never empty and
    // readIni may call front() on it.
    const qsizetype start = pos;
    equals = -1;
    bool inQuotes = false;
    qsizetype i = pos;
    while (i < n) {
        const char ch = d[i];
        if (ch == '=') {
            // Only the first '=' counts, as an offset from the line's start: a=b=c gives 1, which
            // leaves b=c as the value. Without any '=' it stays -1.
            if (equals < 0)
                equals = i - start;
        } else if (ch == '\n' || ch == '\r') {
            if (!inQuotes)
                break;
        } else if (ch == '\\') {
            // The escaped character is stepped over unseen, so \" does not toggle the quotes and
            // \; does not end the line. A two-byte line break after the backslash is skipped
            // whole, or its second byte would end the line.
            if (i + 1 < n) {
                const char escaped = d[++i];
                if (i + 1 < n && ((escaped == '\n' && d[i + 1] == '\r') || (escaped == '\r' && d[i + 1] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';' && !inQuotes) {
            break;
        }
        ++i;
    }
    line = d.sliced(start, i - start);
    // The line break or ';' that ended the line stays unread; the next call skips it.
    pos = i;
    return true;
}

// A key as QSettings escapes it: %XX and %UXXXX for other characters than
// letters, digits, '_', '-' and '.', a backslash for '/'.
QString unescapedKey(QByteArrayView k)
{
    QString out;
    for (qsizetype i = 0; i < k.size(); ++i) {
        const char ch = k[i];
        if (ch == '\\') {
            out += u'/';
        } else if (ch == '%' && i + 5 < k.size() && k[i + 1] == 'U' && isHex(k[i + 2]) && isHex(k[i + 3]) &&
                   isHex(k[i + 4]) && isHex(k[i + 5])) {
            // Four hex digits make one UTF-16 unit: %U20AC gives 0x2000 | 0 | 0xA0 | 0xC = 0x20AC.
            // A character beyond U+FFFF takes two such groups.
            out += QChar(char16_t((hexValue(k[i + 2]) << 12) | (hexValue(k[i + 3]) << 8) | (hexValue(k[i + 4]) << 4) |
                                  hexValue(k[i + 5])));
            i += 5;
        } else if (ch == '%' && i + 2 < k.size() && isHex(k[i + 1]) && isHex(k[i + 2])) {
            out += QChar(char16_t((hexValue(k[i + 1]) << 4) | hexValue(k[i + 2])));
            i += 2;
        } else {
            // A '%' without enough hex digits after it also ends up here and is kept as it stands.
            out += QLatin1Char(ch);
        }
    }
    return out;
}

// Works on one UTF-16 unit at a time and leaves no character that the line splitter or the key
// parser treats specially: '=' becomes %3D, a space %20 and '%' itself %25.
QByteArray escapedKey(QStringView key)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QByteArray out;
    for (const QChar c : key) {
        const char16_t ch = c.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
                   ch == u'_' || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += digits[ch >> 4];
            out += digits[ch & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(ch >> shift) & 15];
        }
    }
    return out;
}

// A value's text as QSettings reads it: escapes (named, \xHH…, octal, a
// continued line), quotes, and an unquoted comma making a list; spaces around
// an unquoted item are dropped.
QStringList unescapedValue(QByteArrayView v, bool &isList)
{
    QStringList items;
    QString current;
    QByteArray run; // plain bytes, UTF-8, not yet added to `current`
    // Trailing spaces are dropped only beyond this length of `current`. An escape raises it: in
    // a\t followed by a space, the tab sets it to 2, so the space goes and the tab stays.
    qsizetype chopLimit = 0;
    bool inQuotes = false;
    bool quoted = false;
    const auto flush = [&] {
        // The bytes are decoded together because one UTF-8 character may span several. This has to
        // run before an escape adds to `current`, or the text would get out of order.
        if (!run.isEmpty())
            current += QString::fromUtf8(run);
        run.clear();
    };
    const auto chopTrailing = [&] {
        flush();
        qsizetype end = current.size();
        while (end > chopLimit && (current[end - 1] == u' ' || current[end - 1] == u'\t'))
            --end;
        current.truncate(end);
    };
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < v.size() && (v[i] == ' ' || v[i] == '\t'))
            ++i;
    };
    isList = false;
    skipSpaces();
    while (i < v.size()) {
        const char ch = v[i];
        if (ch == '\\') {
            flush();
            // A lone backslash at the end of the value adds nothing.
            if (++i >= v.size())
                break;
            const char e = v[i++];
            static constexpr char named[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                                {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                                {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool done = false;
            for (const auto &pair : named)
                if (e == pair[0]) {
                    current += QLatin1Char(pair[1]);
                    done = true;
                    break;
                }
            if (done) {
            } else if (e == 'x' && i < v.size() && isHex(v[i])) {
                char16_t value = 0;
                // Takes every hex digit that follows and keeps the low 16 bits: \x41 is 'A', but
                // \x41b is U+041B. escapedValue has to write with this in mind.
                while (i < v.size() && isHex(v[i]))
                    value = char16_t((value << 4) | hexValue(v[i++]));
                current += QChar(value);
            } else if (e >= '0' && e <= '7') {
                char16_t value = char16_t(e - '0');
                // Octal digits run on in the same way: \101 gives (1 << 6) | (0 << 3) | 1 = 65, an
                // 'A'.
                while (i < v.size() && v[i] >= '0' && v[i] <= '7')
                    value = char16_t((value << 3) | (v[i++] - '0'));
                current += QChar(value);
            } else if (e == '\n' || e == '\r') {
                // A continued line adds no text, and the second byte of a two-byte line break goes
                // with the first.
                if (i < v.size() && (v[i] == '\n' || v[i] == '\r') && v[i] != e)
                    ++i;
            }
            // Any other escaped character is dropped.
            chopLimit = current.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // Spaces between a closing quote and the next comma are not part of the item.
            if (!inQuotes)
                skipSpaces();
        } else if (ch == ',' && !inQuotes) {
            // Quotes protect an item's outer spaces, so only an item without quotes is trimmed.
            if (!quoted)
                chopTrailing();
            flush();
            isList = true;
            items << current;
            // The text, the chop limit and the quoted mark belong to one item and start over for
            // the next.
            current.clear();
            chopLimit = 0;
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            run += ch;
            ++i;
        }
    }
    if (!quoted)
        chopTrailing();
    flush();
    // The last item is added even when empty, so the result holds at least one and readIni may
    // call front(). For example, a, gives "a" and an empty text.
    items << current;
    return items;
}

// One item's value: "@@…" is a text starting with '@'; "@Name(…)" is a
// serialized value, which this store never writes and never decodes.
std::optional<QString> plainItem(const QString &item)
{
    if (!item.startsWith(u'@'))
        return item;
    if (item.startsWith(QLatin1String("@@")))
        return item.mid(1);
    if (item.endsWith(u')'))
        return std::nullopt;
    return item;
}

QByteArray escapedValue(const QString &text)
{
    QByteArray out;
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    // Doubles a leading '@', which plainItem takes off again. Otherwise the text "@x(1)" would
    // pass for a serialized value and be dropped on reading.
    const QString s = text.startsWith(u'@') ? u'@' + text : text;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t ch = s[i].unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        // After \0 or a \x escape the reader would take a hex digit as part of the number, so the
        // digit is escaped too: U+0001 and 'b' become \x1\x62. The flag stays set because this is
        // again a \x escape.
        if (escapeNextIfHex && ch < 0x80 && isHex(char(ch))) {
            out += "\\x" + QByteArray::number(uint(ch), 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (ch) {
        case u'\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        default:
            if (ch <= 0x1F || ch == 0x7F) {
                out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextIfHex = true;
            } else if (QChar::isHighSurrogate(ch) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                // Both halves of a surrogate pair must be converted together to give one four-byte
                // UTF-8 character.
                out += s.sliced(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(ch)) {
                // An unpaired surrogate has no valid UTF-8 form; written as a number, such as
                // \xd800, it reads back unchanged.
                out += "\\x" + QByteArray::number(uint(ch), 16);
                escapeNextIfHex = true;
            } else {
                out += QString(s[i]).toUtf8();
            }
        }
    }
    // Unquoted, a ';' would end the line, a ',' would split the text into a list, and outer spaces
    // would be trimmed.
    if (needsQuotes || (!out.isEmpty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

} // namespace

bool readIni(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray all = device.readAll();
    QByteArrayView d(all);
    // Left in place, the byte order mark would become part of the first line, and a section header
    // there would not be recognised.
    if (d.startsWith("\xEF\xBB\xBF"))
        d = d.sliced(3);
    QString section; // "" for [General]
    qsizetype pos = 0;
    QByteArrayView line;
    qsizetype equals = -1;
    while (nextLine(d, pos, line, equals)) {
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            // Trims before unescaping, so a space written as %20 at either end survives. Without a
            // closing bracket, the rest of the line is the name.
            section = unescapedKey(line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed());
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        if (equals < 0)
            continue;
        const QString key = unescapedKey(line.first(equals).trimmed());
        if (key.isEmpty())
            continue;
        bool isList = false;
        const QStringList items = unescapedValue(line.sliced(equals + 1), isList);
        QVariant value;
        if (isList) {
            QStringList plain;
            for (const QString &item : items) {
                const std::optional<QString> p = plainItem(item);
                if (!p)
                    break;
                plain << *p;
            }
            // A serialized item stopped the loop early; the whole entry is then dropped rather
            // than stored with items missing.
            if (plain.size() != items.size())
                continue;
            value = plain;
        } else {
            const std::optional<QString> p = plainItem(items.front());
            if (!p)
                continue;
            value = *p;
        }
        // If a key occurs twice, the later value replaces the earlier one.
        map.insert(section.isEmpty() ? key : section + u'/' + key, value);
    }
    // Lines that cannot be used are skipped, so damaged text costs only those entries and is not
    // reported as a failure.
    return true;
}

bool writeIni(QIODevice &device, const QSettings::SettingsMap &map)
{
#ifdef Q_OS_WIN
    const QByteArray eol = "\r\n";
#else
    const QByteArray eol = "\n";
#endif
    // Keys without a '/' go under [General], the rest under their first part.
    QMap<QString, QByteArray> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant &v = it.value();
        QByteArray text;
        if (v.typeId() == QMetaType::Bool) {
            text = v.toBool() ? "true" : "false";
        } else if (v.typeId() == QMetaType::QStringList) {
            // A list read from a file (items after an unquoted comma) goes back as one.
            const QStringList items = v.toStringList();
            // The separating commas stay outside the quotes, while escapedValue quotes an item
            // that contains one, so the reader splits only between items.
            for (qsizetype i = 0; i < items.size(); ++i)
                text += (i ? ", " : "") + escapedValue(items[i]);
        } else if (v.canConvert<QString>()) {
            text = escapedValue(v.toString());
        } else {
            continue; // nothing this store writes
        }
        const qsizetype slash = it.key().indexOf(u'/');
        const QString section = slash < 0 ? QString() : it.key().first(slash);
        // Only the first '/' divides section from key: "a/b/c" goes under [a] as b\c, and readIni
        // joins the parts again.
        sections[section] +=
            escapedKey(slash < 0 ? QStringView(it.key()) : QStringView(it.key()).sliced(slash + 1)) + '=' + text + eol;
    }
    QByteArray out;
    // QMap sorts its keys and the empty one comes first, so [General] leads the file when it
    // exists.
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!out.isEmpty())
            out += eol;
        out += '[' + (it.key().isEmpty() ? QByteArray("General") : escapedKey(it.key())) + ']' + eol + it.value();
    }
    // A short write counts as a failure, which QSettings turns into the error status that flush()
    // checks.
    return device.write(out) == out.size();
}

} // namespace qv::preference_values

namespace qv {

using namespace preference_values;

SettingsPreferences::SettingsPreferences()
    : _settings(_makeSettings())
{
}

// _filePath must stay declared before _settings: members are initialised in that order, and
// _makeSettings() reads the path.
SettingsPreferences::SettingsPreferences(const QString &filePath)
    : _filePath(filePath)
    , _settings(_makeSettings())
{
}

std::unique_ptr<QSettings> SettingsPreferences::_makeSettings() const
{
    // Registered once per process and shared by all objects, since Qt has only a limited number of
    // custom format slots.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("ini"), readIni, writeIni, Qt::CaseSensitive);
    if (_filePath.isEmpty())
        return std::make_unique<QSettings>(format, QSettings::UserScope, QStringLiteral("Quorvel"),
                                           QStringLiteral("quorvel"));
    return std::make_unique<QSettings>(_filePath, format);
}

std::optional<QString> SettingsPreferences::text(const QString &key) const
{
    return textOf(_settings->value(key));
}
std::optional<bool> SettingsPreferences::boolean(const QString &key) const
{
    return booleanOf(_settings->value(key));
}
std::optional<QStringList> SettingsPreferences::textList(const QString &key) const
{
    return listOf(_settings->value(key));
}
bool SettingsPreferences::contains(const QString &key) const
{
    return _settings->contains(key);
}
void SettingsPreferences::setText(const QString &key, const QString &value)
{
    _settings->setValue(key, value);
}
void SettingsPreferences::setBoolean(const QString &key, bool value)
{
    _settings->setValue(key, value);
}
void SettingsPreferences::setTextList(const QString &key, const QStringList &value)
{
    _settings->setValue(key, encodeList(value));
}
void SettingsPreferences::remove(const QString &key)
{
    _settings->remove(key);
}

// Does its work without suspending. Being a coroutine, it delivers PreferencesError through the
// task, so a caller sees the failure only by awaiting it.
QCoro::Task<> SettingsPreferences::flush()
{
    if (_settings->status() != QSettings::NoError) {
        // QSettings keeps its first error for the life of the object, so after
        // one failed write every later one would fail too: carry the values
        // over to a fresh object, which writes them again now.
        std::unique_ptr<QSettings> fresh = _makeSettings();
        // The fresh object starts from what the file holds. Keys that the old object lacks are
        // removed from it, or earlier removals would be undone.
        for (const QString &key : fresh->allKeys())
            if (!_settings->contains(key))
                fresh->remove(key);
        for (const QString &key : _settings->allKeys())
            fresh->setValue(key, _settings->value(key));
        _settings = std::move(fresh);
    }
    _settings->sync();
    // sync() returns no result, so the status is the only sign of a failed write.
    if (_settings->status() != QSettings::NoError)
        throw PreferencesError();
    // The file may hold the sign-in token (when the keychain does not work):
    // readable by its owner only.
    QFile::setPermissions(_settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    co_return;
}

} // namespace qv
