/*
 * Builds the bottom dock and keeps its three controls in step with the driver's stored
 * order-receiving settings. The circle view paints its two hidden labels itself under a rotation,
 * the highlight band animates its alpha and width, and the switch buttons lay out image over
 * caption. On construction, configShowDockView primes each control to the opposite of the stored
 * state and then runs the same handlers a tap would, so a single path both shows and stores state.
 * Every handler ends in modifyReceiveOederSettingWithisWork, which rereads the stored settings,
 * overwrites the duty and sound codes, updates the run-time duty code and writes the settings
 * back.
 */
#include "QZDockView.h"

#include "Animation.h"
#include "Images.h"
#include "KJIFlySpeekerHelper.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "Touch.h"
#include "UserModelInRun.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace {
// The circle's title text is the duty state itself: the tap handler decides which way to go by
// comparing the label with this text.
const QString kOnDutyTitle = QStringLiteral("上班中");
const QString kOffDutyTitle = QStringLiteral("出车");

// The strip's top edge inside the dock; the circle rises above it.
constexpr double kStripTop = 30;
// At top 4 with diameter 84, the circle spans 4 to 88, so it rises 26 above the strip's top edge
// at 30.
constexpr double kCircleDiameter = 84;
constexpr double kCircleTop = 4;
constexpr double kSwitchDiameter = 52;
constexpr double kHighlightHeight = 40;

QColor stripColor() { return QColor(255, 255, 255, 245); }
QColor stripEdgeColor() { return Look::grey(206); }
QColor switchBorderColor() { return Look::grey(206); }
} // namespace

QZDockCircleView::QZDockCircleView(QWidget *parent) : QWidget(parent) {}

void QZDockCircleView::setRotation(double radians)
{
    // An unchanged angle skips the repaint.
    if (rotation_ == radians)
        return;
    rotation_ = radians;
    update();
}

void QZDockCircleView::setContent(QLabel *picture, QLabel *title)
{
    picture_ = picture;
    title_ = title;
    // The circle draws them itself, so that they turn with it.
    picture_->hide();
    title_->hide();
}

void QZDockCircleView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Translate, rotate, translate back turns the drawing about the centre. For example, π/2
    // radians becomes 90 degrees.
    const QPointF centre = QRectF(rect()).center();
    p.translate(centre);
    p.rotate(rotation_ * 180 / std::numbers::pi);
    p.translate(-centre);
    // A thin white ring around the picture lifts the circle off the strip.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // The picture is laid out 2 px inside the circle, so this white disc shows as a 2 px ring
    // around it.
    p.drawEllipse(QRectF(rect()));
    if (picture_) {
        const QRectF at = picture_->geometry();
        QPainterPath round;
        round.addEllipse(at);
        p.save();
        p.setClipPath(round);
        // The whole pixmap is scaled into the label's rectangle and clipped to its ellipse.
        p.drawPixmap(at, picture_->pixmap(), QRectF(QPointF(0, 0), QSizeF(picture_->pixmap().size())));
        p.restore();
    }
    if (title_) {
        p.setPen(title_->palette().color(QPalette::WindowText));
        p.setFont(title_->font());
        // The label's colour, font and alignment are reused, so changing the label shows here
        // after an update().
        p.drawText(QRectF(title_->geometry()), int(title_->alignment()), title_->text());
    }
}

void QZDockCircleView::mousePressEvent(QMouseEvent *event)
{
    // Only a left-button press arms a tap.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void QZDockCircleView::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs an armed press and a release that Touch::endsTapInside accepts. The armed flag
    // is cleared either way.
    const bool tap = pressed_ && Touch::endsTapInside(this, event);
    pressed_ = false;
    event->accept();
    if (tap)
        emit tapped();
}

