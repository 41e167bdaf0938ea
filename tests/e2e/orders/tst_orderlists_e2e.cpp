/*
 * Drives the order lists and the face-to-face payment page end to end against an operator server
 * run by the E2e fixture, in a phone window. initTestCase seeds one driver. init hands that
 * driver's profile to the app and shows a fresh window, so each test is already logged in. Tests
 * create orders on the operator, show a screen either as the root or pushed on a new navigation
 * stack, and wait with settle until the app has no requests left. They then check the recorded
 * requests, the lists the screens hold and the widgets shown. cleanup cancels every order a test
 * placed with the driver, so no order stays current in the next test.
 */
#include "AlertController.h"
#include "AppDelegate.h"
#include "Application.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "FacePayHelpViewController.h"
#include "FacePayTypeView.h"
#include "FaceToFacePayViewController.h"
#include "ImagePickerController.h"
#include "MessageUdpSocket.h"
#include "NavigationController.h"
#include "OrderHistoryViewController.h"
#include "OrderListTableView.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZHighlightButton.h"
#include "Public.h"
#include "QZAppointmentController.h"
#include "QZBaseNavigationController.h"
#include "QZCurrentOrderController.h"
#include "QZGrabOrderDetailController.h"
#include "QZHighlightButton.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "RefreshControl.h"
#include "RequestClass.h"
#include "ScrollView.h"
#include "ServerMessageDispatch.h"
#include "NotificationCenter.h"
#include "StatusOverlay.h"
#include "TripEndingAndPayWayController.h"
#include "UiTest.h"
#include "UserDefaults.h"
#include "UserModelInRun.h"

#include <QImage>
#include <QAbstractButton>
#include <QLabel>
#include <QtTest>

using namespace OuxunOperator;

namespace {
// Given to the fixture at start; unlike the account tests, the seeded driver here gets no device
// id.
const QString kDeviceId = QStringLiteral("7A1C5D2E-3B4F-4C6D-8E9F-0A1B2C3D4E5F");
// The one driver's mobile, seeded once for the whole case.
const QString kMobile = QStringLiteral("13800000000");

// Order ids as text in list order, so whole sorted lists can be compared in one QCOMPARE.
QStringList ids(const QList<OrderRecord> &orders)
{
    QStringList out;
    for (const OrderRecord &o : orders)
        out << o.idText();
    return out;
}
} // namespace

// The order lists against ouxun-operator: the unfinished order reopened at start, the current
// orders sorted and reloaded by a state message, the hall's signed request, the history's pages and
// the face-to-face payment code upload. Each test leaves screenshots of what it showed.
class OrderListsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void unfinishedOrderReopensOnceAtStart_data();
    void unfinishedOrderReopensOnceAtStart();
    void currentOrdersSortedAndReloadedByAStateMessage();
    void hallSignsItsPositionAndReloadsOnItsNotices();
    void historyPagesAndStartsOver();
    void paymentCodeUploadedThroughItsPage_data();
    void paymentCodeUploadedThroughItsPage();
    void phonePhotoUploadedAtABoundedSize();
    void codeImageLoadShowsTheActivityMark();
    void pickerShowsInsideThePhone_data();
    void pickerShowsInsideThePhone();

private:
    void settle();
    QZRootController *startRoot();
    ViewController *presentedTop() const;
    ImagePickerController *openPicker(FaceToFacePayViewController *pay, int page);
    std::optional<RequestRecord> pickAndUpload(ImagePickerController *picker, const QString &file);
    qint64 orderWithDriver(int state, const QDateTime &useTime, int type = OrderSpec::Immediate);
    int requestsTo(const QString &operation) const { return int(e2e_.op().requests(operation).size()); }
    template <class Screen>
    Screen *push(Screen *screen);

    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    // Set once in initTestCase and used for every order placed with a driver.
    qint64 driverId_ = 0;
    // Orders placed with the driver in the current test, cancelled by the passenger in cleanup.
    QList<qint64> placed_;
};

void OrderListsEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start({.deviceId = kDeviceId}), qPrintable(e2e_.error()));
    // The two delays are set for the whole case, before any driver or order is seeded.
    e2e_.op().setPassengerDelays(-1, -1);
    DriverSeed seed;
    seed.mobile = kMobile;
    seed.password = "123456";
    seed.token = "tok-1";
    seed.cityId = 131;
    // The token seeded here is the one init puts into the profile the app starts with.
    driverId_ = e2e_.op().seedDriver(seed);
    QVERIFY(driverId_ > 0);
}

void OrderListsEndToEnd::init()
{
    e2e_.beginTest();
    // Each test counts only its own requests, so counts such as requestsTo start from zero.
    e2e_.op().clearRequests();
    QJsonObject profile = e2e_.op().driverProfile(driverId_);
    profile.insert("login_token", "tok-1");
    // The seeded driver's profile, with its token, goes into the app's user information before the
    // app is shown, so the app starts logged in.
    Public::handingPersonalInformationSource(profile.toVariantMap());
    window_ = std::make_unique<PhoneWindow>();
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
}

void OrderListsEndToEnd::cleanup()
{
    // Puts back the default phone screen, in case pickerShowsInsideThePhone changed it.
    PhoneScreen::setMain(PhoneScreen());
    MessageUdpSocket::resetDefaultUdpSocket();
    // The app is destroyed only once no request is in flight, so no reply arrives at deleted
    // objects.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    app_.reset();
    window_.reset();
    // Runs the deferred deletions of the destroyed screens before the next test builds new ones.
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    // The orders of one test are not current in the next.
    for (qint64 id : std::as_const(placed_))
        e2e_.op().cancelOrderByPassenger(id);
    placed_.clear();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
}

void OrderListsEndToEnd::cleanupTestCase() { e2e_.stop(); }

void OrderListsEndToEnd::settle()
{
    // Three rounds, because a reply handled during one second's settle can start further requests
    // that the next round waits for.
    for (int round = 0; round < 3; ++round) {
        QTRY_COMPARE(RequestClass::pendingRequests(), 0);
        e2e_.settle(1.0);
    }
}

QZRootController *OrderListsEndToEnd::startRoot()
{
    auto *root = new QZRootController;
    // A new root controller loads the current orders at once; settle waits for that and for any
    // screen it presents.
    window_->setRootViewController(root);
    settle();
    return root;
}

ViewController *OrderListsEndToEnd::presentedTop() const
{
    // Null unless the root presents a navigation stack; the reopened order screens come up that
    // way.
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    return stack ? stack->topViewController() : nullptr;
}

qint64 OrderListsEndToEnd::orderWithDriver(int state, const QDateTime &useTime, int type)
{
    OrderSpec spec;
    spec.type = type;
    // Not dispatched by the operator, so only placeOrderWithDriver puts the order with this
    // driver.
    spec.dispatch = false;
    spec.useTime = useTime;
    const qint64 id = e2e_.op().makeOrder(spec);
    // Only orders the operator placed with the driver are remembered for cancelling in cleanup.
    if (id && e2e_.op().placeOrderWithDriver(id, driverId_, state, state >= 3 ? 30 : 0))
        placed_.append(id);
    return id;
}

template <class Screen>
Screen *OrderListsEndToEnd::push(Screen *screen)
{
    // The screen becomes the root of its own navigation stack, so screens it pushes can be found
    // on that stack.
    window_->setRootViewController(new QZBaseNavigationController(screen));
    settle();
    return screen;
}

