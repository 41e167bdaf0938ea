#include "AccountScreenTest.h"
#include "Button.h"
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZCertificationController.h"
#include "QZPersonalInformationController.h"
#include "QZPlatenumberSelector.h"
#include "QZSelectedTaxiCompanyController.h"
#include "QZUserInformationTool.h"
#include "QZUserRegistNormalCell.h"
#include "QZUserRegistSelectedPlatenumberCell.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QLabel>
#include <QtTest>

namespace {

// Successful Tc/reg reply: its plate, city, company and token all differ from the sample driver,
// so the test can tell that the stored user was replaced by this reply and not by the submitted
// form.
const QByteArray kSavedProfile = R"({"error":0,"errormsg":"","id":"27","mobile":"13800000000","name":"张师傅",
"haspwd":"1","login_token":"tok-27-b","city_id":"132","car_num":"渝A88888","tc_name":"CQ0002","simple_name":"山城出租",
"driving_licence":"110101198001010022"})";
// Company list for city 132, given in an order that differs from the picker's section order, so
// the test sees the picker sort them into S and Y.
const QByteArray kChongqingCompanies = R"([{"tc_name":"CQ0001","simple_name":"渝州客运","city_id":"132","name":"重庆渝州客运有限公司"},
{"tc_name":"CQ0002","simple_name":"山城出租","city_id":"132","name":"重庆山城出租汽车有限公司"}])";
} // namespace

// Personal and vehicle information: the form that the stored driver fills (also when the store holds
// "(null)" texts or a short plate), its checks, the plate-area and company pickers, "Tc/reg" and
// what its reply does, and the way into the real-name certification.
class PersonalInfoTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void formFromRecord_data();
    void formFromRecord();
    void checks_data();
    void checks();
    void unchangedFormIsSentAsStored();
    void failedCheckSendsNothing();
    void nullRecordFillsTheFormEmpty();
    void newAreaKeepsTheCompanyAndLooksUpItsCity();
    void companyBoxNeedsACity();
    void rejectedOrUnreadableReplyKeepsTheForm_data();
    void rejectedOrUnreadableReplyKeepsTheForm();
    void barButtonPresentsTheCertification();
    void longValuesShowTheirBeginning_data();
    void longValuesShowTheirBeginning();

private:
    void showInfo();
    template <class T>
    T *cellAt(int row)
    {
        // Looks only in section 0. qobject_cast returns null for an absent row or another cell
        // class, so callers can QVERIFY the result.
        return qobject_cast<T *>(info_->theTableView()->cellForRowAtIndexPath(IndexPath(0, row)));
    }
    TextField *fieldAt(int row);
    void enter(int row, const QString &text);

    // QPointers, so a controller destroyed together with the window reads as null instead of
    // dangling between tests.
    QPointer<QZBaseNavigationController> nav_;
    QPointer<MenuStandIn> menu_;
    QPointer<QZPersonalInformationController> info_;
};

void PersonalInfoTest::init() { setUpScreenTest(); }

// The main phone screen is reset here because longValuesShowTheirBeginning replaces it for each of
// its rows.
void PersonalInfoTest::cleanup()
{
    tearDownScreenTest();
    PhoneScreen::setMain(PhoneScreen());
}

void PersonalInfoTest::showInfo()
{
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    menu_ = new MenuStandIn();
    nav_ = new QZBaseNavigationController(menu_);
    window_->setRootViewController(nav_);
    info_ = new QZPersonalInformationController();
    nav_->pushViewController(info_, false);
    QVERIFY(info_->isAppeared());
    QTRY_VERIFY(cellAt<QZUserRegistNormalCell>(0));
}

TextField *PersonalInfoTest::fieldAt(int row)
{
    return UiTest::formField(info_->theTableView(), row);
}

// Edits a row as a user would: focus, clear, commit the new text, then dismiss the keyboard, with
// clock steps for each keyboard transition. The tests read the result back from
// showPersonalInfoSource after this returns.
void PersonalInfoTest::enter(int row, const QString &text)
{
    TextField *field = fieldAt(row);
    QVERIFY(field);
    QVERIFY(UiTest::typeText(field, QString()));
    // What was there goes, as the field's clear button does it.
    field->clear();
    UiTest::commitText(text);
    clock().advance(0.5);
    info_->dismissKeyboard();
    clock().advance(0.5);
}

