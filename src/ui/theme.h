#pragma once

// The app's one look: the named palette, the type styles, the motion curve,
// the glow shadow and the reduced-motion switch. Views name colours and
// styles only through this header.

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QLinearGradient>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <chrono>
#include <optional>

class QApplication;
class QPainter;
class QWidget;

namespace qv {

// A 0xAARRGGBB value as a colour, usable in constant expressions.
constexpr QColor argb(quint32 v)
{
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF), int((v >> 24) & 0xFF));
}

// ------------------------------------------------------------------ palette

inline constexpr QColor bg = argb(0xFF04050D);          // window and page background
inline constexpr QColor sheetBg = argb(0xFF0A0E22);     // dialogs and bottom sheets
inline constexpr QColor brand = argb(0xFF4F7CFF);       // brand blue
inline constexpr QColor brandViolet = argb(0xFF6D5CFF); // violet end of the brand gradient
inline constexpr QColor ink = argb(0xFFEEF1FF);         // main text
inline constexpr QColor inkMuted = argb(0xFFA3ABCF);    // secondary text
inline constexpr QColor inkDim = argb(0xFF737BA3);      // tertiary text, quiet icons
inline constexpr QColor sky = argb(0xFF8FB3FF);         // light-blue icons
inline constexpr QColor okGreen = argb(0xFF34D399);
inline constexpr QColor warnAmber = argb(0xFFFBBF24);
inline constexpr QColor badRed = argb(0xFFFF5D7A);
inline constexpr QColor focusRing = argb(0xFF2EE6FF);
inline constexpr QColor telegramBlue = argb(0xFF2AABEE);
inline constexpr QColor telegramBlueDeep = argb(0xFF229ED9);
inline constexpr QColor hairline = argb(0x29FFFFFF);          // ghost button and logo tile outlines
inline constexpr QColor glassLine = argb(0x17FFFFFF);         // card outline
inline constexpr QColor glassFill = argb(0x0BFFFFFF);         // card fill
inline constexpr QColor glassFillSelected = argb(0x12FFFFFF); // selected card fill
inline constexpr QColor toastBg = argb(0xFF151A36);
inline constexpr QColor codeInk = argb(0xFFC8D2FF); // monospaced text
inline constexpr QColor textSelection = argb(0x554F7CFF);
inline constexpr QColor white = argb(0xFFFFFFFF);

// `color` with its alpha multiplied by `opacity` (0..1).
QColor withOpacity(QColor color, qreal opacity);
// Linear interpolation between two colours, channel by channel.
QColor lerpColor(const QColor &a, const QColor &b, qreal t);

// ---------------------------------------------------------------- gradients

// brand → brandViolet, top-left to bottom-right of `r`.
QLinearGradient brandGradient(const QRectF &r);
// The Telegram buttons' blue, top-left to bottom-right of `r`.
QLinearGradient telegramGradient(const QRectF &r);
// 0xFF7AA2FF, 0xFFB27BFF, 0xFFFF7AC6 evenly spaced, left edge to right edge of `r`.
QLinearGradient brandTextGradient(const QRectF &r);
// The logo tile: 0xFF0C1230 at the top to 0xFF070A1C at the bottom of `r`.
QLinearGradient logoTileGradient(const QRectF &r);

// -------------------------------------------------------------------- fonts

inline constexpr const char *interFamily = "Inter";
inline constexpr const char *unboundedFamily = "Unbounded";
// The font files name the family "JetBrains Mono"; loadFonts() also maps
// "JetBrainsMono" to it.
inline constexpr const char *monoFamily = "JetBrains Mono";

// A type style: family, size in logical pixels, weight (100..900), letter
// spacing in pixels, line height as a multiple of the size, and colour.
struct TextStyle {
    const char *family = interFamily;
    qreal size = 15;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal height = 1.45;
    QColor color = ink;

    // The QFont of the style (pixel-sized; fractional sizes round).
    QFont font() const;
    // The height of one line in logical pixels.
    qreal lineHeight() const { return size * height; }

    constexpr TextStyle withSize(qreal s) const
    {
        TextStyle t = *this;
        t.size = s;
        return t;
    }
    constexpr TextStyle withWeight(int w) const
    {
        TextStyle t = *this;
        t.weight = w;
        return t;
    }
    constexpr TextStyle withColor(QColor c) const
    {
        TextStyle t = *this;
        t.color = c;
        return t;
    }
    // Size multiplied by `factor` (the television text scale).
    constexpr TextStyle scaled(qreal factor) const { return withSize(size * factor); }
};

inline constexpr TextStyle displayStyle{unboundedFamily, 48, 800, -1.0, 1.0, ink};
inline constexpr TextStyle titleStyle{unboundedFamily, 32, 800, -0.3, 1.1, ink};
inline constexpr TextStyle headingStyle{unboundedFamily, 22, 700, 0, 1.2, ink};
inline constexpr TextStyle strongStyle{interFamily, 17, 700, 0, 1.3, ink};
inline constexpr TextStyle bodyStyle{interFamily, 15, 400, 0, 1.45, ink};
inline constexpr TextStyle captionStyle{interFamily, 13, 500, 0, 1.4, inkMuted};
inline constexpr TextStyle monoStyle{monoFamily, 13, 500, 0, 1.4, codeInk};