// The driver taps the page's upload button and "从图库中选取": the picker, presented in the window.
ImagePickerController *OrderListsEndToEnd::openPicker(FaceToFacePayViewController *pay, int page)
{
    // The page number is passed as the button's tag, which selects the page being uploaded for.
    pay->upLoadActionWithTag(page);
    settle();
    auto *sheet = qobject_cast<AlertController *>(pay->presentedViewController());
    // Returns null if the action sheet did not come up or has no gallery button, so callers test
    // the result.
    if (!sheet || !UiTest::click(UiTest::findButton(sheet, QStringLiteral("从图库中选取"))))
        return nullptr;
    settle();
    return qobject_cast<ImagePickerController *>(window_->rootViewController()->presentedViewController());
}

// The driver taps the file's thumbnail once it shows: the picker goes, and the upload is answered.
std::optional<RequestRecord> OrderListsEndToEnd::pickAndUpload(ImagePickerController *picker, const QString &file)
{
    // An index of -1 means the file is not in the picker's list.
    const int index = int(picker->photoFiles().indexOf(file));
    // Thumbnails are read on other threads, in wall time.
    if (index < 0 || !QTest::qWaitFor([&] { return picker->thumbnailStateAt(index) == ImagePickerController::ThumbnailState::Shown; }, 20000)
        || !UiTest::click(UiTest::find(picker, QStringLiteral("photo%1").arg(index))))
        return std::nullopt;
    settle();
    // Choosing a photo must have closed the picker; the upload is then awaited until the operator
    // has answered it.
    if (window_->rootViewController()->presentedViewController()
        || !QTest::qWaitFor([&] { return e2e_.op().lastRequest("Tc/uploadCodeImg") && e2e_.op().lastRequest("Tc/uploadCodeImg")->answered; }))
        return std::nullopt;
    settle();
    return e2e_.op().lastRequest("Tc/uploadCodeImg");
}

void OrderListsEndToEnd::unfinishedOrderReopensOnceAtStart_data()
{
    // Current-order states for the order placed with the driver; 3 reopens the trip-end screen, 2
    // the order detail.
    QTest::addColumn<int>("state");
    QTest::newRow("on the way to the passenger") << 2;
    QTest::newRow("waiting for payment") << 3;
}

void OrderListsEndToEnd::unfinishedOrderReopensOnceAtStart()
{
    QFETCH(int, state);
    // An invalid date gives the order no use time.
    const qint64 id = orderWithDriver(state, QDateTime());
    QVERIFY(id);
    startRoot();
    // The current-order request at start has to carry a valid signature before its result is
    // looked at.
    QCOMPARE(e2e_.op().lastRequest("Order/getCurrentOrderByTcer")->signature, SignatureCheck::Valid);
    ViewController *top = presentedTop();
    QVERIFY(top);
    if (state == 3) {
        auto *tripEnd = qobject_cast<TripEndingAndPayWayController *>(top);
        // The trip-end screen marks itself as presented, and it holds the very order that was
        // placed.
        QVERIFY(tripEnd && tripEnd->isPresented);
        QCOMPARE(OrderRecord(tripEnd->orderDataDictionary).id(), id);
        UiTest::saveScreenshot(window_.get(), "lists-reopened-trip-end");
    } else {
        auto *screen = qobject_cast<QZGrabOrderDetailController *>(top);
        // The detail screen is entered as a dialog and knows the order id at once; its data
        // arrives with a later request, hence QTRY_COMPARE.
        QVERIFY(screen && screen->isDialogEnter);
        QCOMPARE(screen->order_id, QString::number(id));
        QTRY_COMPARE(OrderRecord(screen->showOrderDataSource()).id(), id);
    }
    // Closed, and the list reloaded: it stays closed.
    window_->rootViewController()->dismissViewController(false);
    UiTest::processDeferredDeletes();
    const int loads = requestsTo("Order/getCurrentOrderByTcer");
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kShouldRefreshCurrentOrder));
    settle();
    // The refresh notice causes exactly one reload, and that reload presents nothing.
    QCOMPARE(requestsTo("Order/getCurrentOrderByTcer"), loads + 1);
    QVERIFY(!window_->rootViewController()->presentedViewController());
}

