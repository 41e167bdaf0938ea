/*
 * The new-order pop-up. initializeAppearance builds a header, a scroll view of rows and the grab
 * button, and it fills the rows after kContentFillDelay. After filling, the order is read aloud,
 * first a cue clip and then a spoken sentence, when the driver's "soundState" is "1". A repeating
 * one-second timer first keeps the button locked for kLockSeconds, then lets the driver grab for
 * kGrabSeconds, and then closes the pop-up. A grab sends "Order/takeOrder4": acceptance refreshes
 * the current orders and presents the order screen in place of the pop-up, while a refusal shows
 * the error and closes after a delay. Notices that the same order was cancelled or taken stop the
 * voice and blink the button before closing, and closed_, grabbing_ and expired_ keep a close or a
 * grab from running twice or closing mid-grab.
 */
#include "QZReminderController.h"

#include "AppDelegate.h"
#include "AudioPlayer.h"
#include "BoxView.h"
#include "Button.h"
#include "Clock.h"
#include "Images.h"
#include "KJAudioHelper.h"
#include "KJIFlySpeekerHelper.h"
#include "KJVioceView.h"
#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QWImageTool.h"
#include "QZBaseNavigationController.h"
#include "QZGrabOrderDetailController.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "ScrollView.h"
#include "ServerMessageDispatch.h"
#include "SystemFont.h"
#include "UIImageQW.h"
#include "UserModelInRun.h"
#include "ValueText.h"
#include "VoiceClipCache.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcReminder, "ouxun.reminder", QtInfoMsg)

