/*
 * Loads gzip-compressed Lottie animations, draws their frames with rlottie and plays them in small
 * looping widgets. A view asks the shared cache for a name; the load runs on a later turn of the
 * event loop, and the view then takes the composition and follows the common clock while visible.
 * Each tick turns elapsed time into progress and repaints when the frame to show changes. Painting
 * first takes a hold on its composition and edge, then fetches the frame, because frames are kept
 * only for held edges. The frame cache, hold counts and ids are unlocked statics, so all of this
 * belongs on one thread.
 */
#include "ui/widgets/emoji.h"

#include "ui/reduced_motion.h"
#include "ui/widgets/accessibility.h"

#include "base/frame_clock.h"
#include "ui/theme.h"

#include <QCache>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <rlottie.h>
#include <zlib.h>

namespace qv {

namespace {

// A .tgs file is a few kilobytes; anything that inflates beyond this is not one.
constexpr qsizetype kMaxJson = 8 * 1024 * 1024;

// Drawn frames of all compositions, by (composition, edge, frame), of the
// edges places on screen hold; the cost is in kilobytes. The ceiling is a
// safety net: what the screens show (a large emoji's loop and the sign-in
// emblem's four) stays well under it.
struct FrameKey {
    // Composition ids start at 1; 0 stands for no composition in EmojiHold.
    quint64 id;
    int edge;
    int frame;
    bool operator==(const FrameKey &) const = default;
};

size_t qHash(const FrameKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.id, k.edge, k.frame);
}

// Both live as long as the process: compositions held by other statics may
// drop their frames at exit.
QCache<FrameKey, QImage> &frameCache()
{
    // The limit is 24 MB in kilobytes; beyond it QCache evicts the least recently used frames. A
    // 96-pixel frame takes 96 × 96 × 4 bytes, or 36 kB, so about 680 of them fit.
    static auto *cache = new QCache<FrameKey, QImage>(24 * 1024);
    return *cache;
}

// How many places hold each (composition, edge).
QHash<std::pair<quint64, int>, int> &holds()
{
    static auto *h = new QHash<std::pair<quint64, int>, int>;
    return *h;
}

// Drops the kept frames of `id` (at `edge`, or at every edge when 0).
void dropFrames(quint64 id, int edge)
{
    auto &cache = frameCache();
    // The keys are copied first, since entries are removed during the walk.
    const QList<FrameKey> keys = cache.keys();
    for (const FrameKey &k : keys)
        if (k.id == id && (edge == 0 || k.edge == edge))
            cache.remove(k);
}

} // namespace

std::optional<QByteArray> gunzip(const QByteArray &bytes)
{
    // Zeroed fields make zlib use its default allocators, which inflateInit2 reads.
    z_stream zs{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    QByteArray out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        // Only the filled part of the chunk counts, and the call that returns Z_STREAM_END can
        // still deliver bytes. The size check after each chunk limits the overshoot to one chunk.
        out.append(chunk, qsizetype(sizeof chunk - zs.avail_out));
        if (out.size() > kMaxJson) {
            rc = Z_MEM_ERROR;
            break;
        }
        // With the input used up and room left in the chunk, inflate has nothing more to give. A
        // full chunk may still have output waiting, so the loop goes round once more.
        if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR; // the stream ended before its end marker
            break;
        }
    }
    // Every way out of the loop passes here, which frees zlib's state. Only a stream that reached
    // its end marker counts as success; bytes after it are ignored.
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// ------------------------------------------------------------ EmojiComposition

EmojiComposition::~EmojiComposition()
{
    // Ids are not reused, so frames left behind could not be hit again and would just take up
    // room.
    dropFrames(_id, 0);
}

int EmojiComposition::cachedFrames()
{
    return int(frameCache().size());
}

qsizetype EmojiComposition::cachedBytes()
{
    auto &cache = frameCache();
    qsizetype bytes = 0;
    const QList<FrameKey> keys = cache.keys();
    for (const FrameKey &k : keys)
        if (const QImage *img = cache.object(k))
            bytes += img->sizeInBytes();
    return bytes;
}