void OrderListsEndToEnd::currentOrdersSortedAndReloadedByAStateMessage()
{
    const QDateTime day = QDateTime::currentDateTime().addDays(1);
    // All three times fall on tomorrow, so the orders are still ahead.
    const QDateTime at10 = QDateTime(day.date(), QTime(10, 0)), at8 = QDateTime(day.date(), QTime(8, 0)),
                    at9 = QDateTime(day.date(), QTime(9, 0));
    const qint64 a = orderWithDriver(1, at10, OrderSpec::Appointment);
    const qint64 b = orderWithDriver(1, at8, OrderSpec::Appointment);
    const qint64 c = orderWithDriver(1, at9, OrderSpec::Appointment);
    QVERIFY(a && b && c);
    auto *current = push(new QZCurrentOrderController);
    // The list is sorted by use time, 8, 9 then 10 o'clock, whatever order the orders were made in
    // (10, 8, 9).
    QCOMPARE(ids(current->currentOrderArray()), (QStringList{QString::number(b), QString::number(c), QString::number(a)}));
    UiTest::saveScreenshot(window_.get(), "lists-current-orders");

    // The passenger cancels one: the state-99 message by the real-time channel reloads once.
    UserModelInRun::SharedModel().setDriverState(2);
    MessageUdpSocket::defaultUdpSocket().connectedToHost("127.0.0.1", 8081, true);
    QTRY_VERIFY(e2e_.op().driver(driverId_)->online);
    settle();
    const int loads = requestsTo("Order/getCurrentOrderByTcer");
    QVERIFY(e2e_.op().cancelOrderByPassenger(c));
    // The passenger's cancel reaches the app as a message and causes one reload.
    QTRY_COMPARE(requestsTo("Order/getCurrentOrderByTcer"), loads + 1);
    settle();
    // Checked again after settling to show that the message did not cause a second reload.
    QCOMPARE(requestsTo("Order/getCurrentOrderByTcer"), loads + 1);
    QCOMPARE(ids(current->currentOrderArray()), (QStringList{QString::number(b), QString::number(a)}));
}

void OrderListsEndToEnd::hallSignsItsPositionAndReloadsOnItsNotices()
{
    // Sent in the hall's request scaled by 100000 with six decimals: 116.5 becomes
    // "11650000.000000" and 39.9 becomes "3990000.000000".
    UserModelInRun::SharedModel().setLongitude(116.5);
    UserModelInRun::SharedModel().setLatitude(39.9);
    for (int i = 0; i < 3; ++i) {
        OrderSpec spec;
        spec.type = OrderSpec::Appointment;
        spec.dispatch = false;
        // A distinct amount per order; each of the three is in city 131, the same city the driver
        // was seeded in.
        spec.money = i;
        spec.cityId = 131;
        QVERIFY(e2e_.op().makeOrder(spec));
    }
    auto *hall = push(new QZAppointmentController);
    const auto request = e2e_.op().lastRequest("Order/getNoTakeOrderByTcer");
    QVERIFY(request);
    QCOMPARE(request->field("lng"), QStringLiteral("11650000.000000"));
    QCOMPARE(request->field("lat"), QStringLiteral("3990000.000000"));
    QCOMPARE(request->signature, SignatureCheck::Valid);
    // At least three, since orders made by earlier tests can also be waiting.
    QVERIFY(hall->appointmentOrderArray().size() >= 3);
    UiTest::saveScreenshot(window_.get(), "lists-hall");

    // Each of the three hall notices has to cause exactly one reload of the untaken orders.
    for (const char *notice : {ServerMessageDispatch::kAddObjInAppointment, ServerMessageDispatch::kDeleteObjInAppointment,
                               ServerMessageDispatch::kOrderHasBeenSeized}) {
        const int loads = requestsTo("Order/getNoTakeOrderByTcer");
        NotificationCenter::defaultCenter().post(QLatin1String(notice), nullptr, {{"order_id", "1"}});
        settle();
        QCOMPARE(requestsTo("Order/getNoTakeOrderByTcer"), loads + 1);
    }
}

