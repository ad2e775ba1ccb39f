// Any bytes as the preferences file: reading any key never fails and gives
// a value of the asked type or nothing, and a write after it sticks.
//
// The bytes never touch the disk: they become the one file of a resource
// registered from memory, and the real store (SettingsPreferences, with its
// INI reading) reads it there as it reads a file on disk. The resource is
// read-only, so the writes stay in memory as well.
#include "platform/preferences.h"

#include <QByteArray>
#include <QResource>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A resource in Qt's binary resource format (version 1) holding one file,
// `name`, with `content`, at the root of where it is registered.
QByteArray resourceWith(const QString &name, const QByteArray &content)
{
    constexpr int kHeader = 20;    // "qres", version, tree, data and names offsets
    constexpr int kNode = 14;      // one node of the tree
    constexpr int kTree = kHeader; // the root folder, then the file
    constexpr int kNames = kTree + 2 * kNode;
    const int dataOffset = kNames + 6 + 2 * int(name.size());
    QByteArray out(dataOffset + 4 + content.size(), '\0');
    auto *b = reinterpret_cast<uchar *>(out.data());
    const auto put16 = [b](int at, quint16 v) { qToBigEndian(v, b + at); };
    const auto put32 = [b](int at, quint32 v) { qToBigEndian(v, b + at); };
    std::memcpy(b, "qres", 4);
    put32(4, 1);
    put32(8, kTree);
    put32(12, quint32(dataOffset));
    put32(16, kNames);
    // The root: a folder (flag 2) with one child, node 1.
    put16(kTree + 4, 2);
    put32(kTree + 6, 1);
    put32(kTree + 10, 1);
    // The file: its name is the first of the names, no territory, the C
    // locale (the default rcc writes), its data the first of the data.
    put32(kTree + kNode, 0);
    put16(kTree + kNode + 4, 0);
    put16(kTree + kNode + 6, 0);
    put16(kTree + kNode + 8, 1);
    put32(kTree + kNode + 10, 0);
    // The name: its length, its hash, its UTF-16 units.
    put16(kNames, quint16(name.size()));
    put32(kNames + 2, qt_hash(name));
    for (int i = 0; i < name.size(); ++i)
        put16(kNames + 6 + 2 * i, name.at(i).unicode());
    // The data: its length, its bytes.
    put32(dataOffset, quint32(content.size()));
    std::memcpy(b + dataOffset + 4, content.constData(), size_t(content.size()));
    return out;
}

// Runs `use` on the store reading `content`, as a file of the name `root`.
template <typename Use> void withStoreOf(const QString &root, const QByteArray &content, Use use)
{
    const QByteArray resource = resourceWith(QStringLiteral("prefs.ini"), content);
    const auto *bytes = reinterpret_cast<const uchar *>(resource.constData());
    if (!QResource::registerResource(bytes, root))
        std::abort();
    {
        qv::SettingsPreferences prefs(QLatin1Char(':') + root + QStringLiteral("/prefs.ini"));
        use(prefs);
    }
    QResource::unregisterResource(bytes, root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Once: the store reads what the resource holds (else every input would
    // be an empty file).
    static const bool readsMemory = [] {
        bool read = false;
        withStoreOf(QStringLiteral("/check"), "server=fr\nsmart=false\n", [&](qv::SettingsPreferences &prefs) {
            read = prefs.text(QStringLiteral("server")) == QStringLiteral("fr") &&
                   prefs.boolean(QStringLiteral("smart")) == std::optional<bool>(false);
        });
        return read;
    }();
    if (!readsMemory)
        std::abort();
    // QSettings keeps what it read of a file by the file's name: every input
    // is a file of another name.
    static quint64 count = 0;
    const QString root = QStringLiteral("/input%1").arg(++count);
    withStoreOf(
        root, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), [](qv::SettingsPreferences &prefs) {
            for (const char *key :
                 {"install_id", "onboarded", "server", "smart", "hint_seen", "error_log", "qv_token"}) {
                const QString k = QString::fromLatin1(key);
                (void)prefs.text(k);
                (void)prefs.boolean(k);
                (void)prefs.textList(k);
                (void)prefs.contains(k);
            }
            prefs.setText(QStringLiteral("server"), QStringLiteral("de"));
            if (prefs.text(QStringLiteral("server")) != QStringLiteral("de"))
                std::abort();
            prefs.setTextList(QStringLiteral("error_log"), {QStringLiteral("a"), QStringLiteral("б")});
            if (prefs.textList(QStringLiteral("error_log")) != QStringList({QStringLiteral("a"), QStringLiteral("б")}))
                std::abort();
        });
    return 0;
}
