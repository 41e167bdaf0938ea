/*
 * A share card with a title, four platform buttons in a row and a cancel bar, shown over a dimmed
 * backdrop that fills a host widget. A platform press emits platformSelected with that entry's
 * type and cancel emits cancelled; neither hides the card here. showInView puts the card in the
 * backdrop just below its bottom and slides the card's centre to the backdrop's centre. hideSheet
 * slides it back below and then hides both. Every move goes through moveCentreTo, which cancels
 * the running move. hiding_ marks a hide in progress, so isSheetShown turns false at once.
 */
#include "QZShareSheetView.h"

#include "Animation.h"
#include "Button.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "ViewHelpers.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
// One entry: the type emitted and used as the button's tag, a UTF-8 title and an image name.
struct PlatformLook {
    int type;
    const char *title;
    const char *image;
};
constexpr PlatformLook kPlatforms[] = {
    {1, "微信好友", "share_wechat"},
    {2, "朋友圈", "share_moments"},
    {3, "QQ好友", "share_qq"},
    {4, "QQ空间", "share_qzone"},
};
constexpr int kButtonWidth = 66;
constexpr int kButtonHeight = 76;
constexpr int kTitleHeight = 44;
constexpr int kCancelHeight = 44;

// A platform button: the icon above its name.
class PlatformButton : public Button {
public:
    using Button::Button;

protected:
    // Icon 48 square, centred, 4 points down; the title is 18 high at 56 points down, below the
    // icon's bottom at 52.
    QRectF imageRectForContentRect(const QRectF &content) const override
    {
        return QRectF(content.center().x() - 24, content.top() + 4, 48, 48);
    }
    QRectF titleRectForContentRect(const QRectF &content) const override
    {
        return QRectF(content.left(), content.top() + 56, content.width(), 18);
    }
};
} // namespace

QZShareSheetView::QZShareSheetView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("customShareSheet"));
    resize(kWidth, kHeight);

    auto *title = new Label(QStringLiteral("分享到"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Look::font(16));
    title->setStyleSheet(QStringLiteral("color: rgb(51, 51, 51);"));
    title->setGeometry(0, 0, kWidth, kTitleHeight);

    // Five equal gaps: before, between and after the four buttons. With a width of 300 the gap is
    // (300 − 264) / 5 = 7 by integer division, which leaves 1 point spare at the right.
    const int gap = (kWidth - 4 * kButtonWidth) / 5;
    int x = gap;
    for (const PlatformLook &look : kPlatforms) {
        auto *button = new PlatformButton(this);
        button->setObjectName(QStringLiteral("sharePlatform%1").arg(look.type));
        button->setTitle(QString::fromUtf8(look.title));
        button->setTitleColor(Look::textGrey());
        button->setFont(Look::font(12));
        button->setImage(imageNamed(QString::fromLatin1(look.image)));
        View::setTag(button, look.type);
        // Buttons sit 8 points below the title band.
        button->setGeometry(x, kTitleHeight + 8, kButtonWidth, kButtonHeight);
        // Copied so the lambda holds the value and not the loop variable.
        const int type = look.type;
        connect(button, &QAbstractButton::clicked, this, [this, type] { emit platformSelected(type); });
        platformButtons_.append(button);
        x += kButtonWidth + gap;
    }

    cancelButton_ = new Button(this);
    cancelButton_->setObjectName(QStringLiteral("shareCancelButton"));
    cancelButton_->setTitle(QStringLiteral("取消"));
    cancelButton_->setTitleColor(Look::textGrey());
    cancelButton_->setFont(Look::font(16));
    cancelButton_->setGeometry(0, kHeight - kCancelHeight, kWidth, kCancelHeight);
    connect(cancelButton_, &QAbstractButton::clicked, this, &QZShareSheetView::cancelled);
}

// A linear search by tag; gives null for a type not in the table.
Button *QZShareSheetView::platformButton(int type) const
{
    for (Button *button : platformButtons_) {
        if (View::tag(button) == type)
            return button;
    }
    return nullptr;
}

// Turns false as soon as a hide starts, while the card is still sliding down.
bool QZShareSheetView::isSheetShown() const { return backdrop_ && backdrop_->isVisible() && !hiding_; }

void QZShareSheetView::paintEvent(QPaintEvent *)
{
    // Corner radius 3, contents clipped to it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 3, 3);
    painter.fillPath(path, Qt::white);
    painter.setClipPath(path);
    // The cancel band is filled after clipping, so its bottom corners stay rounded.
    painter.fillRect(QRectF(0, height() - kCancelHeight, width(), kCancelHeight), Look::grey(245));
    painter.setPen(Look::tableSeparator());
    // Hairlines under the title band and above the cancel band.
    painter.drawLine(QPointF(0, kTitleHeight), QPointF(width(), kTitleHeight));
    painter.drawLine(QPointF(0, height() - kCancelHeight), QPointF(width(), height() - kCancelHeight));
}

void QZShareSheetView::showInView(QWidget *host)
{
    if (!host)
        return;
    // The backdrop is made on first show and kept; a later show in another host moves it there.
    if (!backdrop_) {
        backdrop_ = new QWidget(host);
        backdrop_->setObjectName(QStringLiteral("shareBG_view"));
        backdrop_->setAttribute(Qt::WA_StyledBackground, true);
        View::setBackgroundColor(backdrop_, QColor(0, 0, 0, qRound(255 * 0.3)));
    } else if (backdrop_->parentWidget() != host) {
        backdrop_->setParent(host);
    }
    // A show during a hide takes over: moveCentreTo cancels the move down, and its hide step runs
    // only for a finished move.
    hiding_ = false;
    backdrop_->setGeometry(host->rect());
    setParent(backdrop_);
    // Starts centred horizontally just below the backdrop's bottom edge, so the move slides it up.
    move((backdrop_->width() - width()) / 2, backdrop_->height());
    backdrop_->show();
    backdrop_->raise();
    show();
    moveCentreTo(QRectF(backdrop_->rect()).center(), {});
}

void QZShareSheetView::hideSheet()
{
    // A hide before any show, or one while a hide runs, does nothing.
    if (!backdrop_ || hiding_)
        return;
    hiding_ = true;
    // The centre is half the card's height below the bottom, so the card's top ends at the
    // backdrop's bottom edge.
    const QPointF below(backdrop_->width() / 2.0, backdrop_->height() + height() / 2.0);
    moveCentreTo(below, [this] {
        hide();
        if (backdrop_)
            backdrop_->hide();
        // A cancelled hide never gets here; the next show clears hiding_ instead.
        hiding_ = false;
    });
}

void QZShareSheetView::moveCentreTo(const QPointF &centre, std::function<void()> then)
{
    if (animation_)
        animation_->cancel();
    // Starting from the current centre lets a move that replaces a cancelled one continue without
    // a jump.
    const QPointF from = QRectF(geometry()).center();
    animation_ = Animation::run(
        this, kAnimationDuration, AnimationCurve::EaseInOut,
        [this, from, centre](double t) {
            const QPointF c = from + (centre - from) * t;
            // The centre is turned into a top-left at each step. Example: from (150,600) to
            // (150,300) at t = 0.5 gives a centre of (150,450).
            move(qRound(c.x() - width() / 2.0), qRound(c.y() - height() / 2.0));
        },
        [then](bool finished) {
            // then runs only for a move that finished, never for one that was cancelled.
            if (finished && then)
                then();
        });
}