void OrderListsEndToEnd::historyPagesAndStartsOver()
{
    QList<qint64> made;
    // Thirteen finished orders from yesterday; prepending puts the newest first, the order the
    // history shows them in.
    for (int i = 0; i < 13; ++i) {
        const qint64 id = orderWithDriver(101, QDateTime::currentDateTime().addDays(-1));
        QVERIFY(id);
        made.prepend(id);
    }
    // Orders still under way (just taken, waiting for payment) are current ones, not history.
    const QList<qint64> underWay{orderWithDriver(1, QDateTime::currentDateTime()), orderWithDriver(3, QDateTime::currentDateTime())};
    QVERIFY(underWay.at(0) && underWay.at(1));
    auto *history = push(new OrderHistoryViewController);
    // The first page asks for ids below the largest qint64, that is from the newest order down.
    QCOMPARE(e2e_.op().lastRequest("Order/getHistoryOrderByTcer")->field("min_id"), QStringLiteral("9223372036854775807"));
    QCOMPARE(e2e_.op().lastRequest("Order/getHistoryOrderByTcer")->signature, SignatureCheck::Valid);
    // A page holds 10 orders; the first one shown is the last order made.
    QCOMPARE(history->itemArray().size(), 10);
    QCOMPARE(history->itemArray().first().id(), made.first());
    for (const auto &order : history->itemArray())
        QVERIFY(!underWay.contains(order.id()));
    UiTest::saveScreenshot(window_.get(), "lists-history");

    // The next page continues below the last id shown.
    const qint64 last = history->itemArray().last().id();
    history->refreshFooter()->beginRefreshing();
    settle();
    QCOMPARE(e2e_.op().lastRequest("Order/getHistoryOrderByTcer")->field("min_id"), QString::number(last));
    QVERIFY(history->itemArray().size() > 10);
    // The orders appended by the second page continue in sequence: the 11th item is the 11th
    // newest order.
    QCOMPARE(history->itemArray().at(10).id(), made.at(10));

    // Pulled down, it starts over from the top.
    history->refreshHeader()->beginRefreshing();
    settle();
    QCOMPARE(e2e_.op().lastRequest("Order/getHistoryOrderByTcer")->field("min_id"), QStringLiteral("9223372036854775807"));
    QCOMPARE(history->itemArray().size(), 10);
}

void OrderListsEndToEnd::paymentCodeUploadedThroughItsPage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<double>("helpHeight");
    // Page index, the upload's "type" field, the file name it is sent under, and the height the
    // help page's content must have.
    QTest::newRow("Alipay") << 0 << "1" << "alipayCode.jpg" << FacePayHelpViewController::kAlipayHelpHeight;
    QTest::newRow("WeChat") << 1 << "2" << "wxpayCode.jpg" << FacePayHelpViewController::kWXpayHelpHeight;
}