QZDockHighlightView::QZDockHighlightView(QWidget *parent) : QWidget(parent)
{
    // Clicks on the band fall through to the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QZDockHighlightView::setAlpha(double alpha)
{
    alpha_ = alpha;
    update();
}

void QZDockHighlightView::setHorizontalScale(double scale)
{
    horizontalScale_ = scale;
    update();
}

void QZDockHighlightView::paintEvent(QPaintEvent *)
{
    // The band shrinks toward the vertical centre line. For example, a width of 200 at scale 0.25
    // gives a 50-wide band from x 75 to 125.
    const double w = width() * horizontalScale_;
    // The off-duty animation ends at alpha 0.001 and scale 0.0001, so the folded band paints
    // nothing.
    if (w < 0.5 || alpha_ <= 0.001)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha_);
    const QRectF band((width() - w) / 2, 0, w, height());
    QLinearGradient fill(band.topLeft(), band.topRight());
    QColor edge = Look::accentOrange();
    edge.setAlpha(40);
    QColor middle = Look::accentOrange();
    middle.setAlpha(150);
    fill.setColorAt(0, edge);
    fill.setColorAt(0.5, middle);
    fill.setColorAt(1, edge);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius of half the shorter side gives round ends to the band.
    const double radius = std::min(band.height(), band.width()) / 2;
    p.drawRoundedRect(band, radius, radius);
}

QZDockSwitchButton::QZDockSwitchButton(QWidget *parent) : Button(parent)
{
    setFont(Look::font(11));
    setTitleColor(Look::grey(90), Normal);
    setTitleColor(Look::rgb(238, 155, 30), Selected);
    setBackgroundColor(Qt::white);
}

QRectF QZDockSwitchButton::imageRectForContentRect(const QRectF &content) const
{
    const QSizeF size = imageSize(imageForState(currentState()));
    // The image is centred horizontally and starts 16% down the content. For a content rect 52
    // high at top 0, that is 8.32.
    return QRectF(content.center().x() - size.width() / 2, content.top() + content.height() * 0.16, size.width(),
                  size.height());
}

QRectF QZDockSwitchButton::titleRectForContentRect(const QRectF &content) const
{
    // Exactly as wide as the caption, so that it sits centred under the image.
    const double width = std::min(content.width(), QFontMetricsF(font()).horizontalAdvance(currentTitle()) + 1);
    // The caption starts 26 below the image top, at 34.32 for that same 52-high content, and is 14
    // high.
    const double top = content.top() + content.height() * 0.16 + 26;
    return QRectF(content.center().x() - width / 2, top, width, 14);
}

QZDockView::QZDockView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dockView"));
    // The children must exist before setFrame can trigger a resize and layoutControls, and
    // configShowDockView needs them all.
    loadInterface();
    setFrame(frame);
    configShowDockView();
}