// Moves this hold to another composition and edge, counting down the old pair and up the new one.
// It stores the id, not a pointer, so letting go works even after the composition is gone. If two
// views hold edge 96, hiding one leaves the count at 1 and the frames stay; hiding the second
// drops them.
void EmojiHold::reset(const EmojiComposition *composition, int edge)
{
    const quint64 id = composition && edge > 0 ? composition->_id : 0;
    // Painting calls this each time, so an unchanged hold must cost nothing and must not drop its
    // own frames.
    if (id == _id && edge == _edge)
        return;
    if (_id != 0) {
        auto &h = holds();
        const auto key = std::make_pair(_id, _edge);
        if (--h[key] <= 0) {
            h.remove(key);
            dropFrames(_id, _edge);
        }
    }
    _id = id;
    _edge = id ? edge : 0;
    if (_id != 0)
        ++holds()[std::make_pair(_id, _edge)];
}

std::shared_ptr<EmojiComposition> EmojiComposition::fromTgs(const QByteArray &bytes, const QString &name)
{
    const auto json = gunzip(bytes);
    if (!json)
        return nullptr;
    return fromJson(*json, name);
}

std::shared_ptr<EmojiComposition> EmojiComposition::fromJson(const QByteArray &json, const QString &name)
{
    static quint64 nextId = 1;
    // The library keeps no copy of its own: this cache decides what stays.
    auto animation = rlottie::Animation::loadFromData(json.toStdString(), name.toStdString(), std::string(), false);
    if (!animation)
        return nullptr;
    size_t w = 0, h = 0;
    animation->size(w, h);
    if (w == 0 || h == 0)
        return nullptr;
    // The constructor is private, which rules out std::make_shared.
    std::shared_ptr<EmojiComposition> c(new EmojiComposition);
    c->_name = name;
    c->_id = nextId++;
    c->_frames = int(animation->totalFrame());
    c->_frameRate = animation->frameRate();
    // A duration of 0 marks a still picture; `_tick` checks for it before dividing.
    c->_duration = c->_frameRate > 0 && c->_frames > 1 ? animation->duration() : 0.0;
    c->_size = QSize(int(w), int(h));
    c->_animation = std::move(animation);
    return c;
}

int EmojiComposition::frameAt(double progress) const
{
    if (_frames <= 1)
        return 0;
    const double p = std::clamp(progress, 0.0, 1.0);
    // With 60 frames, progress 0.5 gives frame 30. Progress 1.0 would give 60, one past the end,
    // hence the cap at 59.
    return std::min(_frames - 1, int(std::floor(p * _frames)));
}

QImage EmojiComposition::renderFrame(int frame, int edge) const
{
    QImage img(edge, edge, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // The surface wraps the image's own pixels, so rlottie draws straight into `img` with no copy.
    // The last argument of renderSync keeps the animation's proportions.
    rlottie::Surface surface(reinterpret_cast<uint32_t *>(img.bits()), size_t(edge), size_t(edge),
                             size_t(img.bytesPerLine()));
    _animation->renderSync(size_t(frame), surface, true);
    return img;
}

int EmojiComposition::frameAt(double progress, int fps) const
{
    if (_frames <= 1 || _duration <= 0 || fps <= 0)
        return frameAt(progress);
    // A loop of 3 s at 24 fps has 72 steps. With 180 frames, progress 0.5 falls on step 36 and
    // shows frame 36 × 180 / 72 = 90.
    const int steps = std::max(1, int(std::lround(_duration * fps)));
    const double p = std::clamp(progress, 0.0, 1.0);
    const int step = std::min(steps - 1, int(std::floor(p * steps)));
    // The tiny addition keeps a quotient that should be whole from rounding down to the frame
    // before.
    return std::min(_frames - 1, int(std::floor((double(step) * _frames) / steps + 1e-9)));
}

QImage EmojiComposition::frameImage(int frame, int edge, qreal devicePixelRatio) const
{
    if (edge <= 0)
        return {};
    // The pixel ratio is not part of the key: one kept picture serves any ratio that leads to the
    // same edge.
    const FrameKey key{_id, edge, frame};
    auto &cache = frameCache();
    if (QImage *hit = cache.object(key)) {
        hit->setDevicePixelRatio(devicePixelRatio); // nothing to do for the usual ratio
        return *hit;
    }
    QImage img = renderFrame(key.frame, edge);
    img.setDevicePixelRatio(devicePixelRatio);
    // Only a size some place shows is kept.
    if (holds().contains(std::make_pair(_id, edge)))
        cache.insert(key, new QImage(img), std::max<qsizetype>(1, img.sizeInBytes() / 1024));
    return img;
}

// ------------------------------------------------------------------ EmojiLoad

void EmojiLoad::_run(const QString &path, const QString &name)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        _result = EmojiComposition::fromTgs(file.readAll(), name);
    // Set before the signal so that listeners see a finished load. A failed one finishes too, with
    // no result.
    _finished = true;
    emit finished();
}

