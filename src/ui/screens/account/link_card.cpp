/*
 * Shows a link on a card and copies it when the card is tapped. A tap runs _copy(), which fills
 * the clipboard, sets the copied state, starts the badge's fade and arms a timer that later undoes
 * the last two. _sync() derives the shown text and the card's label from _link and _copied, so it
 * has to run after either changes. The badge paints both of its faces itself and has the enclosing
 * Pressable refreshed along with it.
 */
#include "ui/screens/account/link_card.h"

#include "platform/platform.h"
#include "ui/screens/account/account.h"
#include "ui/widgets/status_pill.h"
#include "ui/widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace qv {

namespace {
constexpr int kCopiedMs = 2500;
} // namespace

// "Копировать" and "Скопировано", cross-fading into each other.
class CopyBadge : public QWidget {
public:
    CopyBadge()
        : _pill(QStringLiteral("Скопировано"), okGreen)
        , _fade(std::chrono::milliseconds(250), settleCurve())
    {
        // The pill is in no layout and is never shown; it only serves as the source of the picture
        // that paintEvent grabs.
        _pill.setAttribute(Qt::WA_DontShowOnScreen);
        connect(&_fade, &Tween::valueChanged, this, [this] {
            update();
            // Updating the badge is followed by a refresh of the nearest Pressable above it; the
            // walk stops there, so outer ones are left alone.
            for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                if (auto *card = qobject_cast<Pressable *>(w)) {
                    card->refresh();
                    break;
                }
            }
        });
    }
    void setCopied(bool copied) { _fade.animateTo(copied ? 1 : 0); }
    qreal mix() const { return _fade.value(); }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(chipStyle().font());
        const QSize chip(fm.horizontalAdvance(QStringLiteral("Копировать")) + 24, 30);
        // The larger of both faces in each direction, so the layout stays still during the fade.
        return chip.expandedTo(_pill.sizeHint());
    }
    static TextStyle chipStyle() { return captionStyle.withColor(ink).withWeight(600); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal t = _fade.value();
        if (t < 1) {
            p.setOpacity(1 - t);
            const QFontMetrics fm(chipStyle().font());
            // Must match the width in sizeHint(), or the chip could outgrow the badge.
            const qreal w = fm.horizontalAdvance(QStringLiteral("Копировать")) + 24;
            // Both faces are aligned right: a badge 120 wide with a chip of 100 starts it at x =
            // 20.
            const QRectF chip(width() - w, (height() - 30) / 2.0, w, 30);
            p.setPen(QPen(hairline, 1));
            p.setBrush(Qt::NoBrush);
            // The pen straddles the outline, so half a pixel inwards keeps the whole stroke inside
            // the chip.
            p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p.setFont(chipStyle().font());
            p.setPen(chipStyle().color);
            p.drawText(chip, Qt::AlignCenter, QStringLiteral("Копировать"));
        }
        if (t > 0) {
            p.setOpacity(t);
            _pill.resize(_pill.sizeHint());
            const QPixmap pm = _pill.grab();
            // The pixmap is measured in device pixels: 200 across at a ratio of 2 takes 100 here.
            const QSizeF s = QSizeF(pm.size()) / pm.devicePixelRatio();
            p.drawPixmap(QPointF(width() - s.width(), (height() - s.height()) / 2.0), pm);
        }
    }

private:
    StatusPill _pill;
    Tween _fade; // 0 "Копировать" .. 1 "Скопировано"
};

LinkCard::LinkCard(const QString &link, QWidget *parent)
    : Glass(nullptr, QMargins(18, 14, 16, 14), parent)
    , _link(link)
{
    setObjectName(QStringLiteral("linkCard"));
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    auto *texts = new QWidget;
    auto *tl = new QVBoxLayout(texts);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    tl->addWidget(new TextLabel(QStringLiteral("Ваша личная ссылка"), captionStyle.withSize(12)));
    _text = new TextLabel(QString(), monoStyle);
    _text->setElide(true);
    _text->setObjectName(QStringLiteral("linkText"));
    // The link's length must not widen the card; the label takes the width left over and elides.
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tl->addWidget(_text);
    l->addWidget(texts, 1);
    _badge = new CopyBadge;
    l->addWidget(_badge, 0, Qt::AlignVCenter);
    contentLayout()->addWidget(row);
    setOnTap([this] { _copy(); });
    _sync();
}

void LinkCard::setLink(const QString &link)
{
    if (link == _link)
        return;
    _link = link;
    _sync();
}

QString LinkCard::shownText() const
{
    return shownLink(_link);
}

void LinkCard::_sync()
{
    _text->setText(shownText());
    setLabel(_copied ? QStringLiteral("Ваша личная ссылка: скопировано")
                     : QStringLiteral("Ваша личная ссылка, ") + shownText() + QStringLiteral(". Копировать"));
    refresh();
}

void LinkCard::_copy()
{
    // The clipboard takes the text at once.
    clipboard().setText(_link);
    _copied = true;
    const quint64 copy = ++_copies;
    _badge->setCopied(true);
    _sync();
    // A second tap 1000 ms after the first makes _copies 2: the first timer, at 2500 ms, holds 1
    // and does nothing, and the second clears the state at 3500 ms. With the card as context, the
    // timer's call is dropped if the card is destroyed.
    QTimer::singleShot(kCopiedMs, this, [this, copy] {
        if (copy != _copies)
            return;
        _copied = false;
        _badge->setCopied(false);
        _sync();
    });
}

} // namespace qv

#include "moc_link_card.cpp"
