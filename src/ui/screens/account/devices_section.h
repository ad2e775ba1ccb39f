#pragma once

#include "state/account_data.h"
#include "ui/widgets/tween.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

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

// The bound devices, one row each, in one column. Every row has the same
// height, so the column knows its whole height from the number of devices;
// only the rows within a margin of the part that can be seen (inside the
// window and every scrolling ancestor) exist as widgets, built as they come
// near and dropped as they leave. A row keeps its widget, and so its swipe,
// while its key stays in the list.
class DeviceList : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString key;   // the row's identity
        QString label; // shown
        int source;    // its place in the account's device list
    };
    // Makes the widget of a row (without a parent; the list takes it).
    using Build = std::function<DeviceRow *(const Entry &entry)>;

    explicit DeviceList(Build build, QWidget *parent = nullptr);

    // Shows these rows, in this order: rows whose key stays keep their
    // widget (and label it anew), the others are built when seen.
    void setEntries(std::vector<Entry> entries);
    int rowCount() const { return int(_entries.size()); }
    // The rows built now, in order.
    QList<DeviceRow *> builtRows() const;
    // Between two rows.
    static constexpr int kGap = 10;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int _rowHeight();
    void _watchAncestors();
    void _place();

    Build _build;
    std::vector<Entry> _entries;
    QHash<QString, int> _indexOf; // key → row
    QHash<QString, QPointer<DeviceRow>> _rows;
    int _height = 0; // of one row; 0 until measured
    QList<QPointer<QWidget>> _watched;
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
    // "Подключить устройство", which asks for another device's code.
    QvButton *connectButton() const { return _connectButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Asks for confirmation, unbinds `device` and refreshes the account;
    // true when the device went.
    QCoro::Task<bool> _confirmUnbind(Device device);
    static QCoro::Task<bool> _unbindFrom(QPointer<DevicesSection> self, Device device);
    // Asks for a device's code and approves it.
    QCoro::Task<> _tvApprove();
    // Follows the state of the scope once there is one (at once, or when first shown).
    void _follow();
    QvButton *_connectButton = nullptr;
    void _sync();
    bool _following = false;

    TextLabel *_count;
    QWidget *_empty;
    DeviceList *_list;
    std::optional<QList<Device>> _shown; // the device list the rows were made from
};

// The dialog that asks for a six-digit code shown by another device. It
// closes with the code when six digits are typed (or a nearby code is
// tapped), with the typed text on "Подключить", and with nothing on
// "Отмена", Escape or a click outside.
Modal *showConnectDevice(QWidget *context, const QStringList &nearby = {});
QCoro::Task<std::optional<QString>> askDeviceCode(QWidget *context, QStringList nearby = {});

} // namespace qv
