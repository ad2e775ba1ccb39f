#pragma once

// The home tab: the connect orb, what the tunnel is doing, the country and,
// after a failed connect, the one remedy.

#include "state/vpn_status.h"

#include <QColor>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace qv {

class CountryChip;
class ConnectOrb;
class HintArrow;
class OrbCaption;
class Pressable;
class QvButton;
class QvEmoji;
class StatusPill;
class TextButton;

namespace home {
class Collapsible;
}

// Follows AppState and keeps no state of its own. Normal windows: one
// scrolling column (header, hint, orb, caption, chip, remedy). Television-
// sized windows: the header at the top and the rest in a 760-wide column
// centred below it, made smaller as a whole when it does not fit; nothing
// scrolls.
class HomeTab : public QWidget {
    Q_OBJECT
public:
    explicit HomeTab(QWidget *parent = nullptr);
    ~HomeTab() override;

    struct Badge {
        QString label;
        QColor color;
    };
    // "N <daysWord(N)>" in okGreen above 3 days, warnAmber at 3 or fewer;
    // "Нет подписки" in badRed without an active subscription.
    static Badge badgeFor(bool active, qint64 daysLeft);
    // 440 on a television-sized window; else 210 from 700 high, 170 below.
    static qreal orbSizeFor(QSize window);

    static inline const QString kIdleText = QStringLiteral("Нажмите, чтобы включить VPN");
    static inline const QString kConnectingText = QStringLiteral("Секунду, выбираем лучший сервер");
    static inline const QString kReconnectText = QStringLiteral("Применяем новые настройки — на секунду без защиты");
    static inline const QString kHintText = QStringLiteral("Нажмите сюда");
    static inline const QString kSupportLink = QStringLiteral("Не получается? Написать в поддержку");
    static inline const QString kSupportPrefix = QStringLiteral("Не получается подключиться. ");

    // What the tab shows, for tests and tools.
    ConnectOrb *orb() const { return _orb; }
    OrbCaption *caption() const { return _caption; }
    CountryChip *chip() const { return _chip; }
    StatusPill *badge() const { return _badgePill; }
    Pressable *badgeButton() const { return _badge; }
    // The hint and the remedy while they are shown (also while they leave).
    HintArrow *hint() const;
    bool hintShown() const;
    bool remedyShown() const;
    QvButton *remedyButton() const { return _remedyButton; }
    QvEmoji *remedyEmoji() const { return _remedyEmoji; }
    TextButton *supportLink() const { return _support; }
    bool television() const { return _television; }
    // The television column's scale (1 when it fits).
    qreal fit() const { return _fit; }
    QScrollArea *scrollArea() const { return _scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _sync();
    void _arrange(bool television);
    void _applySizes();
    void _fitColumn();
    void _openServers();
    void _remedyAction();

    bool _television = false;
    bool _arranged = false;
    qreal _fit = 1.0;
    qreal _scale = 1.0;

    QScrollArea *_scroll;
    QWidget *_page;
    QVBoxLayout *_pageLayout;
    QWidget *_header;
    QWidget *_column;
    QVBoxLayout *_columnLayout;
    Pressable *_badge;
    StatusPill *_badgePill;
    home::Collapsible *_hint;
    HintArrow *_hintArrow;
    ConnectOrb *_orb;
    OrbCaption *_caption;
    CountryChip *_chip;
    home::Collapsible *_remedy;
    QvEmoji *_remedyEmoji;
    QvButton *_remedyButton;
    TextButton *_support;
};

} // namespace qv
