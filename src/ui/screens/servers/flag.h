#pragma once

// Country symbols as pictures: a flag made of two regional-indicator letters
// is painted from the flag pictures shipped beside the program
// (assets/flags), since Windows' emoji font has none and a Linux machine may
// have no colour emoji font. Other symbols ("⚡", "🌍", "🌐") stay text.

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

// The room `symbol` takes at `fontSize`: a 4:3 picture as tall as the
// font's capital letters and a little more for a flag with a picture, the
// text's own size otherwise.
QSizeF countrySymbolSize(const QString &symbol, qreal fontSize);
// Paints `symbol` centred in `box`: the flag's picture when there is one,
// else the text at `fontSize` in the platform's colour emoji font.
void paintCountrySymbol(QPainter &painter, const QRectF &box, const QString &symbol, qreal fontSize);

} // namespace qv
