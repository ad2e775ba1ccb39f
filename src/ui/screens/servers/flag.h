#pragma once

// Country symbols as pictures, never as text: a flag made of two
// regional-indicator letters is painted from the flag pictures shipped beside
// the program (assets/flags), the globes and the lightning from
// assets/symbols. Windows' emoji font has no flags, its older font engine
// draws no colour emoji at all, and a Linux machine may have no colour emoji
// font; measuring such a symbol makes the font engine look through its
// fallbacks. So no symbol is ever measured or drawn through a font: a symbol
// without a picture of its own shows the globe with meridians ("🌐").

#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace qv {

// The lower-case two-letter code of a flag symbol ("🇩🇪" gives "de"); empty
// when the symbol is not two regional-indicator letters.
QString flagCode(const QString &symbol);
// Where the pictures are: <assets>/flags unless set (tests).
QString flagDirectory();
void setFlagDirectory(const QString &directory);
// Whether a picture of the flag `code` is shipped.
bool hasFlagPicture(const QString &code);
// Where the pictures of the other symbols are: <assets>/symbols unless set (tests).
QString symbolDirectory();
void setSymbolDirectory(const QString &directory);

// The picture file `symbol` is drawn from: its flag's, the globe's ("🌍",
// "🌎", "🌏"), the lightning's ("⚡"), or else the globe with meridians.
QString symbolPicturePath(const QString &symbol);

// The room `symbol` takes at `fontSize` (the size an emoji would have had):
// a 4:3 flag a little taller than the capital letters of that size, a square
// a little smaller than the size for the other symbols. Asks no font.
QSizeF countrySymbolSize(const QString &symbol, qreal fontSize);
// Paints `symbol`'s picture centred in `box`, drawn at the painter's device
// pixel size (kept in the pixmap cache per size).
void paintCountrySymbol(QPainter &painter, const QRectF &box, const QString &symbol, qreal fontSize);

} // namespace qv
