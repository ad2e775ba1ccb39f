#pragma once

#include <QByteArray>

namespace qv {

// Text is shaped and drawn by DirectWrite on Windows: colour emoji and
// symbols in text the app does not write itself (the support bot's answers)
// come out as Windows draws them, in their own colours. The toolkit uses
// DirectWrite's font database only when the "windows" platform is given
// `fontengine=directwrite`.

// The platform to run with, given QT_QPA_PLATFORM as it is: the windows
// platform (also the default, when nothing is chosen) with the DirectWrite
// fonts; a font engine chosen there, or another platform (offscreen for the
// tests), stays as it is.
QByteArray platformWithDirectWriteText(const QByteArray &chosen);

// Sets QT_QPA_PLATFORM from the above before the application object is made;
// on other systems nothing.
void useDirectWriteText();

} // namespace qv