// Each page's own buttons, tapped through the window: the page they sit on decides the
// instructions shown and how the code is sent ("type" and the file's name).
void OrderListsEndToEnd::paymentCodeUploadedThroughItsPage()
{
    QFETCH(int, page);
    QFETCH(QString, type);
    QFETCH(QString, fileName);
    QFETCH(double, helpHeight);
    // Both stored codes are cleared, so each page shows its upload button and the test can check
    // which kind was stored.
    UserModelInRun::SharedModel().setAlipay_qr(QVariant());
    UserModelInRun::SharedModel().setWx_qr(QVariant());
    // The picked file is a PNG; the operator receives it as JPEG.
    QImage code(240, 240, QImage::Format_RGB32);
    code.fill(Qt::white);
    for (int y = 0; y < 240; y += 20)
        for (int x = (y / 20) % 2 * 20; x < 240; x += 40)
            for (int dy = 0; dy < 20; ++dy)
                for (int dx = 0; dx < 20; ++dx)
                    code.setPixel(x + dx, y + dy, qRgb(0, 0, 0));
    const QString file = ImagePickerController::photoLibraryFolder() + "/payment-code.png";
    QVERIFY(code.save(file, "PNG"));

    auto *pay = push(new FaceToFacePayViewController);
    auto *stack = qobject_cast<NavigationController *>(window_->rootViewController());
    FacePayTypeView *shown = page == 0 ? pay->alipayView() : pay->wxpayView();
    // The second page is reached by a tap at three quarters of the type bar's width, the way a
    // finger would, not by calling the view.
    if (page == 1) {
        const QWidget *bar = pay->payTypeView();
        UiTest::clickAt(window_.get(), bar->mapTo(window_.get(), QPoint(bar->width() * 3 / 4, bar->height() / 2)));
        settle();
    }

    QVERIFY(UiTest::click(shown->helpButton()));
    settle();
    // The help screen is pushed on the same stack; its tag tells which page opened it.
    auto *help = qobject_cast<FacePayHelpViewController *>(stack->topViewController());
    QVERIFY(help);
    QCOMPARE(help->helpButtoonTag(), page);
    QCOMPARE(help->scrollView()->contentSize().height(), helpHeight);
    // Popped without animation, back to the payment page before uploading.
    stack->popViewController(false);
    settle();

    QVERIFY(UiTest::click(shown->uploadButton()));
    settle();
    auto *sheet = qobject_cast<AlertController *>(pay->presentedViewController());
    QVERIFY(sheet);
    QVERIFY(UiTest::click(UiTest::findButton(sheet, QStringLiteral("从图库中选取"))));
    settle();
    auto *picker = qobject_cast<ImagePickerController *>(window_->rootViewController()->presentedViewController());
    QVERIFY(picker);
    const std::optional<RequestRecord> sent = pickAndUpload(picker, file);
    QVERIFY(sent);
    const RequestRecord &upload = *sent;
    QCOMPARE(upload.signature, SignatureCheck::Valid);
    QCOMPARE(upload.field("type"), type);
    QCOMPARE(upload.files.size(), 1);
    QCOMPARE(upload.files.first().fileName, fileName);
    // Starts with the JPEG start-of-image marker while the picked file was a PNG, and keeps the
    // full 240 by 240 size.
    QVERIFY(upload.files.first().data.startsWith("\xFF\xD8\xFF"));
    QCOMPARE(QImage::fromData(upload.files.first().data).size(), QSize(240, 240));
    // Stored for the session under its own kind only, and shown on its own page.
    const UserModelInRun &run = UserModelInRun::SharedModel();
    // The path the operator returned is stored under this page's kind only; the other kind stays
    // null.
    QVERIFY((page == 0 ? run.alipay_qr() : run.wx_qr()).toString().startsWith("upload/qr/"));
    QVERIFY((page == 0 ? run.wx_qr() : run.alipay_qr()).isNull());
    // The page shows the code image in place of its upload button.
    QVERIFY(!shown->codeImageView()->pixmap().isNull());
    QVERIFY(shown->codeImageView()->isVisible());
    QVERIFY(!shown->uploadButton()->isVisible());
    UiTest::saveScreenshot(window_.get(), QStringLiteral("lists-face-to-face-%1").arg(page));
}