// Each row overwrites one record field and reads one form key. The plate splits into its first two
// characters as the area and the rest as the number: 京B12345 gives 京B and 12345. A one-character
// plate gives area 京 and no number, and a two-character plate leaves the number empty. The texts
// (null) and <null> read as empty.
void PersonalInfoTest::formFromRecord_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("seven-character plate: area") << "car_num" << "京B12345" << "platenumberArea" << "京B";
    QTest::newRow("seven-character plate: number") << "car_num" << "京B12345" << "platenumber" << "12345";
    QTest::newRow("plate (null): area") << "car_num" << "(null)" << "platenumberArea" << "";
    QTest::newRow("plate (null): number") << "car_num" << "(null)" << "platenumber" << "";
    QTest::newRow("plate <null>") << "car_num" << "<null>" << "platenumber" << "";
    QTest::newRow("one-character plate: area") << "car_num" << "京" << "platenumberArea" << "京";
    QTest::newRow("one-character plate: number") << "car_num" << "京" << "platenumber" << "";
    QTest::newRow("two-character plate: number") << "car_num" << "京B" << "platenumber" << "";
    QTest::newRow("empty plate") << "car_num" << "" << "platenumberArea" << "";
    QTest::newRow("city (null)") << "city_id" << "(null)" << "cityid" << "";
    QTest::newRow("city") << "city_id" << "340" << "cityid" << "340";
    QTest::newRow("company code <null>") << "tc_name" << "<null>" << "taxiCode" << "";
    QTest::newRow("company name (null)") << "simple_name" << "(null)" << "taxiCompany" << "";
    QTest::newRow("permit") << "driving_licence" << "110" << "DrivingPermitNo" << "110";
    QTest::newRow("name (null)") << "name" << "(null)" << "name" << "";
}

void PersonalInfoTest::formFromRecord()
{
    QFETCH(QString, field);
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Starts from the sample driver, so only the field under test differs from a valid record.
    QZUserInformationModel record = sampleDriver();
    record.setValue(field, stored);
    const QVariantMap form = QZPersonalInformationController::formFromRecord(record);
    QCOMPARE(form.value(key).toString(), expected);
}

// Each row applies its changes over the sample driver's form; an empty error means the form
// passes. The permit check follows the plate area: the sample's Beijing area asks for the permit
// number, while area 桂Z asks for the ID number instead. A company code is required, but a company
// name is not.
void PersonalInfoTest::checks_data()
{
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QString>("error");
    QTest::newRow("as stored") << QVariantMap{} << "";
    QTest::newRow("no name") << QVariantMap{{"name", ""}} << "请输入姓名!";
    QTest::newRow("name (null)") << QVariantMap{{"name", "(null)"}} << "请输入姓名!";
    QTest::newRow("no plate number") << QVariantMap{{"platenumber", ""}} << "车牌号不正确!";
    QTest::newRow("no plate area") << QVariantMap{{"platenumberArea", ""}} << "车牌号不正确!";
    QTest::newRow("Beijing, no permit") << QVariantMap{{"DrivingPermitNo", ""}} << "请输入准驾证号/服务监督卡号!";
    QTest::newRow("Nanning, no ID") << QVariantMap{{"DrivingPermitNo", ""}, {"platenumberArea", "桂Z"}}
                                    << "请输入身份证号!";
    QTest::newRow("no company code") << QVariantMap{{"taxiCode", "<null>"}} << "出租车公司代码不正确!";
    QTest::newRow("typed code, no company name") << QVariantMap{{"taxiCompany", ""}} << "";
}

void PersonalInfoTest::checks()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QString, error);
    QVariantMap form = QZPersonalInformationController::formFromRecord(sampleDriver());
    // insert replaces an existing key, so each row changes only the keys it lists.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        form.insert(it.key(), it.value());
    QCOMPARE(QZPersonalInformationController::validationError(form), error);
}