void QZDockView::loadInterface()
{
    selectedBackgroundView_ = new QZDockHighlightView(this);
    selectedBackgroundView_->setObjectName(QStringLiteral("selectedBackgroundView"));

    circleBackgroundView_ = new QZDockCircleView(this);
    circleBackgroundView_->setObjectName(QStringLiteral("circleBackgroundView"));
    circleImageView_ = new Label(circleBackgroundView_);
    circleImageView_->setObjectName(QStringLiteral("circleImageView"));
    circleImageView_->setScaledContents(true);
    // The initial picture and title are the off-duty pair, which configShowDockView then
    // overrides.
    circleImageView_->setPixmap(imageNamed(QStringLiteral("state_off_bg")));
    circleTitleLabel_ = new Label(circleBackgroundView_);
    circleTitleLabel_->setObjectName(QStringLiteral("circleTitleLabel"));
    circleTitleLabel_->setAlignment(Qt::AlignCenter);
    QPalette titlePalette = circleTitleLabel_->palette();
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    circleTitleLabel_->setPalette(titlePalette);
    circleTitleLabel_->setFont(Look::font(25));
    circleTitleLabel_->setText(kOffDutyTitle);
    circleBackgroundView_->setContent(circleImageView_, circleTitleLabel_);

    emptyCarButton_ = new QZDockSwitchButton(this);
    emptyCarButton_->setObjectName(QStringLiteral("emptyCarButton"));
    emptyCarButton_->setImage(imageNamed(QStringLiteral("dock_car_empty")), Button::Normal);
    emptyCarButton_->setImage(imageNamed(QStringLiteral("dock_car_occupied")), Button::Selected);
    emptyCarButton_->setTitle(QStringLiteral("空车"), Button::Normal);
    emptyCarButton_->setTitle(QStringLiteral("载客"), Button::Selected);

    playSoundButton_ = new QZDockSwitchButton(this);
    playSoundButton_->setObjectName(QStringLiteral("playSoundButton"));
    playSoundButton_->setImage(imageNamed(QStringLiteral("dock_sound_on")), Button::Normal);
    playSoundButton_->setImage(imageNamed(QStringLiteral("dock_sound_off")), Button::Selected);
    playSoundButton_->setTitle(QStringLiteral("播报"), Button::Normal);
    playSoundButton_->setTitle(QStringLiteral("静音"), Button::Selected);
    // Drawn muted, so that a stored sound state that is neither on nor off comes out on.
    playSoundButton_->setSelected(true);

    connect(circleBackgroundView_, &QZDockCircleView::tapped, this, &QZDockView::tapCircleViewGestureRecognizer);
    connect(emptyCarButton_, &QAbstractButton::clicked, this, &QZDockView::clickEmptyCarButton);
    connect(playSoundButton_, &QAbstractButton::clicked, this, &QZDockView::clickPlaySoundButton);
}

void QZDockView::setFrame(const QRect &frame)
{
    // The frame's width and height are ignored.
    setGeometry(frame.x(), frame.y(), PhoneScreen::main().width(), int(kHeight));
}

void QZDockView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void QZDockView::layoutControls()
{
    const double w = width();
    // With kHeight 96 the strip is 66 high, so the 40-high highlight sits at top 30 + 13 = 43.
    const double stripHeight = kHeight - kStripTop;
    selectedBackgroundView_->setGeometry(
        QRectF(w * 0.25, kStripTop + (stripHeight - kHighlightHeight) / 2, w * 0.5, kHighlightHeight).toRect());
    const QRectF circle((w - kCircleDiameter) / 2, kCircleTop, kCircleDiameter, kCircleDiameter);
    circleBackgroundView_->setGeometry(circle.toRect());
    circleImageView_->setGeometry(QRect(2, 2, int(kCircleDiameter) - 4, int(kCircleDiameter) - 4));
    circleTitleLabel_->setGeometry(QRect(0, 0, int(kCircleDiameter), int(kCircleDiameter)));
    // The 52-wide switches sit at top 30 + 7 = 37, centred at 18% and 82% of the width.
    const double switchTop = kStripTop + (stripHeight - kSwitchDiameter) / 2;
    emptyCarButton_->setGeometry(
        QRectF(w * 0.18 - kSwitchDiameter / 2, switchTop, kSwitchDiameter, kSwitchDiameter).toRect());
    playSoundButton_->setGeometry(
        QRectF(w * 0.82 - kSwitchDiameter / 2, switchTop, kSwitchDiameter, kSwitchDiameter).toRect());

    // Touches over the clear band above the strip go to the page below, except on the circle.
    QRegion mask(QRect(0, int(kStripTop), width(), height() - int(kStripTop)));
    // The mask also clips painting, so the circle shows, and takes touches, only inside this
    // ellipse grown by 3 px above the strip.
    mask += QRegion(circle.toRect().adjusted(-3, -3, 3, 3), QRegion::Ellipse);
    setMask(mask);
}