// A photo straight from a phone's camera (48 megapixels, more than the image reader decodes whole)
// goes up as a JPEG of at most 2048 pixels, the whole picture.
void OrderListsEndToEnd::phonePhotoUploadedAtABoundedSize()
{
    UserModelInRun::SharedModel().setAlipay_qr(QVariant());
    UserModelInRun::SharedModel().setWx_qr(QVariant());
    // The name matches the one written in pickerShowsInsideThePhone, where this photo's thumbnail
    // must show.
    const QString file = ImagePickerController::photoLibraryFolder() + "/IMG_4032.JPG";
    QVERIFY(UiTest::writePhonePhoto(file));
    auto *pay = push(new FaceToFacePayViewController);
    ImagePickerController *picker = openPicker(pay, 0);
    QVERIFY(picker);
    const std::optional<RequestRecord> upload = pickAndUpload(picker, file);
    QVERIFY(upload);
    QCOMPARE(upload->files.size(), 1);
    QCOMPARE(upload->files.first().fileName, QString("alipayCode.jpg"));
    QVERIFY(upload->files.first().data.startsWith("\xFF\xD8\xFF"));
    // The whole picture, only smaller: red on the left, blue on the right.
    const QImage sent = QImage::fromData(upload->files.first().data, "JPEG");
    // Sent at 2000 by 1500, the whole picture scaled down and within the 2048-pixel bound.
    QCOMPARE(sent.size(), QSize(2000, 1500));
    // Sampled near the left and right edges at mid-height, with a tolerance of 16 on the main
    // channel for JPEG loss.
    QVERIFY(qAbs(sent.pixelColor(100, 750).red() - 220) < 16 && sent.pixelColor(100, 750).blue() < 48);
    QVERIFY(qAbs(sent.pixelColor(1900, 750).blue() - 220) < 16 && sent.pixelColor(1900, 750).red() < 48);
    QVERIFY(UserModelInRun::SharedModel().alipay_qr().toString().startsWith("upload/qr/"));
    QVERIFY(pay->alipayView()->codeImageView()->isVisible());
    QVERIFY(!pay->alipayView()->uploadButton()->isVisible());
    // Shown whole in its own proportions, centred in the code's square, not squashed into it.
    ImageView *code = pay->alipayView()->codeImageView();
    const QRectF fitted = code->imageRect();
    QCOMPARE(fitted.width(), double(code->width()));
    // The 2000 by 1500 picture fills the view's width, with a height of three quarters of it,
    // centred in the view.
    QCOMPARE(fitted.height(), code->width() * 0.75);
    QCOMPARE(fitted.center(), QRectF(code->rect()).center());
    const QImage drawn = code->grab().toImage();
    // The grab is in device pixels, so logical points are scaled by its device pixel ratio before
    // pixels are read.
    const double scale = drawn.devicePixelRatio();
    const auto red = [&](double x, double y) {
        const QColor c = drawn.pixelColor(int(x * scale), int(y * scale));
        return c.red() > 150 && c.blue() < 80;
    };
    // Red at mid-height, inside the picture, but not half-way into the band above it, which the
    // picture leaves empty.
    QVERIFY(red(10, code->height() / 2.0));
    QVERIFY(!red(10, fitted.top() / 2));
}

// A stored code is fetched with the status bar's network-activity mark on, and the mark goes when
// the fetch ends, here with an image the server does not have.
void OrderListsEndToEnd::codeImageLoadShowsTheActivityMark()
{
    // A stored path the server does not have, so the page loads it on showing and the load fails.
    UserModelInRun::SharedModel().setAlipay_qr(QStringLiteral("upload/qr/none-such.jpg"));
    UserModelInRun::SharedModel().setWx_qr(QVariant());
    Application::shared().setNetworkActivityIndicatorVisible(false);
    auto *pay = new FaceToFacePayViewController;
    window_->setRootViewController(new QZBaseNavigationController(pay));
    // One round of events shows the page and starts the load, but does not finish it.
    QCoreApplication::processEvents();
    QVERIFY(pay->alipayView()->isLoadingImage());
    QVERIFY(Application::shared().isNetworkActivityIndicatorVisible());
    // Once the load is over the mark is off, and the upload button still stays hidden because a
    // code is stored.
    QTRY_VERIFY(!pay->alipayView()->isLoadingImage());
    QVERIFY(!Application::shared().isNetworkActivityIndicatorVisible());
    QVERIFY(!pay->alipayView()->uploadButton()->isVisible());
}

