/*
 * Shows the notice that no card is bound: a picture drawn in code, a centred two-line message, and
 * an orange button that passes its tap, with the button itself, to the delegate. The widgets are
 * made in initializeAppearance and placed in viewDidLayoutSubviews at fixed heights of 60, 140 and
 * 220 points. The picture's left edge comes from a per-screen-size inset, or from centring when
 * the size has none.
 */
#include "QZWithdrawalNoBankCardController.h"

#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "QZHighlightButton.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kImageWidth = 180;
constexpr int kImageHeight = 80;

// A card outline with a plus: the notice's picture.
QPixmap noticePicture()
{
    // The picture is painted at twice its size with a device pixel ratio of 2. It thus takes 180
    // by 80 points in layout but stays sharp on dense screens.
    const qreal scale = 2;
    QPixmap pixmap(QSize(kImageWidth, kImageHeight) * scale);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(40, 8, 100, 64);
    painter.setPen(QPen(Look::grey(190), 2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 6, 6);
    // A 10-point grey band lies across the card, 12 points below its top, kept 1 point inside the
    // 2-point outline.
    painter.fillRect(QRectF(card.left() + 1, card.top() + 12, card.width() - 2, 10), Look::grey(205));
    painter.setPen(QPen(Look::accentOrange(), 3));
    // With the card's right edge at 140 and its bottom at 72, the two 16-point strokes cross at
    // (118, 56), near the card's lower right corner.
    painter.drawLine(QPointF(card.right() - 22, card.bottom() - 24), QPointF(card.right() - 22, card.bottom() - 8));
    painter.drawLine(QPointF(card.right() - 30, card.bottom() - 16), QPointF(card.right() - 14, card.bottom() - 16));
    return pixmap;
}
} // namespace

QZWithdrawalNoBankCardController::QZWithdrawalNoBankCardController() = default;

int QZWithdrawalNoBankCardController::warmpromptImageInset()
{
    switch (PhoneScreen::main().sizeClass()) {
    case ScreenSizeClass::Pixels640x960:
    case ScreenSizeClass::Pixels640x1136: return 64;
    case ScreenSizeClass::Pixels750x1334: return 98;
    case ScreenSizeClass::Pixels1242x2208: return 118;
    // Any size not listed gets -1, which the layout takes as a sign to centre the picture.
    default: return -1;
    }
}

void QZWithdrawalNoBankCardController::initializeAppearance()
{
    QZBaseViewController::initializeAppearance();
    warmpromptImageView_ = new Label(this);
    warmpromptImageView_->setObjectName(QStringLiteral("warmpromptImageView"));
    warmpromptImageView_->setPixmap(noticePicture());
    noticeLabel_ = new Label(QStringLiteral("您还没有绑定银行卡\n绑定后车费可提现到银行卡"), this);
    noticeLabel_->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel_->setAlignment(Qt::AlignCenter);
    noticeLabel_->setWordWrap(true);
    noticeLabel_->setFont(Look::font(15));
    QPalette palette = noticeLabel_->palette();
    palette.setColor(QPalette::WindowText, Look::grey(102));
    noticeLabel_->setPalette(palette);
    bindingBankCardButton_ = new QZHighlightButton(this);
    bindingBankCardButton_->setObjectName(QStringLiteral("bindingBankCardButton"));
    bindingBankCardButton_->setTitle(QStringLiteral("绑定银行卡"));
    bindingBankCardButton_->setBackgroundColor(Look::accentOrange());
    bindingBankCardButton_->configureBasicattributes();
    connect(bindingBankCardButton_, &Button::clicked, this, [this] {
        if (delegate_)
            delegate_->withdrawalNoBankCardController(this, bindingBankCardButton_);
    });
}

void QZWithdrawalNoBankCardController::viewDidLayoutSubviews()
{
    // Layout can come before initializeAppearance has made the widgets. The button is the last one
    // made, so its presence means all three exist.
    if (!bindingBankCardButton_)
        return;
    const int w = width();
    const int inset = warmpromptImageInset();
    // With no inset the picture is centred: on a 375-point width it starts at (375 - 180) / 2 =
    // 97.
    warmpromptImageView_->setGeometry(inset >= 0 ? inset : (w - kImageWidth) / 2, 60, kImageWidth, kImageHeight);
    noticeLabel_->setGeometry(20, 140, w - 40, 50);
    bindingBankCardButton_->setGeometry(20, 220, w - 40, 44);
}