namespace {
// The header and the button are fixed bands; the scroll view gets the height between them.
constexpr int kHeaderHeight = 64;
constexpr int kButtonHeight = 84;
constexpr int kMargin = 12;
constexpr int kDistanceRowHeight = 76;
constexpr int kHiddenDistanceRowHeight = 44;
constexpr int kTypeRowHeight = 48;
constexpr int kAddressFont = 20;
constexpr int kAddressMinHeight = 26;
constexpr int kWordsFont = 15;
// Passenger words wrap at the screen width minus this inset, e.g. 375 − 85 = 290 px.
constexpr double kWordsWidthInset = 85;

QColor distanceRed() { return Look::rgb(230, 60, 50); }

QLabel *makeLabel(QWidget *parent, const char *name, double size, const QColor &color, bool bold = false)
{
    auto *label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(bold ? Look::boldFont(size) : Look::font(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

BoxView *makeBox(QWidget *parent, const char *name)
{
    auto *box = new BoxView(parent);
    box->setObjectName(QLatin1String(name));
    box->setFillColor(Qt::white);
    box->setCornerRadius(6);
    return box;
}

// The square icon scales its image to size; the type icon starts with no image and gets one in
// fillContent.
QLabel *makeIcon(QWidget *parent, const char *name, const QString &image, int size)
{
    auto *icon = new Label(parent);
    icon->setObjectName(QLatin1String(name));
    icon->setScaledContents(true);
    icon->setPixmap(imageNamed(image));
    icon->resize(size, size);
    return icon;
}

int wrappedHeight(const QString &text, double font, double width)
{
    // The measured height is rounded up so the last wrapped line is not clipped, e.g. 52.3 becomes
    // 53.
    return int(std::ceil(Public::calculateStringRectWithtextString(text, font, width).height()));
}

// The grabbed order's screen takes the place of whatever the root presents (the pop-up): that one
// goes without animation, the order screen comes with it.
void presentOrderScreen(ViewController *root, const QString &orderId)
{
    // The order screen is wrapped in its own navigation controller and marked as entered from the
    // dialog.
    auto *screen = new QZGrabOrderDetailController;
    screen->order_id = orderId;
    screen->isDialogEnter = true;
    root->presentInPlaceOfPresented(new QZBaseNavigationController(screen));
}
} // namespace

QZReminderController::QZReminderController() = default;

QZReminderController::~QZReminderController()
{
    // Removing every observation of this object keeps notification blocks, which capture this,
    // from running on a destroyed pop-up.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// The order has a clip exactly when "sound_url" is not empty; this picks the voice bubble over the
// end icon and gates download and playback.
bool QZReminderController::hasSoundUrl() const { return !order_.isEmpty(QStringLiteral("sound_url")); }

// ----------------------------------------------------------------------------------------------
// Load

void QZReminderController::initializeAppearance()
{
    // The pop-up's own look in place of the base one: no back item, no edge swipe, no base background.
    const QVariantMap settings = ReceiveOrederSettingTool::instance().currentDriverSettings();
    // The read-aloud setting is read once at load; readAloud speaks only when it is "1".
    soundState_ = settings.value(QStringLiteral("soundState")).toString();

    buildViews();
    // The scroll content is at least the room between header and button, e.g. 667 − 64 − 84 = 519,
    // and never negative.
    contentMinimumHeight_ = std::max(0, height() - kHeaderHeight - kButtonHeight);
    scrollView_->setContentSize(QSizeF(width(), contentMinimumHeight_));

    // The countdown starts right away, so the lock period runs from the moment the pop-up appears
    // while the rows are still empty.
    after(kContentFillDelay, this, [this] { fillContent(); });
    startGrabCountdown();
    addOrderObservers();

    annimationArray_ = KJVioceView::standardAnimationItems();
    // A pop-up with a clip shows the voice bubble in the end-address row in place of the end icon.
    if (!hasSoundUrl()) {
        voiceView_->hide();
        endIcon_->show();
    } else {
        endIcon_->hide();
        voiceView_->show();
        voiceView_->settingWithAnimationItemArray(annimationArray_);
        voiceView_->setSoundURLString(order_.text(QStringLiteral("sound_url")));
    }
    // The clip is fetched into the cache now, so a later tap can play it from the cached path.
    downloadSound();
    layoutContent();
}

void QZReminderController::addOrderObservers()
{
    auto &center = NotificationCenter::defaultCenter();
    // Both notices go to receivedOrderGone with their own caption; that method ignores any order
    // that is not this one.
    center.addObserver(this, QLatin1String(ServerMessageDispatch::kDeleteObjInAppointment), nullptr,
                       [this](const Notification &n) {
                           receivedOrderGone(n.userInfo.value(QStringLiteral("order_id")), QStringLiteral("乘客取消订单"));
                       });
    center.addObserver(this, QLatin1String(ServerMessageDispatch::kOrderHasBeenSeized), nullptr,
                       [this](const Notification &n) {
                           receivedOrderGone(n.userInfo.value(QStringLiteral("order_id")), QStringLiteral("订单已被抢"));
                       });
}

void QZReminderController::buildViews()
{
    setBackgroundColor(Look::screenBackground());

    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("reminderHeader"));
    header_->setAutoFillBackground(true);
    QPalette headerPalette = header_->palette();
    headerPalette.setColor(QPalette::Window, Qt::white);
    header_->setPalette(headerPalette);
    titleLabel_ = makeLabel(header_, "reminderTitleLabel", 20, Look::textGrey(), true);
    titleLabel_->setText(QStringLiteral("新订单"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    closeButton_ = new Button(header_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setImage(imageNamed(QStringLiteral("icon_close")));
    // The close button goes through the same guarded close as the timers and grab replies.
    connect(closeButton_, &QAbstractButton::clicked, this, &QZReminderController::clickRightTopCancelButton);

    scrollView_ = new ScrollView(this);
    scrollView_->setObjectName(QStringLiteral("reminderScrollView"));
    scrollView_->setAlwaysBounceVertical(true);
    QWidget *content = scrollView_->contentView();

    distanceLabel_ = makeLabel(content, "distanceLabel", 36, distanceRed(), true);
    auto *distancePrefix = makeLabel(content, "distancePrefixLabel", 18, Look::textGrey());
    distancePrefix->setText(QStringLiteral("距您"));

    typeBox_ = makeBox(content, "orderTypeBox");
    typeIcon_ = makeIcon(typeBox_, "orderTypeIcon", QString(), 22);
    typeLabel_ = makeLabel(typeBox_, "orderTypeLabel", 18, Look::textGrey(), true);
    useTimeLabel_ = makeLabel(typeBox_, "useTimeLabel", 16, Look::accentOrange(), true);
    useTimeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    addressBox_ = makeBox(content, "addressBox");
    startIcon_ = makeIcon(addressBox_, "startIcon", QStringLiteral("order_start_point"), 14);
    startAddressLabel_ = makeLabel(addressBox_, "startAddressLabel", kAddressFont, Look::textGrey());
    addressDivider_ = new QWidget(addressBox_);
    addressDivider_->setAutoFillBackground(true);
    QPalette dividerPalette = addressDivider_->palette();
    dividerPalette.setColor(QPalette::Window, Look::tableSeparator());
    addressDivider_->setPalette(dividerPalette);
    endIcon_ = makeIcon(addressBox_, "endIcon", QStringLiteral("order_end_point"), 14);
    endAddressLabel_ = makeLabel(addressBox_, "endAddressLabel", kAddressFont, Look::textGrey());
    for (QLabel *label : {startAddressLabel_, endAddressLabel_})
        label->setWordWrap(true);
    // The voice bubble lives inside the address box, and layoutContent places it under the end
    // address.
    voiceView_ = new KJVioceView(addressBox_);
    voiceView_->contentView()->setFillColor(Look::grey(244));
    voiceView_->contentView()->setBorder(1, Look::grey(222));

    moneyBox_ = makeBox(content, "moneyBox");
    moneyCaption_ = makeLabel(moneyBox_, "moneyCaptionLabel", 16, Look::textGrey());
    moneyCaption_->setText(QStringLiteral("调度费（元）"));
    moneyLabel_ = makeLabel(moneyBox_, "moneyLabel", 22, Look::accentOrange(), true);
    moneyLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    wordsBox_ = makeBox(content, "wordsBox");
    wordsCaption_ = makeLabel(wordsBox_, "wordsCaptionLabel", 13, Look::grey(136));
    wordsCaption_->setText(QStringLiteral("乘客留言"));
    wordsLabel_ = makeLabel(wordsBox_, "wordsLabel", kWordsFont, Look::textGrey());
    wordsLabel_->setWordWrap(true);

    // Filled in 0.25 s after load: until then only the frame shows.
    for (QWidget *w : std::initializer_list<QWidget *>{distanceLabel_, distancePrefix, typeBox_, addressBox_, moneyBox_, wordsBox_})
        w->hide();

    // The button has its own disabled title colour and background, so the locked countdown looks
    // distinct from the grab phase.
    handleOrderButton_ = new Button(this);
    handleOrderButton_->setObjectName(QStringLiteral("handleOrderButton"));
    handleOrderButton_->setFont(Look::boldFont(26));
    handleOrderButton_->setTitleColor(Look::buttonTitleColor());
    handleOrderButton_->setTitleColor(Look::buttonTitleColor(), Button::Disabled);
    handleOrderButton_->setBackgroundImage(UIImageQW::resizedImage(QStringLiteral("star_heiglight_bg")));
    handleOrderButton_->setBackgroundImage(UIImageQW::resizedImage(QStringLiteral("draw_btn_dis")), Button::Disabled);
    connect(handleOrderButton_, &QAbstractButton::clicked, this, &QZReminderController::clickHandleOrderButton);
}

void QZReminderController::resizeEvent(QResizeEvent *event)
{
    QZBaseBackViewController::resizeEvent(event);
    // A resize can come before buildViews has made the views.
    if (scrollView_)
        layoutContent();
}

// Places the rows from the top; hidden rows take no room except the distance line's 44 pt.
void QZReminderController::layoutContent()
{
    const int w = width();
    header_->setGeometry(0, 0, w, kHeaderHeight);
    titleLabel_->setGeometry(60, 0, w - 120, kHeaderHeight);
    closeButton_->setGeometry(w - 52, (kHeaderHeight - 44) / 2, 44, 44);
    // The scroll view fills the band between the header and the button.
    scrollView_->setGeometry(0, kHeaderHeight, w, height() - kHeaderHeight - kButtonHeight);
    handleOrderButton_->setGeometry(0, height() - kButtonHeight, w, kButtonHeight);

    const int inner = w - 2 * kMargin;
    int y = 0;

    // Distance line: "距您" and the metres, centred, on one baseline.
    auto *prefix = scrollView_->contentView()->findChild<QLabel *>(QStringLiteral("distancePrefixLabel"));
    // Before filling, the full 76 px distance row is kept. After filling, an appointment hides the
    // distance and its row shrinks to 44 px.
    const bool distanceShown = filled_ && !distanceLabel_->isHidden();
    if (distanceShown) {
        const QFontMetrics big(distanceLabel_->font());
        const QFontMetrics small(prefix->font());
        const int bigWidth = big.horizontalAdvance(distanceLabel_->text()) + 2;
        const int smallWidth = small.horizontalAdvance(prefix->text()) + 6;
        const int left = (w - bigWidth - smallWidth) / 2;
        // Both labels share one baseline placed mid-row: with ascent 34 and descent 8 it lies at
        // (76 + 34 − 8) / 2 = 51, and each label's top is that baseline minus its own ascent.
        const int baseline = y + (kDistanceRowHeight + big.ascent() - big.descent()) / 2;
        prefix->setGeometry(left, baseline - small.ascent(), smallWidth, small.height());
        distanceLabel_->setGeometry(left + smallWidth, baseline - big.ascent(), bigWidth, big.height());
    }
    y += distanceShown || !filled_ ? kDistanceRowHeight : kHiddenDistanceRowHeight;

    if (!typeBox_->isHidden()) {
        typeBox_->setGeometry(kMargin, y, inner, kTypeRowHeight);
        typeIcon_->move(14, (kTypeRowHeight - typeIcon_->height()) / 2);
        typeLabel_->setGeometry(44, 0, 120, kTypeRowHeight);
        // The use time is right-aligned from x 150; on a narrow screen that leaves too little room
        // and its first characters would be cut off, so it then reaches left as far as its text
        // needs, up to a gap after the type's text.
        const int timeRight = inner - 14;
        const int typeTextRight = typeLabel_->x() + typeLabel_->fontMetrics().horizontalAdvance(typeLabel_->text());
        const int timeWidth = useTimeLabel_->fontMetrics().horizontalAdvance(useTimeLabel_->text());
        // With inner 351 and the time text 160 wide, timeRight is 337 and 337 − 160 = 177, so the
        // left edge stays at 150. With inner 296 it is 282 − 160 = 122; a type text ending at 116
        // needs 126, so the left edge becomes 126.
        const int timeLeft = std::max(typeTextRight + 10, std::min(150, timeRight - timeWidth));
        useTimeLabel_->setGeometry(timeLeft, 0, timeRight - timeLeft, kTypeRowHeight);
        y += kTypeRowHeight + 10;
    }

    if (!addressBox_->isHidden()) {
        const int textLeft = 38;
        const int textWidth = inner - textLeft - 14;
        int by = 14;
        // Each address is at least one 26 px line; with inner 351 it wraps at 351 − 38 − 14 = 299
        // px.
        const int startHeight = std::max(kAddressMinHeight, wrappedHeight(startAddressLabel_->text(), kAddressFont, textWidth));
        startAddressLabel_->setGeometry(textLeft, by, textWidth, startHeight);
        // The 14 px icon is centred on the first line, 6 px below its top.
        startIcon_->move(14, by + (kAddressMinHeight - startIcon_->height()) / 2);
        by += startHeight + 12;
        addressDivider_->setGeometry(textLeft, by, inner - textLeft, 1);
        by += 13;
        const bool voice = voiceView_ && !voiceView_->isHidden();
        // The end text shows when it has words or when there is no voice bubble; with a clip and
        // an empty end address the row holds only the bubble.
        const bool endText = !endAddressLabel_->text().isEmpty() || !voice;
        endIcon_->move(14, by + (kAddressMinHeight - endIcon_->height()) / 2);
        if (endText) {
            const int endHeight = std::max(kAddressMinHeight, wrappedHeight(endAddressLabel_->text(), kAddressFont, textWidth));
            endAddressLabel_->setGeometry(textLeft, by, textWidth, endHeight);
            endAddressLabel_->show();
            by += endHeight + (voice ? 10 : 0);
        } else {
            endAddressLabel_->hide();
        }
        if (voice) {
            voiceView_->setGeometry(textLeft, by, 110, 34);
            by += 34;
        }
        by += 14;
        // The box height is the running total: e.g. one-line addresses and no bubble give 14 + 26
        // + 12 + 13 + 26 + 14 = 105.
        addressBox_->setGeometry(kMargin, y, inner, by);
        y += by + 10;
    }

    if (!moneyBox_->isHidden()) {
        moneyBox_->setGeometry(kMargin, y, inner, 50);
        moneyCaption_->setGeometry(14, 0, 140, 50);
        moneyLabel_->setGeometry(150, 0, inner - 150 - 14, 50);
        y += 50 + 10;
    }

    if (!wordsBox_->isHidden()) {
        // The text is measured at w − 85 and the label is capped at inner − 28, e.g. 290 and 323
        // at a width of 375.
        const int wordsWidth = int(w - kWordsWidthInset);
        const int wordsHeight = wrappedHeight(wordsLabel_->text(), kWordsFont, wordsWidth) + 9;
        wordsCaption_->setGeometry(14, 10, inner - 28, 18);
        wordsLabel_->setGeometry(14, 34, std::min(wordsWidth, inner - 28), wordsHeight);
        const int boxHeight = 34 + wordsHeight + 8;
        wordsBox_->setGeometry(kMargin, y, inner, boxHeight);
        y += boxHeight + 10;
    }

    // After filling, 64 px of room is left below the last row, but the content is never shorter
    // than the minimum set at load.
    const double contentHeight = filled_ ? std::max<double>(y + 64, contentMinimumHeight_) : contentMinimumHeight_;
    scrollView_->setContentSize(QSizeF(w, contentHeight));
}

// ----------------------------------------------------------------------------------------------
// Content and read-aloud

void QZReminderController::fillContent()
{
    // A missing type counts as 0: only 1 is an immediate order here.
    const int type = order_.orderType(0);
    const bool immediate = type == OrderRecord::Immediate;
    typeLabel_->setText(immediate ? QStringLiteral("即时订单") : QStringLiteral("预约订单"));
    typeIcon_->setPixmap(imageNamed(immediate ? QStringLiteral("order_go_rightaway") : QStringLiteral("order_go_appointment")));
    typeBox_->show();

    // The distance is computed from the order's fields and shown with no decimals plus "米".
    const double metres = ValueText::doubleValue(AppDelegate::calculateMetersBetweenMapPointsWithOrderSource(order_.map()));
    distanceLabel_->setText(ValueText::fixedText(metres, 0) + QStringLiteral("米"));
    auto *prefix = scrollView_->contentView()->findChild<QLabel *>(QStringLiteral("distancePrefixLabel"));
    // Only an appointment hides the distance; immediate, missing or unknown types all show it.
    const bool showDistance = type != OrderRecord::Appointment;
    distanceLabel_->setVisible(showDistance);
    prefix->setVisible(showDistance);

    // An address is one line of text, wrapped in its box: its line breaks and tabs show as blanks.
    startAddressLabel_->setText(oneLineText(order_.text(QStringLiteral("start_addr"))));
    endAddressLabel_->setText(oneLineText(order_.text(QStringLiteral("end_addr"))));
    addressBox_->show();

    const QString money = order_.oneDecimalText(QStringLiteral("money"));
    moneyLabel_->setText(money);
    // A zero fee, "0.0", hides the fee row.
    moneyBox_->setVisible(money != QLatin1String("0.0"));

    // The use time shows only for non-immediate orders; useTime falls back to the current time
    // when the order has none.
    useTimeLabel_->setText(QStringLiteral("用车时间 %1").arg(OrderRecord::useTimeShort(useTime())));
    useTimeLabel_->setVisible(!immediate);

    const QString words = order_.text(QStringLiteral("passenger_words"));
    wordsLabel_->setText(words);
    wordsBox_->setVisible(!words.isEmpty());

    // filled_ switches layoutContent to the real distance row height and content height.
    filled_ = true;
    layoutContent();
    // The spoken distance comes from the same metres just shown.
    readAloud(metres);
}

QString QZReminderController::useTime() const
{
    return order_.text(QStringLiteral("use_time"), Public::getCurrentTime());
}

void QZReminderController::readAloud(double metres)
{
    // With read-aloud off, no cue plays and no sentence is built.
    if (soundState_ != QLatin1String("1"))
        return;
    soundString_.clear();
    const QString prefix = order_.text(QStringLiteral("prefix_bd"));
    const QString start = order_.text(QStringLiteral("start_addr"));
    const QString end = order_.text(QStringLiteral("end_addr"));
    QString cue;
    // Only immediate and appointment orders are spoken; any other type returns with the sentence
    // already cleared.
    switch (order_.intValue(QStringLiteral("order_type"))) {
    case OrderRecord::Immediate:
        soundString_ = QStringLiteral("%1,据您%2米,从%3到%4").arg(prefix, ValueText::fixedText(metres, 0), start, end);
        cue = QStringLiteral("new_now_order");
        break;
    case OrderRecord::Appointment:
        // An appointment speaks its use time as today, tomorrow or the day after where
        // compareNowTimeWihtUseCarTime can tell.
        soundString_ = QStringLiteral("%1,%2,从%3到%4").arg(prefix, compareNowTimeWihtUseCarTime(useTime()), start, end);
        cue = QStringLiteral("new_reserva_order");
        break;
    default:
        return;
    }
    // An earlier player is released before a new one is made for this cue.
    if (player_)
        player_->deleteLater();
    player_ = AudioPlayer::create(this);
    // Whatever the finish flag says, the sentence follows the cue.
    connect(player_, &AudioPlayer::finished, this, [this](bool) { cueFinished(); });
    if (!player_->playFile(KJAudioHelper::resourcePath(cue)))
        qCWarning(lcReminder) << "cue" << cue << "could not be played: the order is not read aloud";
}

// Played out or not decodable: either way the sentence comes next.
void QZReminderController::cueFinished()
{
    if (player_)
        player_->stop();
    KJIFlySpeekerHelper::sharedInstance().startPlayWithWords(soundString_);
}

void QZReminderController::playAudioWithEndPlace()
{
    // The bubble is started as the owner (nullptr), so a clip already playing is left playing.
    if (hasSoundUrl() && voiceView_)
        voiceView_->tapAction(nullptr);
}

QString QZReminderController::compareNowTimeWihtUseCarTime(const QString &useTime)
{
    // The day and the hour and minute are read from fixed places: a shorter text has none to read.
    if (useTime.size() < 16)
        return useTime;
    const QString today = Clock::nowDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    // The year and month must match today's; across a month end the day difference would be wrong,
    // so the full text is returned.
    if (useTime.left(7) != today.left(7))
        return useTime;
    // Days and the time are read from fixed places. For example, a use day of 15 against today's
    // 14 gives 1, so the text reads "明天" followed by characters 11 to 15, the hour and minute.
    const int days = ValueText::intValue(useTime.mid(8, 2)) - ValueText::intValue(today.mid(8, 2));
    const QString time = useTime.mid(11, 5);
    switch (days) {
    case 0:
        return QStringLiteral("今天") + time;
    case 1:
        return QStringLiteral("明天") + time;
    case 2:
        return QStringLiteral("后天") + time;
    default:
        return useTime;
    }
}

// ----------------------------------------------------------------------------------------------
// Appearing and leaving

void QZReminderController::viewWillAppear(bool animated)
{
    QZBaseBackViewController::viewWillAppear(animated);
    // The navigation bar stays hidden while the pop-up shows and is restored in viewWillDisappear.
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    auto &center = NotificationCenter::defaultCenter();
    // Removing before adding keeps repeated appearances from registering the end-place handler
    // twice.
    center.removeObserver(this, QLatin1String(KJIFlySpeekerHelper::kShouldPlayEndPlaceAudio));
    center.addObserver(this, QLatin1String(KJIFlySpeekerHelper::kShouldPlayEndPlaceAudio), nullptr,
                       [this](const Notification &) { playAudioWithEndPlace(); });
}

void QZReminderController::viewWillDisappear(bool animated)
{
    QZBaseBackViewController::viewWillDisappear(animated);
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false, animated);
    // Leaving stops the countdown and drops the order notices, so a cancel or seize that arrives
    // later no longer blinks or closes this pop-up.
    stopTimer();
    tick_ = 0;
    auto &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, QLatin1String(KJIFlySpeekerHelper::kShouldPlayEndPlaceAudio));
    center.removeObserver(this, QLatin1String(ServerMessageDispatch::kDeleteObjInAppointment));
    center.removeObserver(this, QLatin1String(ServerMessageDispatch::kOrderHasBeenSeized));
}

// ----------------------------------------------------------------------------------------------
// Countdown and blink

void QZReminderController::startGrabCountdown()
{
    // Firing at once shows the first count without a one-second blank. Were kLockSeconds 3, the
    // button would read 3', 2', 1' and then switch to the grab phase.
    tick_ = kLockSeconds;
    isCannotGrapOrder_ = false;
    stopTimer();
    countdownTimer_ = Timer::start(1.0, true, this, [this] { grapOrderCountdown(); });
    countdownTimer_->fire();
}

void QZReminderController::grapOrderCountdown()
{
    // In the lock phase the button stays disabled and shows the seconds left; when they run out,
    // the next tick starts the grab phase at kGrabSeconds.
    if (!isCannotGrapOrder_) {
        handleOrderButton_->setEnabled(false);
        handleOrderButton_->setTitle(QStringLiteral("%1'").arg(tick_));
        --tick_;
        if (tick_ <= 0) {
            tick_ = kGrabSeconds;
            isCannotGrapOrder_ = true;
        }
        return;
    }
    handleOrderButton_->setEnabled(true);
    // In the grab phase the button is enabled and counts down, and reaching zero ends the pop-up
    // through closeWhenDone.
    handleOrderButton_->setTitle(QStringLiteral("接单 %1'").arg(tick_));
    --tick_;
    if (tick_ <= 0)
        closeWhenDone();
}

void QZReminderController::stopTimer()
{
    if (countdownTimer_)
        countdownTimer_->invalidate();
    countdownTimer_ = nullptr;
}

void QZReminderController::receivedOrderGone(const QVariant &orderId, const QString &text)
{
    // The notice's id is read through an OrderRecord, the same way as the order's own id; notices
    // about other orders are ignored.
    if (OrderRecord({{QStringLiteral("order_id"), orderId}}).integerValue(QStringLiteral("order_id")) != order_.id())
        return;
    // The voice stops at once, and the blink is queued to run after the notification dispatch
    // returns, only while the pop-up still exists.
    stopPlayAudioAndIflySpeeker();
    QPointer<QZReminderController> self(this);
    QMetaObject::invokeMethod(
        this, [self, text] {
            if (self)
                self->orderStateChangeWithShowText(text);
        },
        Qt::QueuedConnection);
}

void QZReminderController::orderStateChangeWithShowText(const QString &text)
{
    // A closed pop-up no longer blinks.
    if (closed_)
        return;
    handleOrderButton_->setTitle(text.isEmpty() ? QStringLiteral("订单状态改变") : text);
    stopTimer();
    // The blink reuses the countdown timer and tick_. Were kBlinkTicks 6, ticks 6, 4 and 2 show
    // grey, ticks 5, 3 and 1 show lit, and the call at tick 1 closes the pop-up.
    tick_ = kBlinkTicks;
    countdownTimer_ = Timer::start(kBlinkInterval, true, this, [this] { flicker(); });
    countdownTimer_->fire();
}

void QZReminderController::flicker()
{
    const bool lit = tick_ % 2 != 0;
    handleOrderButton_->setEnabled(lit);
    const StretchableImage background = lit
        ? UIImageQW::resizedImage(QStringLiteral("star_heiglight_bg"))
        : StretchableImage(QWImageTool::imageWithColor(Look::grey(81), QSizeF(1, handleOrderButton_->height())));
    // The disabled look too, or the grey half of the blink would never show.
    handleOrderButton_->setBackgroundImage(background);
    handleOrderButton_->setBackgroundImage(background, Button::Disabled);
    // tick_ is read before its decrement, so the close comes on the call that shows tick 1.
    const int before = tick_--;
    if (before <= 1)
        closeWhenDone();
}

void QZReminderController::closeWhenDone()
{
    stopTimer();
    // During a grab the close is only noted; the refusal or failure path closes the pop-up if
    // expired_ is set, and acceptance marks it closed.
    if (grabbing_) {
        expired_ = true;
        return;
    }
    clickRightTopCancelButton();
}

// ----------------------------------------------------------------------------------------------
// Closing and the voice

void QZReminderController::stopPlayAudioAndIflySpeeker()
{
    // Only one voice is stopped: the cue while it plays, and otherwise the spoken sentence.
    if (player_ && player_->isPlaying())
        player_->stop();
    else
        KJIFlySpeekerHelper::sharedInstance().stopCurrentSpeeking();
}

void QZReminderController::clickRightTopCancelButton()
{
    // The close button, both timers and the grab replies can all reach this method; only the first
    // of them dismisses the pop-up.
    if (closed_)
        return;
    closed_ = true;
    stopPlayAudioAndIflySpeeker();
    stopTimer();
    dismissViewController(true);
}

void QZReminderController::downloadSound()
{
    // A fetch with no callback only fills the cache.
    if (hasSoundUrl())
        VoiceClipCache::shared().fetch(order_.text(QStringLiteral("sound_url")));
}

// ----------------------------------------------------------------------------------------------
// Grab

void QZReminderController::clickHandleOrderButton()
{
    // One grab at a time: a second tap while the first waits would ask twice for the same order.
    if (grabbing_ || closed_)
        return;
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // Without a signed-in driver the tap does nothing.
    if (!driver)
        return;
    if (player_)
        player_->stop();
    const QString orderId = order_.idText();
    const QString userId = driver->user_id;
    const auto &run = UserModelInRun::SharedModel();
    // The sign covers the order id, the driver id and the "bd" value "1".
    const QString sign = Public::getSign({orderId, userId, QStringLiteral("1")});
    const QVariantMap parameters{{QStringLiteral("order_id"), orderId},
                                 {QStringLiteral("tcer_id"), userId},
                                 {QStringLiteral("bd"), QStringLiteral("1")},
                                 {QStringLiteral("take_lat"), QString::asprintf("%f", run.latitude() * 1000000.0)},
                                 {QStringLiteral("take_lng"), QString::asprintf("%f", run.longitude() * 1000000.0)},
                                 {QStringLiteral("assign"), assign_.isNull() ? QStringLiteral("0") : assign_},
                                 {QStringLiteral("timestamp"), Public::getTimestamp()},
                                 {QStringLiteral("sign"), sign}};
    // grabbing_ is set before the request so the guard at the top of this method blocks a second
    // tap.
    grabbing_ = true;
    QPointer<QZReminderController> self(this);
    // A pop-up already on its way out (a newer order replaced it) shows no refusal and closes no more.
    const ScreenGuard inPlace(this);
    // The root is held separately from the pop-up, so an accepted grab can still present the order
    // screen after the pop-up has gone.
    QPointer<ViewController> root = phoneWindow() ? phoneWindow()->rootViewController() : nullptr;
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Order/takeOrder4")), parameters,
        [self, inPlace, root](const QByteArray &body, const HttpResponse &) {
            bool parsed = false;
            const OrderRecord reply = OrderRecord::fromReply(body, &parsed);
            if (parsed && reply.intValue(QStringLiteral("error")) == 0) {
                // Accepted: the order is the driver's now, whatever became of the pop-up meanwhile.
                if (self) {
                    self->closed_ = true;
                    self->grabbing_ = false;
                    self->stopTimer();
                }
                // This notice makes the current-order list reload.
                NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kShouldRefreshCurrentOrder));
                if (root)
                    presentOrderScreen(root, reply.text(QStringLiteral("order_id")));
                return;
            }
            // A refusal or an unreadable reply reaches the pop-up only while it is still in place;
            // unreadable replies arrive as a null record.
            if (inPlace)
                self->grabRefused(parsed ? reply : OrderRecord());
        },
        [self, inPlace](const RequestError &, const HttpResponse &) {
            // Nothing reached the server's answer: the pop-up stays, and closes now if its time ran out.
            if (!inPlace)
                return;
            // After a network failure the button stays usable for another try, unless the time has
            // already run out.
            self->grabbing_ = false;
            if (self->expired_)
                self->clickRightTopCancelButton();
        },
        true, QStringLiteral("正在查询，请稍候..."));
}

// A grab reply that refused the order, or (a null record) one that did not read as JSON.
void QZReminderController::grabRefused(const OrderRecord &reply)
{
    // A null record gets no message; it closes the pop-up only if its time ran out during the
    // grab.
    grabbing_ = false;
    if (reply.isNull()) {
        if (expired_)
            clickRightTopCancelButton();
        return;
    }
    Public::showErrorMessage(reply.text(QStringLiteral("errormsg")));
    stopTimer();
    // The pop-up closes after kRejectedCloseDelay, giving the message time to show; the countdown
    // is already stopped.
    after(kRejectedCloseDelay, this, [this] { clickRightTopCancelButton(); });
}