void PersonalInfoTest::unchangedFormIsSentAsStored()
{
    storeDriver(sampleDriver());
    showInfo();
    QCOMPARE(info_->title(), "个人信息");
    QCOMPARE(fieldAt(0)->text(), "张师傅");
    QCOMPARE(cellAt<QZUserRegistSelectedPlatenumberCell>(1)->titleLabel()->text(), "京B");
    QCOMPARE(fieldAt(1)->text(), "12345");
    QCOMPARE(fieldAt(2)->text(), "110101198001010022");
    // The stored licence is shown but cannot be edited on this screen.
    QVERIFY(!fieldAt(2)->isEnabled());
    QCOMPARE(cellAt<QZUserRegistSelectedPlatenumberCell>(3)->titleLabel()->text(), "东城出租");
    QCOMPARE(fieldAt(3)->text(), "BJ0001");
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "account-personal-info").isEmpty());

    // Set before the click, because the loopback server answers the next request with whatever
    // body is held here.
    server_->reply = kSavedProfile;
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    QCOMPARE(StatusOverlay::shared().text(), "正在提交，请稍候...");
    waitForReplies(1);
    // The form sent is the record rebuilt: the plate area and number joined back into 京B12345, the
    // sample's city 131, and an empty card.
    verifyLastRequest("Tc/reg",
                      {{"id", "27"},
                       {"name", "张师傅"},
                       {"tc_name", "BJ0001"},
                       {"driving_licence", "110101198001010022"},
                       {"card", ""},
                       {"car_num", "京B12345"},
                       {"city_id", "131"}},
                      {"27", "张师傅", "BJ0001", "110101198001010022", "", "京B12345"});
    // The reply is the driver's profile now.
    const QZUserInformationModel *stored = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    QVERIFY(stored);
    QCOMPARE(stored->car_num, "渝A88888");
    QCOMPARE(stored->login_token, "tok-27-b");
    QCOMPARE(message(), "提交成功");
    // One simulated second after success the screen has popped back to the menu.
    clock().advance(1);
    QCOMPARE(nav_->topViewController(), menu_.data());
}

void PersonalInfoTest::failedCheckSendsNothing()
{
    storeDriver(sampleDriver());
    showInfo();
    enter(0, "");
    QCOMPARE(info_->showPersonalInfoSource().value("name").toString(), "");
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    QCOMPARE(message(), "请输入姓名!");
    QCoreApplication::processEvents();
    // Two separate checks: no request reached the server, and, after processEvents let any queued
    // send run, none is even pending.
    QVERIFY(server_->requests.isEmpty());
    QCOMPARE(RequestClass::pendingRequests(), 0);
}

void PersonalInfoTest::nullRecordFillsTheFormEmpty()
{
    QZUserInformationModel driver = sampleDriver();
    driver.car_num = "(null)";
    driver.city_id = "<null>";
    driver.tc_name = "(null)";
    driver.simple_name = "(null)";
    storeDriver(driver);
    showInfo();
    QCOMPARE(cellAt<QZUserRegistSelectedPlatenumberCell>(1)->titleLabel()->text(), "");
    QCOMPARE(fieldAt(1)->text(), "");
    // With no company name, the company cell shows its placeholder title instead of an empty text.
    QCOMPARE(cellAt<QZUserRegistSelectedPlatenumberCell>(3)->titleLabel()->text(), "公司代码");
    QCOMPARE(fieldAt(3)->text(), "");
    // "(null)" is no plate: the form asks for one and sends nothing.
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    QCOMPARE(message(), "车牌号不正确!");
    QCoreApplication::processEvents();
    QVERIFY(server_->requests.isEmpty());
    clock().advance(2);  // the message goes (it takes the touches while it shows)
    // A plate typed in lower case is stored upper-cased; the area comes from the picker.
    enter(1, "k2345");
    QCOMPARE(info_->showPersonalInfoSource().value("platenumber").toString(), "K2345");
    QCOMPARE(fieldAt(1)->text(), "K2345");
    // Calls the picker's delegate method directly with the dictionary it would pass. The sent
    // plate is then the area plus the number: 粤 and B, followed by K2345, give 粤BK2345, with city
    // 340.
    info_->platenumberSelector(nullptr, {{"provinceforshort", "粤"}, {"cityCode", "B"}, {"cityID", "340"}});
    enter(3, "SZ0001");
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    waitForReplies(1);
    QCOMPARE(server_->requests.last().form.value("car_num"), "粤BK2345");
    QCOMPARE(server_->requests.last().form.value("city_id"), "340");
    QCOMPARE(server_->requests.last().form.value("tc_name"), "SZ0001");
}