// ------------------------------------------------------------------- motion

// Cubic Bézier (0.22, 1.0), (0.36, 1.0): a fast start that settles softly.
QEasingCurve settleCurve();

// ------------------------------------------------------------------- shadow

// A box shadow: colour (alpha included), blur radius, spread and offset.
struct Shadow {
    QColor color;
    qreal blurRadius = 0;
    qreal spread = 0;
    QPointF offset;

    // How far the shadow reaches outside the box on each side.
    QMarginsF extent() const;
};

// Paints `shadow` under a rounded box (`radius` corner radius) from a blurred
// image kept in a small cache keyed by size, colour, blur and pixel ratio.
void paintShadow(QPainter &painter, const QRectF &box, qreal radius, const Shadow &shadow);

// ------------------------------------------------------------ width classes

// The three layouts a screen takes by the window's logical width.
enum class WidthClass {
    narrow,    // below 900
    wide,      // from 900
    television // from 1600 (also the text scale of a television)
};

// -------------------------------------------------------- per-control looks
// Sizes, radii, paddings and durations of the common views. Views read them
// here instead of repeating numbers.

using Ms = std::chrono::milliseconds;

struct PressableLook {
    qreal focusScale = 1.03; // the content grows by this while focused
    qreal ringWidth = 2.5;   // the focus ring's stroke
    Ms scaleChange{150};     // press and focus scale changes
};
inline constexpr PressableLook pressableLook{};

struct ButtonLook {
    int height = 52;
    qreal fontSize = 16;
    qreal radius = 14;
    qreal pressedScale = 0.97;
    qreal iconSize = 20;
    qreal iconGap = 10;
    qreal sidePadding = 28; // each side of the label in the size hint
    qreal fitPadding = 16;  // each side kept free when the label shrinks to fit
    qreal spinnerSize = 22;
    qreal spinnerStroke = 2.4;
    Ms change{250}; // spinner-versus-label and opacity changes
};
inline constexpr ButtonLook buttonLook{};

struct GlassLook {
    qreal radius = 22;
    qreal pressedScale = 0.985;
    int padding = 18;
    Ms change{250}; // selection
};
inline constexpr GlassLook glassLook{};

struct RevealLook {
    qreal rise = 14;  // pixels the content rises into place
    Ms duration{450}; // after the delay
};
inline constexpr RevealLook revealLook{};

struct ToastLook {
    Ms fade{200};
    Ms life{4000};
    qreal maxTextWidth = 520;
    qreal bottomGap = 24;
};
inline constexpr ToastLook toastLook{};

struct OrbLook {
    Ms shake{520};       // a failed connect
    Ms burst{900};       // the tunnel coming up
    Ms colorChange{450}; // accent colour of glow and rings
    Ms iconChange{450};
};
inline constexpr OrbLook orbLook{};

struct ScreenSwitchLook {
    Ms duration{600};
    qreal scaleFrom = 0.98; // the incoming screen grows from it, the outgoing shrinks to it
};
inline constexpr ScreenSwitchLook screenSwitchLook{};

// The sign-in screen's own motion and spacing.
struct SignInLook {
    int edge = 24;         // content keeps this far from the window's edges
    Ms modeFade{450};      // cross-fade of the mode columns
    qreal modeRise = 0.04; // share of its height the incoming column rises by
    Ms errorChange{250};   // the error line's height
    int errorGap = 14;     // between the controls and the error line
    Ms moreChange{450};    // the section of other ways opening and closing
    Ms toggleTurn{250};    // the "other way" toggle's icon turning
};
inline constexpr SignInLook signInLook{};

namespace Qv {

// The width class of a window (or screen) `logicalWidth` pixels wide.
constexpr WidthClass widthClass(int logicalWidth)
{
    return logicalWidth >= 1600 ? WidthClass::television : logicalWidth >= 900 ? WidthClass::wide : WidthClass::narrow;
}

// The glow under filled buttons: `color` at `alpha`, blur 50, spread -12,
// 18 pixels down.
Shadow glow(QColor color, qreal alpha);

// True when the platform asks apps not to animate (Windows: client-area
// animations switched off). `widget` is accepted for call sites that have one.
bool calm(const QWidget *widget = nullptr);

} // namespace Qv

// --------------------------------------------------------------- app set-up

// Registers the shipped fonts from `<executable dir>/assets/fonts` (or the
// given directory). Returns the number of font files loaded.
int loadFonts(const QString &directory = QString());

// Applies the theme to the application: dark palette on `bg`, the default
// font "Inter" at the body size, `brand` as highlight and text cursor, text
// selection in `brand` at a third, and Russian texts for Qt's own dialogs and
// context menus.
void buildTheme(QApplication &app);

// The directory the app loads its assets from.
QString assetsDir();

} // namespace qv
