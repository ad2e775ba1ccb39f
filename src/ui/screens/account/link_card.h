#pragma once

#include "ui/widgets/glass.h"

#include <QString>

namespace qv {

class TextLabel;
class CopyBadge;

// The personal link on a card: shown without its web scheme, copied whole
// by a tap, then "Скопировано" for 2.5 seconds (a 250 ms cross-fade each way).
class LinkCard : public Glass {
    Q_OBJECT
public:
    explicit LinkCard(const QString &link, QWidget *parent = nullptr);
    void setLink(const QString &link);
    QString link() const { return _link; }
    bool copied() const { return _copied; }
    // The link as the card shows it.
    QString shownText() const;

    // Puts the whole link on the clipboard and shows "Скопировано" for a while.
    void _copy();

private:
    void _sync();

    QString _link;
    bool _copied = false;
    quint64 _copies = 0; // the newest copy; an older one's clear-up changes nothing
    TextLabel *_text;
    CopyBadge *_badge;
};

} // namespace qv
