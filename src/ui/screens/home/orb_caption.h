#pragma once

// The two lines under the connect orb: what the tunnel is doing.

#include "state/vpn_status.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/tween.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

namespace qv {

struct CaptionText {
    QString title;
    QColor color; // of the title
    QString subtitle;
};

// The caption's table: the title, its colour and the subtitle for a status.
// `reconnectText` none means "Применяем новые настройки".
CaptionText captionFor(VpnStatus status, const QString &error, bool stalled, const QString &connectingText,
                       const QString &idleText, bool reconnecting, const std::optional<QString> &reconnectText);

// The title in headingStyle (30 on a television) and, 6 below, the subtitle
// in captionStyle (17 on a television), centred in a box of fixed height (40,
// 64 on a television) whatever its length. A new title text cross-fades from
// the old one in 250 ms; a change of colour alone does not fade.
class OrbCaption : public QWidget {
    Q_OBJECT
public:
    explicit OrbCaption(QWidget *parent = nullptr);

    void set(const CaptionText &caption, bool television, qreal textScale = 1.0);
    const CaptionText &caption() const { return _caption; }
    QString title() const { return _caption.title; }
    QString subtitle() const { return _caption.subtitle; }
    QColor titleColor() const { return _caption.color; }
    bool television() const { return _television; }
    // The title's cross-fade this moment (1: the new title alone).
    qreal fade() const { return _fade.value(); }
    int subtitleBoxHeight() const { return _television ? 64 : 40; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TextStyle _titleStyle(const QColor &color) const;
    TextStyle _subtitleStyle() const;

    CaptionText _caption;
    CaptionText _old;
    bool _television = false;
    qreal _scale = 1.0;
    bool _first = true;
    Tween _fade;
    WrappedText _subtitle;
};

} // namespace qv