void PersonalInfoTest::newAreaKeepsTheCompanyAndLooksUpItsCity()
{
    storeDriver(sampleDriver());
    showInfo();
    // The area from the picker's wheels: 重庆 and A.
    QVERIFY(UiTest::click(cellAt<QZUserRegistSelectedPlatenumberCell>(1)->selectedPlatenumberView()));
    clock().advance(0.5);
    auto *selector = window_->findChild<QZPlatenumberSelector *>();
    QVERIFY(selector);
    // Drags the first wheel up 44 pixels from its middle; the asserts after confirming show which
    // area and city the drag selected.
    QWidget *cities = selector->thePickerView()->wheel(0);
    const QPoint middle = cities->mapTo(window_.get(), cities->rect().center());
    UiTest::drag(window_.get(), middle, middle - QPoint(0, 44));
    clock().advance(0.5);
    QVERIFY(UiTest::click(selector->confirmButton()));
    clock().advance(0.5);
    QCOMPARE(info_->showPersonalInfoSource().value("platenumberArea").toString(), "渝A");
    QCOMPARE(info_->showPersonalInfoSource().value("cityid").toString(), "132");
    // The permit field's placeholder follows the newly chosen area.
    QCOMPARE(fieldAt(2)->placeholderText(), "身份证号末位X不填");
    // Changing the area leaves the company code that was already chosen.
    QCOMPARE(info_->showPersonalInfoSource().value("taxiCode").toString(), "BJ0001");

    server_->reply = kChongqingCompanies;
    QVERIFY(UiTest::click(cellAt<QZUserRegistSelectedPlatenumberCell>(3)->selectedPlatenumberView()));
    QCOMPARE(StatusOverlay::shared().text(), "正在查询，请稍候...");
    waitForReplies(1);
    // The company lookup uses the new area's city, 132, not the stored 131.
    verifyLastRequest("Tc/getCompanysByCity", {{"city_id", "132"}}, {"132"});
    clock().advance(1);
    auto *picker = qobject_cast<QZSelectedTaxiCompanyController *>(nav_->topViewController());
    QVERIFY(picker);
    // Sections S (山城出租) and Y (渝州客运).
    QCOMPARE(picker->sectionKeys(), QStringList({"S", "Y"}));
    // Row 0 of section 0 is 山城出租 under S, so the form takes its code CQ0002.
    QVERIFY(UiTest::click(picker->tableView()->cellForRowAtIndexPath(IndexPath(0, 0))));
    clock().advance(1);
    QCOMPARE(nav_->topViewController(), info_.data());
    QCOMPARE(info_->showPersonalInfoSource().value("taxiCode").toString(), "CQ0002");
    QCOMPARE(cellAt<QZUserRegistSelectedPlatenumberCell>(3)->titleLabel()->text(), "山城出租");
}

void PersonalInfoTest::companyBoxNeedsACity()
{
    QZUserInformationModel driver = sampleDriver();
    driver.city_id = "(null)";
    storeDriver(driver);
    showInfo();
    // With no city stored, opening the company box is refused with the plate message, and no
    // lookup is sent.
    QVERIFY(UiTest::click(cellAt<QZUserRegistSelectedPlatenumberCell>(3)->selectedPlatenumberView()));
    QCOMPARE(message(), "车牌号不正确");
    QCoreApplication::processEvents();
    QVERIFY(server_->requests.isEmpty());
}

void PersonalInfoTest::rejectedOrUnreadableReplyKeepsTheForm_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    // An empty shown value means the overlay is only hidden, which is what a body that is not JSON
    // gives.
    QTest::newRow("rejected") << QByteArray(R"({"error":4,"errormsg":"出租车公司代码不存在"})") << "出租车公司代码不存在";
    QTest::newRow("not JSON") << QByteArray("<html/>") << "";
}

