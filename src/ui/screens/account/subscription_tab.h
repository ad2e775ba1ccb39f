#pragma once

#include "state/account_data.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

namespace qv {

class BrandText;
class DeviceSlider;
class DevicesSection;
class Glass;
class LinkCard;
class QvButton;
class Reveal;
class StatusPill;
class TabColumn;
class TextLabel;
class Tween;

// The "Подписка" tab: the subscription's state and days left, the personal
// link, the tariffs with their prices for the chosen number of devices, the
// amount to pay, the payment buttons and the account's devices. It follows
// the AppState of its scope and shows it again on every change.
class SubscriptionTab : public QWidget {
    Q_OBJECT
public:
    explicit SubscriptionTab(QWidget *parent = nullptr);
    ~SubscriptionTab() override;

    // The tab's own choice: the selected tariff's code, the device choice
    // (kept within the device rules), and whether a payment request is out.
    const QString &tariff() const { return _tariff; }
    double devices() const { return _devices; }
    bool paying() const { return _paying; }
    void selectTariff(const QString &code);
    void setDevices(double devices);

    // Views, for tests and the gallery.
    QList<Glass *> tariffCards() const;
    QvButton *sbpButton() const { return _sbp; }
    QvButton *cryptoButton() const { return _crypto; }
    DeviceSlider *slider() const { return _slider; }
    Glass *payCard() const { return _payCard; }
    StatusPill *statusPill() const { return _pill; }
    // The number and the bar as they are drawn this moment.
    QString daysShown() const;
    qreal barShown() const;
    QString daysWordShown() const;
    LinkCard *linkCard() const { return _link; }
    DevicesSection *devicesSection() const { return _devicesSection; }
    TabColumn *column() const { return _column; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Follows the state of the scope once there is one (at once, or when first shown).
    void _follow();
    void _sync();
    bool _following = false;
    void _rebuildTariffs(const QList<Tariff> &tariffs);
    // The price of `tariff` for the current choice and the account's offers.
    qint64 _priceOf(const Tariff &tariff) const;
    // Creates a payment ("sbp" or "crypto"), opens its page and watches it.
    QCoro::Task<> _pay(QString method);

    QString _tariff;
    double _devices = 2;
    bool _paying = false;
    bool _shownOnce = false;
    bool _focusOrderDue = false; // a second ordering of the Tab chain is queued
    QList<Tariff> _builtTariffs; // the tariff list the cards were built from

    TabColumn *_column;
    StatusPill *_pill;
    TextLabel *_subTariff;
    BrandText *_days;
    TextLabel *_daysWord;
    QWidget *_bar;
    Tween *_daysTween;
    Tween *_barTween;
    Reveal *_linkReveal;
    LinkCard *_link;
    QWidget *_tariffBox;
    QList<Glass *> _cards;
    TextLabel *_deviceCount;
    TextLabel *_deviceNote;
    DeviceSlider *_slider;
    QWidget *_sliderGap;
    Glass *_payCard;
    Reveal *_payReveal;
    BrandText *_payAmount;
    TextLabel *_payDays;
    TextLabel *_payExtra;
    QvButton *_sbp;
    QvButton *_crypto;
    DevicesSection *_devicesSection;
};

} // namespace qv