void OrderListsEndToEnd::pickerShowsInsideThePhone_data()
{
    QTest::addColumn<QString>("screen");
    // Screen size in points and pixel ratio, as read by PhoneScreen::fromText.
    QTest::newRow("320x480") << "320x480@2";
    QTest::newRow("375x667") << "375x667@2";
    QTest::newRow("414x736") << "414x736@3";
}

void OrderListsEndToEnd::pickerShowsInsideThePhone()
{
    QFETCH(QString, screen);
    // The main screen changes before a new window is made, so the window takes its size; cleanup
    // puts the default back.
    PhoneScreen::setMain(*PhoneScreen::fromText(screen));
    app_.reset();
    window_ = std::make_unique<PhoneWindow>();
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
    // A library used before: the samples of its first use, photos of the driver's (one straight
    // from the phone's camera) and a thin strip, which shows as unreadable.
    const QString folder = ImagePickerController::photoLibraryFolder();
    // A plain 800 by 600 JPEG in the library folder.
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    QVERIFY(photo.save(folder + "/alipay-code.jpg", "JPEG"));
    QVERIFY(UiTest::writePhonePhoto(folder + "/IMG_4032.JPG"));
    // A 2000 by 2 image, which the picker has to report as unreadable.
    QImage strip(2000, 2, QImage::Format_RGB32);
    strip.fill(Qt::black);
    QVERIFY(strip.save(folder + "/strip.png", "PNG"));

    auto *pay = push(new FaceToFacePayViewController);
    ImagePickerController *picker = openPicker(pay, 0);
    QVERIFY(picker);
    // A screen of the phone window, over the whole of it; no other window shows.
    QCOMPARE(picker->window(), static_cast<QWidget *>(window_.get()));
    QCOMPARE(picker->geometry(), window_->rect());
    QVERIFY(picker->isVisible());
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(top == window_.get() || !top->isVisible(), top->metaObject()->className());
    // At least the files written here plus those written into the library by earlier tests or its
    // first use.
    QVERIFY(picker->photoFiles().size() >= 5);
    // All thumbnails are read before their states are checked; the wait is in wall time, up to 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!picker->isReadingThumbnails(), 20000);
    QCOMPARE(picker->thumbnailStateAt(int(picker->photoFiles().indexOf(folder + "/strip.png"))),
             ImagePickerController::ThumbnailState::Unreadable);
    QCOMPARE(picker->thumbnailStateAt(int(picker->photoFiles().indexOf(folder + "/IMG_4032.JPG"))),
             ImagePickerController::ThumbnailState::Shown);
    UiTest::saveScreenshot(window_.get(), "face-to-face-picker-" + screen.section('@', 0, 0));

    // "取消": the picker goes, nothing is sent, and the page takes taps again.
    QVERIFY(UiTest::click(UiTest::find(picker, "pickerCancel")));
    settle();
    QVERIFY(!window_->rootViewController()->presentedViewController());
    QCOMPARE(requestsTo("Tc/uploadCodeImg"), 0);
    FacePayTypeView *page = pay->alipayView();
    // The page may show a stored code from an earlier test instead of the upload button; either
    // one opens the action sheet.
    QWidget *upload = page->uploadButton()->isVisible() ? static_cast<QWidget *>(page->uploadButton()) : page->codeImageView();
    QVERIFY(UiTest::click(upload));
    settle();
    // A new action sheet shows the page reacts to taps after the picker is gone.
    QVERIFY(qobject_cast<AlertController *>(pay->presentedViewController()));
}

QTEST_MAIN(OrderListsEndToEnd)
#include "tst_orderlists_e2e.moc"
