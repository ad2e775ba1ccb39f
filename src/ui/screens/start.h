#pragma once

// The views that greet the user before the shell: the splash shown while the
// state starts, and the one-page onboarding shown until "Начать" is pressed
// once. The sign-in screen's orbiting emblem lives in orbit_hero.h.

#include "ui/theme.h"
#include "ui/widgets/brand_text.h"
#include "ui/widgets/button.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/kept_picture.h"
#include "ui/widgets/reveal.h"

#include "ui/widgets/tween.h"
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qv {

class AppState;
class AuroraBackground;
class BrandText;
class Decor;
class QvEmoji;
class FrameClock;
class QvButton;
class Reveal;
class RingsHero;

// The logo tile drawn once into a picture (glow included), for views that
// scale and fade it as a whole. `size` is the tile's edge; the picture is
// larger by the glow's reach on every side, with the tile in its centre.
QPixmap logoPicture(int size, qreal devicePixelRatio);

// The aurora with the logo in its centre, entering once over 900 ms.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

    // Entrance value 0..1 (curve applied): the logo's opacity.
    qreal entrance() const { return _enter.value(); }
    qreal logoScale() const { return 0.85 + 0.15 * _enter.value(); }
    bool entering() const { return _enter.running(); }
    AuroraBackground *aurora() const { return _aurora; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Logo;
    AuroraBackground *_aurora;
    Logo *_logo;
    bool _played = false;
    Tween _enter{std::chrono::milliseconds(900), settleCurve()}; // the logo's entrance
};

// The hero, the title and "Начать". Sizes follow the window (wide from 900,
// short below 760).
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingScreen(AppState &state, QWidget *parent = nullptr);

    struct Metrics {
        bool wide = false;
        bool shortHeight = false;
        int maxWidth = 520;
        int buttonHeight = 56;
        qreal labelSize = 18;
        int heroSize = 170;
        int gap = 20;
        qreal titleSize = 26;
    };
    static Metrics metricsFor(QSize window);
    const Metrics &metrics() const { return _m; }

    QvButton *startButton() const { return _button; }
    BrandText *title() const { return _title; }
    RingsHero *hero() const { return _hero; }
    FrameClock *clock() const { return _clock; }
    AuroraBackground *aurora() const { return _aurora; }
    // The column the content is centred in (screen coordinates).
    QRect column() const;

    static inline const QString kTitle = QStringLiteral("Интернет без границ в\u00A0одно\u00A0нажатие");
    static inline const QString kStart = QStringLiteral("Начать");

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _relayout();

    QPointer<AppState> _state;
    FrameClock *_clock;
    AuroraBackground *_aurora;
    QWidget *_body;
    QScrollArea *_scroll;
    QWidget *_content;
    QVBoxLayout *_contentLayout;
    RingsHero *_hero;
    BrandText *_title;
    Reveal *_buttonReveal;
    QvButton *_button;
    Metrics _m;
};

// The onboarding hero of size s: two rings growing out of a glowing disc,
// half a cycle apart, around the animated bolt. A square of 1.7 × s.
class RingsHero : public QWidget {
    Q_OBJECT
public:
    RingsHero(FrameClock *clock, int size, QWidget *parent = nullptr);
    ~RingsHero() override;

    void setHeroSize(int size);
    int heroSize() const { return _s; }
    // Phase of the ring cycle 0..1 (0 under reduced motion).
    qreal phase() const;
    // Diameter and opacity of ring `offset` (0 or 0.5) at the current phase.
    qreal ringDiameter(qreal offset) const;
    qreal ringOpacity(qreal offset) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _paint(QPainter &p);
    void _sync();
    QRectF _area() const;
    QRectF _ringsBox() const; // the square the rings fill this moment
    static Shadow _glow();

    QPointer<FrameClock> _clock;
    int _s;
    StillFrame _picture; // still: disc, outline and glow; frame: the rings of _framePhase beneath
    qreal _framePhase = -1;
    QRectF _shownRings; // _ringsBox() of the last frame
    QvEmoji *_bolt;
    QPointer<Decor> _decor;
};

} // namespace qv
