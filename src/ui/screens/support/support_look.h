#pragma once

// Sizes, radii, paddings and durations of the support chat's views.

#include "ui/theme.h"

namespace qv::support {

struct SupportLook {
    qreal titleSize = 28;      // "Поддержка"
    int topGap = 28;           // above the header, as on the other tabs
    int sideGap = 20;          // left and right, where the window gives the tab its whole width
    int headerGap = 16;        // below the header
    qreal bubbleRadius = 18;   // every corner but one
    qreal bubbleTail = 6;      // the corner nearest the speaker
    qreal bubbleShare = 0.78;  // of the window's width, at most
    int bubbleMaxWidth = 520;  // and never wider
    int bubblePadX = 16;       // inner space across
    int bubblePadY = 12;       // inner space up and down
    int rowGap = 10;           // below each bubble
    int itemGap = 10;          // above each item of a bot answer
    int linkPadding = 12;      // the "link" box's inner space
    qreal linkRadius = 12;     // its corners
    qreal linkRingRadius = 18; // its focus ring
    int humanHeight = 44;      // the "human" button
    int typingPadX = 18;       // the typing bubble's inner space
    int typingPadY = 16;
    qreal dotSize = 7;    // the typing dots
    qreal dotSpace = 2.5; // on each side of each dot
    qreal dotHop = 4;     // how high a dot hops
    Ms typingCycle{1100}; // one hop of every dot
    int typingFps = 30;
    qreal checkSize = 20;  // the attach row's tick box
    int attachGap = 10;    // between the tick box and the text
    int attachPadding = 8; // around the attach row's content
    qreal attachRadius = 14;
    qreal pressedScale = 0.97; // the link box, the attach row and the send button
    qreal inputRadius = 18;
    qreal inputFillAlpha = 0.28;         // black
    QColor inputLine = argb(0x1AFFFFFF); // white at 10 %
    qreal inputFocusLine = 1.5;          // brand, while focused
    int inputPadX = 18;
    int inputPadY = 14;
    int inputMaxLines = 4;
    int sendSize = 50;
    qreal sendRadius = 18;
    qreal sendGlow = 0.6;  // Qv::glow(brand, 0.6)
    int inputGap = 10;     // between the field and the send button
    int rowsGap = 10;      // between the list, the attach row and the input row
    int bottomWide = 20;   // free below the input row from 900 pixels wide
    int bottomNarrow = 96; // and below that (the shell's bottom bar)
    Ms scrollToEnd{450};
    int buildMargin = 200; // rows are built this far above and below the visible part
};
inline constexpr SupportLook supportLook{};

} // namespace qv::support
