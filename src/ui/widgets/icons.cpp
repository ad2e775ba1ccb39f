/*
 * Turns small SVG fragments into tinted pixmaps and paints them. artOf() finds the fragments for
 * an icon, svgOf() wraps them into a complete document, and iconPixmap() rasterises the shape,
 * erases the cut, floods the result with the colour and stores it in the global QPixmapCache.
 * paintIcon() sits on top: it chooses the resolution from the painter's device and transform, then
 * draws the pixmap centred. The black in the art acts purely as a mask, so its colour never
 * reaches the screen.
 */
#include "ui/widgets/icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <cmath>

namespace qv {

namespace {

// Each icon is SVG on a 24 by 24 grid: strokes inherit a 2-unit rounded pen,
// shapes that should be solid say fill="#000". `cut` is erased from the result
// (a check mark inside a filled circle, for example).
struct IconArt {
    const char *name;
    const char *art;
    // Null when nothing is erased; iconPixmap() then skips the second rendering pass.
    const char *cut = nullptr;
};

// Goes between the raw string that opens a shape and the "/>" that closes it, relying on the
// joining of adjacent string literals. It overrides the group's pen and empty fill for that one
// shape, and is undefined again after the table.
#define SOLID " fill=\"#000\" stroke=\"none\""

const IconArt &artOf(Icon icon)
{
    // Indexed by the enum's value, so the rows must stand in the order of Icon. A row too many
    // fails to compile, but a missing one does not: the rows after it shift and the last one is
    // left with null pointers. When adding an icon, insert the enumerator and the row at the same
    // position, and keep the enumerator that iconCount is computed from last.
    static const IconArt arts[iconCount] = {
        {"shield", R"(<path d="M12 3l7 2.8v5.7c0 4.3-2.9 7.8-7 9.5-4.1-1.7-7-5.2-7-9.5V5.8z"/>)"},
        {"shield-filled",
         R"(<path d="M12 2.2l7.8 3.1v6.2c0 4.8-3.2 8.7-7.8 10.5-4.6-1.8-7.8-5.7-7.8-10.5V5.3z")" SOLID "/>",
         R"(<path d="M8.6 12.2l2.4 2.4 4.6-4.8" stroke-width="2.2"/>)"},
        {"power", R"(<path d="M12 3.5v8"/><path d="M7.1 6.6a7.5 7.5 0 1 0 9.8 0"/>)"},
        {"refresh", R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M19.5 4.2v4.6h-4.6"/>)"},
        {"send", R"(<path d="M20.5 3.5L10.2 13.8"/><path d="M20.5 3.5l-6 17-4.3-6.7-6.7-4.3z"/>)"},
        {"link", R"(<path d="M10.2 13.8a4.2 4.2 0 0 0 6 0l3-3a4.2 4.2 0 0 0-6-6l-1.3 1.3"/>)"
                 R"(<path d="M13.8 10.2a4.2 4.2 0 0 0-6 0l-3 3a4.2 4.2 0 0 0 6 6l1.3-1.3"/>)"},
        {"link-off", R"(<path d="M13.6 6.1l-1.7 1.7M15.1 12.8l4.1-4.1a4.2 4.2 0 0 0-6-6l-1.3 1.3"/>)"
                     R"(<path d="M13.8 10.2M8.9 11.2l-4.1 4.1a4.2 4.2 0 0 0 6 6l1.3-1.3"/><path d="M4 4l16 16"/>)"},
        {"phone", R"(<rect x="6.5" y="2.5" width="11" height="19" rx="2.8"/><path d="M10.8 18.2h2.4"/>)"},
        {"television", R"(<rect x="2.5" y="4.5" width="19" height="13" rx="2.4"/><path d="M8 20.5h8"/>)"},
        {"laptop", R"(<rect x="4.5" y="5" width="15" height="10.5" rx="1.8"/><path d="M2.5 19h19"/>)"},
        {"tablet", R"(<rect x="4.5" y="2.5" width="15" height="19" rx="2.8"/><path d="M10.8 18.2h2.4"/>)"},
        {"devices",
         R"(<path d="M14.5 15.5H4.2A1.7 1.7 0 0 1 2.5 13.8V6.2A1.7 1.7 0 0 1 4.2 4.5h11.6a1.7 1.7 0 0 1 1.7 1.7V7"/>)"
         R"(<path d="M6 19.5h6.5"/><rect x="15.5" y="9.5" width="6" height="10.5" rx="1.6"/>)"},
        {"chevron-right", R"(<path d="M9.5 5.5l6.5 6.5-6.5 6.5"/>)"},
        {"chevron-left", R"(<path d="M14.5 5.5L8 12l6.5 6.5"/>)"},
        {"expand-more", R"(<path d="M6 9.5l6 6 6-6"/>)"},
        {"check", R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"},
        {"check-circle", R"(<circle cx="12" cy="12" r="10")" SOLID "/>",
         R"(<path d="M7.6 12.3l3 3 5.8-6" stroke-width="2.3"/>)"},
        {"copy",
         R"(<rect x="8.5" y="8.5" width="12" height="12" rx="2.6"/>)"
         R"(<path d="M15.5 8.5V6.1a2.6 2.6 0 0 0-2.6-2.6H6.1a2.6 2.6 0 0 0-2.6 2.6v6.8a2.6 2.6 0 0 0 2.6 2.6h2.4"/>)"},
        {"close", R"(<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>)"},
        {"paste",
         R"(<path d="M8.5 4.5H7.3a2.3 2.3 0 0 0-2.3 2.3v12.4a2.3 2.3 0 0 0 2.3 2.3h9.4a2.3 2.3 0 0 0 2.3-2.3V6.8a2.3 2.3 0 0 0-2.3-2.3h-1.2"/>)"
         R"(<rect x="8.5" y="2.5" width="7" height="4" rx="1.4"/><path d="M9 12h6M9 16h4"/>)"},
        {"arrow-forward", R"(<path d="M4.5 12h15"/><path d="M13.5 6l6 6-6 6"/>)"},
        {"arrow-back", R"(<path d="M19.5 12h-15"/><path d="M10.5 6l-6 6 6 6"/>)"},
        {"bank",
         R"(<path d="M3.5 9.5L12 4l8.5 5.5z"/><path d="M6 12.5v5M10 12.5v5M14 12.5v5M18 12.5v5"/><path d="M3.5 20.5h17"/>)"},
        {"bitcoin", R"(<path d="M7.5 5.5h6a3 3 0 0 1 0 6h-6z"/><path d="M7.5 11.5h7a3.1 3.1 0 0 1 0 6.2h-7z"/>)"
                    R"(<path d="M5.5 5.5h2M5.5 17.7h2M10 3v2.5M13 3v2.5M10 17.7v2.8M13 17.7v2.8"/>)"},
        {"route", R"(<circle cx="6" cy="18.5" r="2.3"/><circle cx="18" cy="5.5" r="2.3"/>)"
                  R"(<path d="M8.3 18.5h7.9a3.3 3.3 0 0 0 0-6.6H7.8a3.3 3.3 0 0 1 0-6.6h7.9"/>)"},
        {"renew", R"(<path d="M4.5 12a7.5 7.5 0 0 1 13.2-4.9"/><path d="M18.8 3.5v4.3h-4.3"/>)"
                  R"(<path d="M19.5 12a7.5 7.5 0 0 1-13.2 4.9"/><path d="M5.2 20.5v-4.3h4.3"/>)"},
        {"document",
         R"(<path d="M13.5 3H7.3A2.3 2.3 0 0 0 5 5.3v13.4A2.3 2.3 0 0 0 7.3 21h9.4a2.3 2.3 0 0 0 2.3-2.3V8.5z"/>)"
         R"(<path d="M13.5 3v5.5H19"/><path d="M9 13h6M9 16.8h4.5"/>)"},
        {"info",
         R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><circle cx="12" cy="7.6" r="1.25")" SOLID "/>"},
        {"sign-out", R"(<path d="M10 3.8H6.6a2.3 2.3 0 0 0-2.3 2.3v11.8a2.3 2.3 0 0 0 2.3 2.3H10"/>)"
                     R"(<path d="M15.5 7.5L20 12l-4.5 4.5"/><path d="M20 12H9.5"/>)"},
        {"bluetooth", R"(<path d="M6.8 7.3l10.4 9.2-5.2 4.5V3l5.2 4.5-10.4 9.2"/>)"},
        {"globe",
         R"(<circle cx="12" cy="12" r="9"/><ellipse cx="12" cy="12" rx="3.8" ry="9"/><path d="M3.3 9.2h17.4M3.3 14.8h17.4"/>)"},
        {"premium",
         R"(<circle cx="12" cy="9.5" r="6.3"/><path d="M8.4 14.7l-1.4 6.3 5-2.4 5 2.4-1.4-6.3"/>)"
         R"(<path d="M12 6.6l.95 1.95 2.1.3-1.5 1.5.35 2.1-1.9-1-1.9 1 .35-2.1-1.5-1.5 2.1-.3z" stroke-width="1.2"/>)"},
        {"premium-filled",
         R"(<circle cx="12" cy="9.5" r="7.2")" SOLID "/>"
         R"(<path d="M8 15.2l-1.6 6.6 5.6-2.7 5.6 2.7-1.6-6.6z")" SOLID "/>",
         R"(<path d="M12 5.9l1.15 2.35 2.55.37-1.85 1.8.44 2.55L12 11.75l-2.29 1.22.44-2.55-1.85-1.8 2.55-.37z")" SOLID
         "/>"},
        {"chat",
         R"(<path d="M5.5 3.5h8.5a2.2 2.2 0 0 1 2.2 2.2v5.6a2.2 2.2 0 0 1-2.2 2.2H9.2l-4 3.2v-3.3a2.2 2.2 0 0 1-1.9-2.1V5.7a2.2 2.2 0 0 1 2.2-2.2z"/>)"
         R"(<path d="M19 8.6a2.2 2.2 0 0 1 1.7 2.1v5.6a2.2 2.2 0 0 1-1.9 2.1v3.1l-3.8-3h-4.3a2.2 2.2 0 0 1-1.8-.9"/>)"},
        {"chat-filled",
         R"(<path d="M5.5 2.8h8.7a2.6 2.6 0 0 1 2.6 2.6v6.1a2.6 2.6 0 0 1-2.6 2.6H9.4l-4.6 3.6v-3.7a2.6 2.6 0 0 1-2-2.5V5.4a2.6 2.6 0 0 1 2.7-2.6z")" SOLID
         "/>"
         R"(<path d="M18.3 8.3h.3a2.6 2.6 0 0 1 2.6 2.6v5.8a2.6 2.6 0 0 1-1.9 2.5v3.6l-4.5-3.5h-4.2a2.6 2.6 0 0 1-2.3-1.4h5.8a4.2 4.2 0 0 0 4.2-4.2z")" SOLID
         "/>"},
        {"person", R"(<circle cx="12" cy="8" r="4.2"/><path d="M4.5 20.5a7.5 7.2 0 0 1 15 0"/>)"},
        {"person-filled",
         R"(<circle cx="12" cy="7.8" r="4.8")" SOLID "/>"
         R"(<path d="M3.6 20.2c0-4.3 3.8-7.3 8.4-7.3s8.4 3 8.4 7.3c0 .8-.6 1.3-1.3 1.3H4.9c-.7 0-1.3-.5-1.3-1.3z")" SOLID
         "/>"},
        {"checkbox-checked", R"(<rect x="3" y="3" width="18" height="18" rx="4.5")" SOLID "/>",
         R"(<path d="M7.3 12.3l3.1 3.1 6.3-6.5" stroke-width="2.3"/>)"},
        {"checkbox-empty", R"(<rect x="4" y="4" width="16" height="16" rx="4"/>)"},
    };
    // No range check: the value has to be a real enumerator.
    return arts[int(icon)];
}

#undef SOLID

// Builds the document around one fragment. The group supplies the default pen, which a shape can
// override with its own attributes, as the cuts with stroke-width="2.2" do. The viewBox maps the
// 24-unit grid onto whatever rectangle the renderer is given.
QByteArray svgOf(const char *body)
{
    QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" width=\"24\" height=\"24\">"
                     "<g fill=\"none\" stroke=\"#000\" stroke-width=\"2\" stroke-linecap=\"round\" "
                     "stroke-linejoin=\"round\">";
    svg += body;
    svg += "</g></svg>";
    return svg;
}

} // namespace

// The text lives in the static table, so the pointer stays valid and the caller must not free it.
const char *iconName(Icon icon)
{
    return artOf(icon).name;
}

// Renders at most once per key while the cache keeps the entry; an evicted icon is simply drawn
// again. As it works with QPixmap and QPixmapCache, it belongs on the GUI thread.
QPixmap iconPixmap(Icon icon, qreal size, const QColor &color, qreal devicePixelRatio)
{
    // Size 24 at ratio 1.5 gives 36 pixels. The floor of 1 keeps a tiny size from producing a null
    // image, on which a painter could not start.
    const int px = std::max(1, int(std::lround(size * devicePixelRatio)));
    // The colour goes in with its alpha, so two opacities of one tint are separate entries. Opaque
    // red for icon 0 at 36 pixels reads "qv-icon:0:36:ffff0000".
    const QString key = QStringLiteral("qv-icon:%1:%2:%3").arg(int(icon)).arg(px).arg(color.rgba(), 8, 16);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    const IconArt &art = artOf(icon);
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, and the composition steps below depend on the alpha
    // outside the shape being zero.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QSvgRenderer(svgOf(art.art)).render(&p, QRectF(0, 0, px, px));
        if (art.cut) {
            // DestinationOut lowers the existing alpha by the alpha of what is drawn, so the cut
            // becomes a real hole through which the background shows, rather than a shape in some
            // second colour.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            QSvgRenderer(svgOf(art.cut)).render(&p, QRectF(0, 0, px, px));
        }
        // SourceIn keeps the alpha already there and replaces the colour. It has to follow the
        // cut, which it leaves transparent. A half-transparent colour also halves the alpha of the
        // icon, so antialiased edges and translucent tints both come out right.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    pixmap = QPixmap::fromImage(image);
    // Lets Qt treat the 36-pixel picture at ratio 1.5 as 24 logical pixels wide.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintIcon(QPainter &painter, Icon icon, const QRectF &box, const QColor &color)
{
    // A box of 30 by 20 gives a side of 20, and the target below is centred with 5 units free to
    // the left and right.
    const qreal side = std::min(box.width(), box.height());
    if (side <= 0)
        return;
    // Rendered at the pixel ratio of the device times the painter's own scale,
    // so icons inside a scaled (pressed) control stay sharp.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The determinant is the factor by which areas grow, so its root is the linear scale, and a
    // rotation or mirroring does not disturb it. Shrinking is held at 1, so a pressed control
    // reuses the pixmap of its resting state.
    const qreal scale = std::max<qreal>(1.0, std::sqrt(std::abs(painter.worldTransform().determinant())));
    // The scale is rounded to quarter steps, so a scaling animation touches a handful of cache
    // entries instead of a new one per frame: 1.08 becomes 1.0 and 1.2 becomes 1.25. At a device
    // ratio of 2, the latter renders a 20-unit icon at 50 pixels.
    const QPixmap pm = iconPixmap(icon, side, color, dpr * std::round(scale * 4) / 4);
    const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source is the full pixel rectangle and the target is in painter units, so the rounded
    // resolution affects sharpness but not the size drawn.
    painter.drawPixmap(target, pm, QRectF(pm.rect()));
    painter.restore();
}

} // namespace qv
