#pragma once

// The bouncing hint above the orb for users who have never connected.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace qv {

class QvEmoji;
class TextLabel;

// The label in strongStyle coloured sky, 4 below it the animated emoji
// "down" at 52, the whole column bobbing 10 pixels down and up on the shared
// emoji clock (1.1 s each way). Still under reduced motion and while hidden.
// One element for assistive technology, labelled with the label.
class HintArrow : public QWidget {
    Q_OBJECT
public:
    explicit HintArrow(const QString &label, QWidget *parent = nullptr);
    ~HintArrow() override;

    QString label() const { return _label; }
    // The column's offset this moment, and whether it follows the clock.
    qreal offset() const { return _offset; }
    bool following() const { return _following; }

    // 10 × easeInOut(w), w the triangle wave of t / 1.1 seconds.
    static qreal offsetAt(double seconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void _sync();
    void _tick();
    void _place();

    QString _label;
    QWidget *_column;
    TextLabel *_text;
    QvEmoji *_emoji;
    qreal _offset = 0;
    bool _following = false;
};

} // namespace qv