void PersonalInfoTest::rejectedOrUnreadableReplyKeepsTheForm()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    storeDriver(sampleDriver());
    showInfo();
    enter(3, "BJ9999");
    server_->reply = reply;
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    waitForReplies(1);
    if (shown.isEmpty())
        QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Hidden);
    else
        QCOMPARE(message(), shown);
    clock().advance(1);
    QCOMPARE(nav_->topViewController(), info_.data());
    QCOMPARE(fieldAt(3)->text(), "BJ9999");
    // The store still equals the sample and the typed code BJ9999 remains, so a failed reply
    // changes neither.
    QCOMPARE(*QZUserInformationTool::shareQZUserInformationTool().currentUserInfo(), sampleDriver());
}

void PersonalInfoTest::barButtonPresentsTheCertification()
{
    storeDriver(sampleDriver());
    showInfo();
    QVERIFY(UiTest::click(UiTest::findButton(window_.get(), "实名认证")));
    clock().advance(1);
    // The certification is presented modally in its own navigation stack, not pushed onto nav_.
    auto *stack = qobject_cast<NavigationController *>(info_->presentedViewController());
    QVERIFY(stack);
    auto *certification = qobject_cast<QZCertificationController *>(stack->topViewController());
    QVERIFY(certification);
    QCOMPARE(certification->title(), "实名认证");
    // Its back item dismisses it.
    QVERIFY(UiTest::click(UiTest::find(stack->navigationBar(), "leftBarButton")));
    clock().advance(1);
    QVERIFY(!info_->presentedViewController());
}

void PersonalInfoTest::longValuesShowTheirBeginning_data()
{
    QTest::addColumn<QSize>("size");
    // Three phone sizes; the test body uses scale 3 for the 414-wide screen and 2 for the others.
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)})
        QTest::addRow("%dx%d", size.width(), size.height()) << size;
}

// A stored value longer than its field shows from its first character, whole, until the driver
// edits it: what shows of the field is what a field holding only the value's beginning shows.
void PersonalInfoTest::longValuesShowTheirBeginning()
{
    QFETCH(QSize, size);
    const double scale = size.width() >= 414 ? 3 : 2;
    PhoneScreen::setMain(PhoneScreen(size, scale));
    QZUserInformationModel driver = sampleDriver();
    driver.name = QStringLiteral("阿卜杜热合曼·买买提艾力·库尔班江·吐尔逊·艾合买提江");
    driver.driving_licence = QStringLiteral("110101198001010022-0123456789-ABCDEFGHIJ");
    driver.tc_name = QStringLiteral("BJ0001-WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    storeDriver(driver);
    showInfo();
    settle(0.5);
    // Renders a widget's children at the screen scale onto white, so two fields compare pixel for
    // pixel whatever lies behind them.
    auto picture = [scale](QWidget *w) {
        QImage image(w->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // the text, not the background
        return image;
    };
    for (const int row : {0, 2, 3}) {
        TextField *field = fieldAt(row);
        QVERIFY(field);
        const QString value = field->text();
        // Guards the premise: each value must be wider than its text area, or the comparison would
        // prove nothing.
        QVERIFY2(field->fontMetrics().horizontalAdvance(value) > field->textAreaWidth(), qPrintable(value));
        // The same field holding only as much of the value's beginning as fits.
        TextField beginning;
        beginning.setFont(field->font());
        beginning.setPalette(field->palette());
        beginning.setAlignment(field->alignment());
        beginning.setTextMargins(field->textMargins());
        beginning.setEnabled(field->isEnabled());
        beginning.resize(field->size());
        // fits grows while the next longer prefix stays narrower than textAreaWidth minus 8
        // pixels, so it ends as the longest prefix that fits with that margin.
        qsizetype fits = 0;
        while (fits < value.size() && field->fontMetrics().horizontalAdvance(value.left(fits + 1)) < field->textAreaWidth() - 8)
            ++fits;
        beginning.setText(value.left(fits));
        const QImage shown = picture(field);
        const QImage expected = picture(&beginning);
        // The left half: the first characters, whole.
        const QRect left(0, 0, shown.width() / 2, shown.height());
        QVERIFY2(shown.copy(left) == expected.copy(left), qPrintable(QStringLiteral("row %1: %2").arg(row).arg(value)));
    }
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("account-personal-info-long-%1x%2").arg(size.width()).arg(size.height())).isEmpty());
}

QTEST_MAIN(PersonalInfoTest)
#include "tst_personal_info.moc"
