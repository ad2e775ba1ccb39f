#pragma once

// Small looping emoji pictures: Lottie animations shipped as .tgs files
// (gzip-compressed Lottie JSON) under <executable dir>/assets/emoji. Every
// emoji on screen follows one shared 24-fps clock; the decoded animations are
// shared through a small least-recently-used cache.

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace rlottie {
class Animation;
}

namespace qv {

class FrameClock;

// The bytes of a gzip stream inflated; none when they are not one.
std::optional<QByteArray> gunzip(const QByteArray &bytes);

// One decoded animation, shared by every view of its name. Drawn frames are
// kept per frame, edge and composition while a place on screen holds that
// edge (EmojiHold), within one bounded cache.
class EmojiComposition {
public:
    ~EmojiComposition();

    // None when the bytes are not a gzip-compressed Lottie animation.
    static std::shared_ptr<EmojiComposition> fromTgs(const QByteArray &bytes, const QString &name);
    static std::shared_ptr<EmojiComposition> fromJson(const QByteArray &json, const QString &name);

    QString name() const { return _name; }
    double duration() const { return _duration; } // seconds; 0 for a still picture
    int frameCount() const { return _frames; }
    double frameRate() const { return _frameRate; }
    QSize size() const { return _size; }

    // The frame shown at `progress` (0..1).
    int frameAt(double progress) const;
    // The frame a view following a clock of `fps` shows at `progress`: the
    // loop is cut into about duration × fps equal steps, so every loop shows
    // the same few pictures.
    int frameAt(double progress, int fps) const;
    // The frame at `progress`, fitted with its proportions kept into a square
    // of `edge` device pixels, premultiplied ARGB. Cached while the edge is
    // held. The picture says it is for `devicePixelRatio`: a view drawing it
    // at that ratio shares the kept copy (setting another ratio on a shared
    // picture copies all of it).
    QImage image(double progress, int edge) const { return frameImage(frameAt(progress), edge); }
    QImage frameImage(int frame, int edge, qreal devicePixelRatio = 1) const;
    // The same, always drawn anew (for measuring).
    QImage renderFrame(int frame, int edge) const;

    // Drawn frames kept now (all compositions), and their bytes.
    static int cachedFrames();
    static qsizetype cachedBytes();

private:
    friend class EmojiHold;
    EmojiComposition() = default;

    std::unique_ptr<rlottie::Animation> _animation;
    QString _name;
    quint64 _id = 0;
    double _duration = 0;
    double _frameRate = 0;
    int _frames = 0;
    QSize _size;
};

// A place on screen that shows one composition at one edge. While any place
// holds an edge, the frames drawn at it are kept; when the last lets go (the
// view hides, changes size or goes), they are dropped.
class EmojiHold {
public:
    EmojiHold() = default;
    ~EmojiHold() { reset(); }
    EmojiHold(const EmojiHold &) = delete;
    EmojiHold &operator=(const EmojiHold &) = delete;

    // Holds `edge` of `composition` (none lets go).
    void reset(const EmojiComposition *composition = nullptr, int edge = 0);

private:
    quint64 _id = 0;
    int _edge = 0;
};

// A pending or finished load of one name's animation.
class EmojiLoad : public QObject {
    Q_OBJECT
public:
    bool isFinished() const { return _finished; }
    // The decoded animation, or none when loading failed (or is not done).
    std::shared_ptr<EmojiComposition> result() const { return _result; }

signals:
    void finished();

private:
    friend class EmojiCompositions;
    void _run(const QString &path, const QString &name);

    bool _finished = false;
    std::shared_ptr<EmojiComposition> _result;
};

// The shared cache of loads: at most 24 names, least recently asked dropped
// first. A failed load stays cached as none until it is dropped.
class EmojiCompositions {
public:
    static constexpr int kCapacity = 24;

    static EmojiCompositions &instance();

    // The load of `name`, started now or shared with earlier callers. Reading
    // and decoding happen on the event loop after this returns.
    std::shared_ptr<EmojiLoad> load(const QString &name);

    // Names held, oldest first.
    QStringList names() const;
    // Asset reads started so far.
    int reads() const { return _reads; }
    void clear();

    // Where the .tgs files are: <executable dir>/assets/emoji unless set.
    QString directory() const;
    void setDirectory(const QString &directory) { _directory = directory; }

private:
    EmojiCompositions() = default;

    std::vector<std::pair<QString, std::shared_ptr<EmojiLoad>>> _cache;
    QString _directory;
    int _reads = 0;
};

// One animated emoji of `size` logical pixels, square. An empty square while
// loading or when the asset is missing; the frame at 60 % under reduced
// motion; otherwise a loop from its first frame, in step with `emojiClock`.
class QvEmoji : public QWidget {
    Q_OBJECT
public:
    QvEmoji(const QString &name, qreal size, QWidget *parent = nullptr);
    ~QvEmoji() override;

    // The one clock of all emoji, 24 fps; made on first use.
    static FrameClock &emojiClock();

    QString name() const { return _name; }
    void setName(const QString &name);
    qreal emojiSize() const { return _size; }
    void setEmojiSize(qreal size);

    // Reads the reduced-motion setting again (shown views read it themselves
    // when they are shown; ReducedMotion::changed calls it).
    void refreshMotion() { _sync(); }

    // Progress of the loop shown, 0..1.
    qreal progress() const { return _c; }
    bool listening() const { return _listening; }
    bool isLoaded() const { return _composition != nullptr; }
    const std::shared_ptr<EmojiComposition> &composition() const { return _composition; }

    QSize sizeHint() const override;

signals:
    // The load of the current name ended (with a picture or without).
    void loadEnded();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();
    void _loaded(const std::shared_ptr<EmojiLoad> &load);
    void _sync();
    void _tick();
    void _stop();
    void _setProgress(qreal c);

    QString _name;
    qreal _size;
    std::shared_ptr<EmojiComposition> _composition;
    std::shared_ptr<EmojiLoad> _pending;
    QMetaObject::Connection _pendingConn;
    int _shownFrame() const;

    qreal _c = 0;
    double _startedAt = 0;
    bool _listening = false;
    EmojiHold _hold;
};

} // namespace qv
