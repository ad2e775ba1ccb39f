#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

namespace qv {

class Avatar;
class Glass;
class TabColumn;
class TextLabel;
class ToggleSwitch;

// The app's version as the build sets it ("1.0.0").
QString appVersion();

// The "Профиль" tab: who is signed in and how, smart routing, rotation of
// the personal link, the terms, the app's version and sign-out.
class ProfileTab : public QWidget {
    Q_OBJECT
public:
    explicit ProfileTab(QWidget *parent = nullptr);

    // Views, for tests and the gallery.
    Avatar *avatar() const { return _avatar; }
    QString nameShown() const;
    QString signInShown() const;
    ToggleSwitch *smartSwitch() const { return _smart; }
    // The row titled `title`.
    Glass *row(const QString &title) const;
    TabColumn *column() const { return _column; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Asks for confirmation and rotates the personal link.
    QCoro::Task<> _rotate();
    // Follows the state of the scope once there is one (at once, or when first shown).
    void _follow();
    void _sync();
    bool _following = false;

    TabColumn *_column;
    Avatar *_avatar;
    TextLabel *_name;
    TextLabel *_signIn;
    ToggleSwitch *_smart;
};

} // namespace qv
