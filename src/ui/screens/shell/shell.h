#pragma once

// The screen of a signed-in user: the tabs, their navigation and the
// animated backdrop tinted by the tunnel's status.

#include "ui/navigator.h"
#include "ui/widgets/icons.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace qv {

class AuroraBackground;
class Glass;
class Pressable;

// Holds the tabs (built on first visit, kept, only the current one shown;
// a hidden tab's clocks stop), a bottom bar below 900 logical pixels and a
// rail from 900, the television text scale from 1600, shows the tab its
// views ask for (its Navigator), and announces AppState's paymentDone once.
class Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(QWidget *parent = nullptr);
    ~Shell() override;

    // One entry of the navigation. An entry without a factory is left out.
    struct TabEntry {
        Tab tab;
        int index;
        QString label;
        Icon icon;         // not selected
        Icon selectedIcon; // selected
        // Builds the tab's view inside `parent` (so it finds the AppState).
        std::function<QWidget *(QWidget *parent)> factory;
    };
    // The four tabs in their order: VPN, Подписка, Поддержка, Профиль.
    static const QList<TabEntry> &tabs();

    static inline const QString kPaymentToast = QStringLiteral("Оплата прошла — подписка продлена ✓");

    int currentTab() const { return _tab; }
    // What the views inside ask of the shell (Navigator::of finds it too).
    Navigator *navigator() const { return _navigator; }
    // Tabs shown at least once, in the order of their first visit.
    const QList<int> &visited() const { return _visited; }
    // The view of a visited tab, else null.
    QWidget *tabView(int index) const { return _views.value(index); }
    // The navigation entries shown now (bar or rail), in tab order.
    QList<Pressable *> navItems() const;
    bool railShown() const;
    bool barShown() const;
    bool television() const { return _television; }
    AuroraBackground *aurora() const { return _aurora; }
    // Where the current tab is placed.
    QRect contentRect() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _onState();
    void _openRequested(Tab tab);
    void _select(int index);
    void _show(int index);
    void _layout();
    void _orderFocus();
    void _syncAurora();

    int _tab = 0;
    QList<int> _visited;
    QMap<int, QPointer<QWidget>> _views;
    bool _television = false;
    AuroraBackground *_aurora;
    QWidget *_frame;
    QWidget *_content;
    QWidget *_bar;
    Glass *_rail;
    QList<Pressable *> _barItems;
    QList<Pressable *> _railItems;
    Navigator *_navigator;
};

} // namespace qv