// ---------------------------------------------------------- EmojiCompositions

EmojiCompositions &EmojiCompositions::instance()
{
    static EmojiCompositions compositions;
    return compositions;
}

QString EmojiCompositions::directory() const
{
    if (!_directory.isEmpty())
        return _directory;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/assets/emoji");
}

std::shared_ptr<EmojiLoad> EmojiCompositions::load(const QString &name)
{
    std::shared_ptr<EmojiLoad> entry;
    // The vector runs from least to most recently asked. A hit is taken out and added again at the
    // back; a miss at full capacity first drops the front. Views that hold a dropped load keep it
    // alive through their shared pointer.
    const auto it = std::find_if(_cache.begin(), _cache.end(), [&](const auto &e) { return e.first == name; });
    if (it != _cache.end()) {
        entry = it->second;
        _cache.erase(it);
    } else {
        if (int(_cache.size()) >= kCapacity)
            _cache.erase(_cache.begin());
        entry = std::make_shared<EmojiLoad>();
        ++_reads;
        const QString path = directory() + QLatin1Char('/') + name + QStringLiteral(".tgs");
        // Names come from the app's own code; one with a path in it is no asset.
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
            QTimer::singleShot(0, entry.get(), [e = entry.get(), name] { e->_run(QString(), name); });
        else
            QTimer::singleShot(0, entry.get(), [e = entry.get(), path, name] { e->_run(path, name); });
    }
    _cache.emplace_back(name, entry);
    return entry;
}

QStringList EmojiCompositions::names() const
{
    QStringList out;
    for (const auto &e : _cache)
        out << e.first;
    return out;
}

void EmojiCompositions::clear()
{
    // Views keep the compositions they already show; later requests read the files again.
    _cache.clear();
    _reads = 0;
}

// --------------------------------------------------------------------- QvEmoji

FrameClock &QvEmoji::emojiClock()
{
    // Never deleted, because the views' destructors still use it, even late at exit.
    static FrameClock *clock = new FrameClock(24);
    return *clock;
}

QvEmoji::QvEmoji(const QString &name, qreal size, QWidget *parent)
    : QWidget(parent)
    , _name(name)
    , _size(size)
{
    // An animated emoji is decoration: assistive technology skips it.
    setDecorative(this);
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this] { _sync(); });
    setFocusPolicy(Qt::NoFocus);
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    // If the load is already cached and finished, loadEnded is emitted inside this constructor,
    // before a caller can connect.
    _load();
}

QvEmoji::~QvEmoji()
{
    disconnect(_pendingConn);
    // The clock's callback captures this view, so it must not stay registered after the view is
    // gone.
    emojiClock().removeListener(this);
}

QSize QvEmoji::sizeHint() const
{
    const int edge = int(std::ceil(_size));
    return {edge, edge};
}

