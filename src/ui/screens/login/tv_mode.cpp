// The television's code: the QR code of the approval address, the code
// itself, and the instruction. The code is advertised nearby by the flow.

#include "ui/screens/login/parts.h"

#include "platform/build_config.h"
#include "ui/widgets/child_compositor.h"
#include "ui/widgets/decor.h"
#include "ui/widgets/fading_host.h"
#include "ui/widgets/kept_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>
#include <qrcodegen/qrcodegen.hpp>

namespace qv::login {

namespace {

constexpr int kQrCardRadius = 22;
constexpr int kQrCardPadding = 14;

// The QR code of a text: round modules and round finder patterns in the
// sheet colour, no quiet zone of its own, error correction L, the smallest
// version that holds the text.
class QrCode : public QWidget {
public:
    QrCode(const QString &text, int size)
        : _qr(qrcodegen::QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(text.toUtf8().constData()),
                                                qrcodegen::QrCode::Ecc::LOW, 1, 40, -1, false))
        , _size(size)
    {
        setObjectName(QStringLiteral("qrCode"));
        setAccessibleName(QStringLiteral("qr code"));
        setProperty("qrText", text);
        setProperty("qrVersion", _qr.getVersion());
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(sheetBg);
        const int n = _qr.getSize();
        const qreal m = qreal(_size) / n;
        auto inFinder = [n](int x, int y) {
            return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7);
        };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (!inFinder(x, y) && _qr.getModule(x, y))
                    p.drawEllipse(QRectF(x * m, y * m, m, m).adjusted(m * 0.04, m * 0.04, -m * 0.04, -m * 0.04));
        // Finder patterns: a ring one module thick around a dot three modules wide.
        for (const QPoint corner : {QPoint(0, 0), QPoint(n - 7, 0), QPoint(0, n - 7)}) {
            const QRectF outer(corner.x() * m, corner.y() * m, 7 * m, 7 * m);
            QPainterPath ring;
            ring.addEllipse(outer);
            ring.addEllipse(outer.adjusted(m, m, -m, -m));
            p.drawPath(ring);
            p.drawEllipse(outer.adjusted(2 * m, 2 * m, -2 * m, -2 * m));
        }
    }

private:
    qrcodegen::QrCode _qr;
    int _size;
};

// The white card under the QR code. Its brand glow is drawn by its decor,
// outside its rectangle, and takes no room in the column; it fades with the
// column like the glows of the buttons.
class QrCard : public QWidget {
public:
    explicit QrCard(QWidget *qr)
        : _glow(Qv::glow(brand, 0.5))
        , _decor(new Decor(this, [this](QPainter &p) { paintShadow(p, QRectF(rect()), kQrCardRadius, _glow); }))
    {
        setObjectName(QStringLiteral("qrCard"));
        _decor->setReach(_glow.extent());
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(kQrCardPadding, kQrCardPadding, kQrCardPadding, kQrCardPadding);
        l->addWidget(qr);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    ~QrCard() override { delete _decor; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (_decor)
            _decor->attach();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!_decor || !_decor->isAttached())
            paintShadow(p, QRectF(rect()), kQrCardRadius, _glow); // clipped to the card: no room around it
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kQrCardRadius, kQrCardRadius);
        p.fillPath(path, white);
    }

private:
    Shadow _glow;
    QPointer<Decor> _decor; // lives in the decor root, which may go first
};

} // namespace

Column tvColumn(const Context &c)
{
    SignInFlow &flow = c.flow;
    Column column = newColumn(LoginMode::tv);
    QVBoxLayout *l = column.layout;
    const TextStyle muted = mutedStyle();
    l->addWidget(new Reveal(emojiView(QStringLiteral("laptop"), 72), 0), 0, Qt::AlignHCenter);
    l->addWidget(heading(QStringLiteral("Вход на телевизоре")));
    const QUrl origin(backendOrigin());
    const QString host =
        origin.port() >= 0 ? origin.host() + QLatin1Char(':') + QString::number(origin.port()) : origin.host();
    auto *instruction = centredText(QStringLiteral("Наведите камеру телефона на QR-код\nили откройте ") + host +
                                        QStringLiteral("/tv и введите код.\nВ приложении на телефоне: "
                                                       "«Подключить устройство» —\nоно найдёт это устройство "
                                                       "рядом само"),
                                    c.wide ? muted.withSize(22) : muted);
    instruction->setObjectName(QStringLiteral("tvInstruction"));
    l->addWidget(instruction);
    if (flow.approveUrl())
        l->addWidget(new QrCard(new QrCode(*flow.approveUrl(), c.wide ? 300 : 190)), 0, Qt::AlignHCenter);
    if (flow.deviceCode()) {
        const QString &code = *flow.deviceCode();
        const QString shown = code.size() == 6 ? code.left(3) + QLatin1Char(' ') + code.right(3) : code;
        TextStyle style = displayStyle;
        style.family = monoFamily;
        style.letterSpacing = 6;
        style.size = c.wide ? 76 : 44;
        auto *label = centredText(shown, style);
        label->setObjectName(QStringLiteral("deviceCode"));
        l->addWidget(label);
    }
    l->addSpacing(4);
    QvButton *back = backButton(flow);
    l->addWidget(back);
    column.focus = back;
    return column;
}

} // namespace qv::login