void QZDockView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRectF(0, kStripTop, width(), kHeight - kStripTop), stripColor());
    p.setPen(QPen(stripEdgeColor(), 0.5));
    // A 0.5 px pen centred 0.25 below the edge keeps the line inside the strip.
    p.drawLine(QPointF(0, kStripTop + 0.25), QPointF(width(), kStripTop + 0.25));
}

QString QZDockView::driverStateCode(bool isWork, bool isEmptyCar)
{
    if (isWork)
        return isEmptyCar ? QStringLiteral("1") : QStringLiteral("2");
    return isEmptyCar ? QStringLiteral("3") : QStringLiteral("4");
}

QZReceiveOederSettingModel QZDockView::completedSettings(const QVariantMap &stored)
{
    // Only null strings are filled, so a key stored with empty but non-null text keeps that empty
    // text.
    QZReceiveOederSettingModel model(stored);
    const QZReceiveOederSettingModel defaults(ReceiveOrederSettingTool::defaultSettings());
    auto fill = [](QString &field, const QString &fallback) {
        if (field.isNull())
            field = fallback;
    };
    fill(model.driverState, defaults.driverState);
    fill(model.soundState, defaults.soundState);
    fill(model.receiveOrderType, defaults.receiveOrderType);
    fill(model.receiveOrderDistanceType, defaults.receiveOrderDistanceType);
    fill(model.receiveOrderReadSpeedType, defaults.receiveOrderReadSpeedType);
    return model;
}

void QZDockView::configShowDockView()
{
    // Look.
    for (QZDockSwitchButton *button : {emptyCarButton_, playSoundButton_}) {
        button->setCornerRadius(kSwitchDiameter / 2);
        button->setClipsToBounds(true);
        button->setBorder(0.68, switchBorderColor());
    }

    // The stored settings of the driver.
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    user_info_ = driver ? *driver : QZUserInformationModel();
    receiveOederSettingModel_ =
        completedSettings(ReceiveOrederSettingTool::instance().readReceiveOrederSettingByUserid(user_info_.user_id));

    // The controls are set to the opposite of the stored state, and the toggles then bring them to
    // it, storing and applying it on the way. A damaged code counts as the default.
    QString state = receiveOederSettingModel_.driverState;
    // Any other code, such as "5" or empty text, falls back to the default duty code.
    if (state != QLatin1String("1") && state != QLatin1String("2") && state != QLatin1String("3")
        && state != QLatin1String("4"))
        state = ReceiveOrederSettingTool::defaultSettings().value(QStringLiteral("driverState")).toString();
    const bool storedWork = state == QLatin1String("1") || state == QLatin1String("2");
    const bool storedEmpty = state == QLatin1String("1") || state == QLatin1String("3");
    // The title is set opposite: a stored on-duty code shows the off-duty title, so the tap below
    // turns it on duty. The occupied switch is selected as storedEmpty, so the click below flips
    // it to selected when occupied, and isEmptyCar_ ends equal to storedEmpty.
    circleTitleLabel_->setText(storedWork ? kOffDutyTitle : kOnDutyTitle);
    isWork_ = storedWork;
    isEmptyCar_ = storedEmpty;
    emptyCarButton_->setSelected(storedEmpty);
    // Each of these handlers writes the settings, and until clickPlaySoundButton runs they write
    // the sound as off. The copy read above keeps the stored sound code for the step below.
    tapCircleViewGestureRecognizer();
    clickEmptyCarButton();

    // Trace for "0": the switch is set unselected, the click then selects it (muted), and
    // isPlaySound_ ends false.
    if (receiveOederSettingModel_.soundState == QLatin1String("0")) {
        playSoundButton_->setSelected(false);
        isPlaySound_ = false;
    } else if (receiveOederSettingModel_.soundState == QLatin1String("1")) {
        playSoundButton_->setSelected(true);
        isPlaySound_ = true;
    }
    clickPlaySoundButton();
}

