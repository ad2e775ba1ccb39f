#pragma once

#include "base/json.h"
#include "ui/widgets/tween.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace qv {

class Glass;
class IconButton;
class Modal;
class QvButton;
class TextLabel;

// An animated emoji above a title and a text, centred; one node for
// assistive technology ("title. body").
class EmptyState : public QWidget {
    Q_OBJECT
public:
    EmptyState(const QString &emoji, const QString &title, const QString &body, bool play = true,
               QWidget *parent = nullptr);
};

// One bound device: a card with its icon, label and unbind button, which
// can be swiped from the end towards the start to unbind it. `onUnbind`
// answers whether the device went; the row then slides away, else back.
class DeviceRow : public QWidget {
    Q_OBJECT
public:
    using Unbind = std::function<QCoro::Task<bool>()>;
    DeviceRow(const QString &key, const QString &label, Unbind onUnbind, QWidget *parent = nullptr);

    QString key() const { return _key; }
    QString label() const { return _label; }
    void setLabel(const QString &label);
    IconButton *unbindButton() const { return _unbind; }
    // How far the card is moved towards the start, in pixels (0 at rest).
    qreal offset() const { return -_slide.value(); }
    // Past this share of the width a released swipe asks to unbind.
    static constexpr qreal kThreshold = 0.4;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _place();
    QCoro::Task<> _ask();

    QString _key;
    QString _label;
    Unbind _onUnbind;
    Glass *_card;
    TextLabel *_text;
    class DeviceIcon *_icon;
    IconButton *_unbind;
    Tween _slide; // the card's move, in pixels (negative: towards the start)
    std::optional<qreal> _dragFrom;
    bool _asking = false;
};

// The account's devices: a header with the count, the rows (or an empty
// state), and "Подключить устройство", which approves another device's code.
class DevicesSection : public QWidget {
    Q_OBJECT
public:
    explicit DevicesSection(QWidget *parent = nullptr);

    // The rows shown, in order.
    QList<DeviceRow *> rows() const;
    // The header's count text ("2 из 3").
    QString countText() const;
    bool showsEmptyState() const;

    // Asks for confirmation, unbinds `device` and refreshes the account;
    // true when the device went.
    QCoro::Task<bool> _confirmUnbind(Json device);
    // Asks for a device's code and approves it.
    QCoro::Task<> _tvApprove();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Follows the state of the scope once there is one (at once, or when first shown).
    void _follow();
    void _sync();
    bool _following = false;

    TextLabel *_count;
    QWidget *_empty;
    QVBoxLayout *_list;
    QHash<QString, QPointer<DeviceRow>> _rows;
};

// The dialog that asks for a six-digit code shown by another device. It
// closes with the code when six digits are typed (or a nearby code is
// tapped), with the typed text on "Подключить", and with nothing on
// "Отмена", Escape or a click outside.
Modal *showConnectDevice(QWidget *context, const QStringList &nearby = {});
QCoro::Task<std::optional<QString>> askDeviceCode(QWidget *context, QStringList nearby = {});

} // namespace qv