void QvEmoji::setName(const QString &name)
{
    if (name == _name)
        return;
    // The view leaves the clock before its composition goes, since following the clock and
    // choosing frames both depend on it. Without a composition, `_setProgress` just stores the 0.
    _stop();
    _name = name;
    _hold.reset();
    _composition.reset();
    _setProgress(0);
    update();
    _load();
}

void QvEmoji::setEmojiSize(qreal size)
{
    if (size == _size)
        return;
    _size = size;
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    update();
}

void QvEmoji::_load()
{
    disconnect(_pendingConn);
    _pending = EmojiCompositions::instance().load(_name);
    if (_pending->isFinished()) {
        _loaded(_pending);
        return;
    }
    // The connection ends with this view, so a late load changes nothing here.
    _pendingConn = connect(_pending.get(), &EmojiLoad::finished, this, [this, load = _pending.get()] {
        if (load == _pending.get())
            _loaded(_pending);
    });
}

void QvEmoji::_loaded(const std::shared_ptr<EmojiLoad> &load)
{
    disconnect(_pendingConn);
    _hold.reset();
    // `load` may refer to `_pending` itself, so its result has to be read before `_pending` is
    // reset.
    _composition = load->result();
    _pending.reset();
    update();
    _sync();
    emit loadEnded();
}

void QvEmoji::_sync()
{
    if (!_composition)
        return;
    if (Qv::calm(this)) {
        // The view must leave the clock first, because the standing picture uses the plain frame
        // mapping: progress 0.6 of 60 frames is frame 36.
        _stop();
        _setProgress(0.6);
        return;
    }
    // Only a view on screen follows the clock.
    if (!_listening && isVisible()) {
        FrameClock &clock = emojiClock();
        _startedAt = clock.value();
        // Set before `_setProgress`, so the first frame is already chosen by the clock's steps.
        // The flag also keeps a repeated `_sync` from restarting a running loop.
        _listening = true;
        _setProgress(0);
        clock.addListener(this, [this] { _tick(); });
    }
}

void QvEmoji::_tick()
{
    if (!_composition || _composition->duration() <= 0)
        return;
    const double elapsed = emojiClock().value() - _startedAt;
    // In a 3 s loop, 7.5 s after the start is 2.5 loops, so the progress is 0.5.
    _setProgress(std::fmod(elapsed / _composition->duration(), 1.0));
}

void QvEmoji::_stop()
{
    if (_listening)
        emojiClock().removeListener(this);
    _listening = false;
}

int QvEmoji::_shownFrame() const
{
    // Following the clock, the loop's pictures are those of the clock's
    // steps; standing, the frame of its progress.
    return _listening ? _composition->frameAt(_c, emojiClock().fps()) : _composition->frameAt(_c);
}

void QvEmoji::_setProgress(qreal c)
{
    if (c < 0)
        c += 1.0;
    if (!_composition) {
        _c = c;
        return;
    }
    // Frames are compared rather than progress values, so ticks that land on the same picture
    // cause no repaint.
    const int before = _shownFrame();
    _c = c;
    if (_shownFrame() != before)
        update();
}

void QvEmoji::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _sync();
}

void QvEmoji::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    _stop();
    // A hidden view keeps no frames in memory; the next paint takes the hold again.
    _hold.reset();
}

void QvEmoji::paintEvent(QPaintEvent *)
{
    if (!_composition)
        return;
    const qreal dpr = devicePixelRatioF();
    const int edge = int(std::ceil(_size * dpr));
    // The hold must come before frameImage(), which keeps a new frame only when its edge is held.
    // The edge is in device pixels: size 20 at ratio 1.5 draws 30 pixels.
    _hold.reset(_composition.get(), edge);
    const QImage img = _composition->frameImage(_shownFrame(), edge, dpr);
    if (img.isNull())
        return;
    QPainter p(this);
    p.drawImage(QPointF(0, 0), img);
}

} // namespace qv