void QZDockView::tapCircleViewGestureRecognizer()
{
    // When the title reads on duty, the tap goes off duty, and otherwise on duty.
    const bool goingOffDuty = circleTitleLabel_->text() == kOnDutyTitle;
    isWork_ = !goingOffDuty;
    circleTitleLabel_->setText(goingOffDuty ? kOffDutyTitle : kOnDutyTitle);
    circleTitleLabel_->setFont(Look::font(goingOffDuty ? 25 : 20));
    circleImageView_->setPixmap(
        imageNamed(goingOffDuty ? QStringLiteral("state_off_bg") : QStringLiteral("state_on_bg")));
    circleBackgroundView_->update();

    // A running animation is cancelled and the new one starts from the current alpha and scale, so
    // a quick second tap reverses from midway.
    if (highlightAnimation_)
        highlightAnimation_->cancel();
    const double fromAlpha = selectedBackgroundView_->alpha();
    const double fromScale = selectedBackgroundView_->horizontalScale();
    const double toAlpha = goingOffDuty ? 0.001 : 1.0;
    const double toScale = goingOffDuty ? 0.0001 : 1.0;
    // The guarded pointer lets the animation step do nothing if the band is destroyed first.
    QPointer<QZDockHighlightView> highlight = selectedBackgroundView_;
    highlightAnimation_ = Animation::run(this, kCircleAnimationDuration, AnimationCurve::EaseInOut,
                                         [highlight, fromAlpha, fromScale, toAlpha, toScale](double p) {
                                             if (!highlight)
                                                 return;
                                             highlight->setAlpha(fromAlpha + (toAlpha - fromAlpha) * p);
                                             highlight->setHorizontalScale(fromScale + (toScale - fromScale) * p);
                                         });

    modifyReceiveOederSettingWithisWork(isWork_, isEmptyCar_, isPlaySound_);
}

void QZDockView::clickEmptyCarButton()
{
    // Selected means occupied, so the empty flag is its negation.
    emptyCarButton_->setSelected(!emptyCarButton_->isSelected());
    isEmptyCar_ = !emptyCarButton_->isSelected();
    modifyReceiveOederSettingWithisWork(isWork_, isEmptyCar_, isPlaySound_);
}

void QZDockView::clickPlaySoundButton()
{
    playSoundButton_->setSelected(!playSoundButton_->isSelected());
    // Selected means muted, so sound plays when unselected.
    isPlaySound_ = !playSoundButton_->isSelected();
    // The reading speed as stored now: the settings screen may have changed it since the dock was built.
    const QZReceiveOederSettingModel current =
        completedSettings(ReceiveOrederSettingTool::instance().readReceiveOrederSettingByUserid(user_info_.user_id));
    KJIFlySpeekerHelper::sharedInstance().setIFlySpeechSynthesizerWithState(
        isPlaySound_ ? QStringLiteral("1") : QStringLiteral("0"), current.receiveOrderReadSpeedType);
    modifyReceiveOederSettingWithisWork(isWork_, isEmptyCar_, isPlaySound_);
}

void QZDockView::modifyReceiveOederSettingWithisWork(bool isWork, bool isEmptyCar, bool isPlaySound)
{
    auto &store = ReceiveOrederSettingTool::instance();
    // The settings are reread so that fields changed elsewhere (order type, distance, speed) are
    // kept, and only the duty and sound codes are overwritten.
    QZReceiveOederSettingModel settings = completedSettings(store.readReceiveOrederSettingByUserid(user_info_.user_id));
    settings.driverState = driverStateCode(isWork, isEmptyCar);
    // The run-time duty code takes the number 1 to 4 built from the two flags.
    UserModelInRun::SharedModel().setDriverState(qint16(settings.driverState.toInt()));
    settings.soundState = isPlaySound ? QStringLiteral("1") : QStringLiteral("0");
    store.modifyReceiveOrederSettingWithSource(settings.toDictionary(), user_info_.user_id);
}
