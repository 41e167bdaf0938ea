/*
 * Tests the driver registration screen. Pure checks run `validationError` on a form map. The two
 * cell kinds are filled by their static show functions and checked in isolation. Whole flows run
 * in a phone window against the loopback server, with time driven only through `clock().advance`.
 * `showRegist` puts the registration controller on top of a login controller in a navigation
 * stack. `enter` types into a row and ends editing so the value reaches the controller's data
 * source. Each server reply is set on `server_->reply` before the tap that sends the request, and
 * `waitForReplies` is called with running totals (1, 2, 3) within a test.
 */
#include "AccountScreenTest.h"
#include "AppSettings.h"
#include "BoxView.h"
#include "Button.h"
#include "Clock.h"
#include "Images.h"
#include "LoopbackHttpServer.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZPlatenumberSelector.h"
#include "QZRootController.h"
#include "QZSelectedTaxiCompanyController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "QZUserRegistController.h"
#include "QZUserRegistGetVcodeCell.h"
#include "QZUserRegistNormalCell.h"
#include "QZUserRegistSelectedPlatenumberCell.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "TextField.h"
#include "UiTest.h"
#include "UserDefaults.h"
#include "ViewHelpers.h"

#include <QLabel>
#include <QtTest>

namespace {
// Success reply to the final submit; its id "31" is what `registerWholeForm` expects the stored
// user to carry afterwards.
const QByteArray kRegisteredProfile = R"({"error":0,"errormsg":"","id":"31","mobile":"13700000001","name":"李师傅","haspwd":"1",
"login_token":"tok-31","city_id":"131","car_num":"京BK1234","tc_name":"BJ0002"})";
// Two companies for city 131; the picker must list both, label each row with `simple_name`, and
// choosing one stores its `tc_name` as `taxiCode`.
const QByteArray kCompanies = R"([{"tc_name":"BJ0002","simple_name":"北汽出租","city_id":"131","name":"北京北汽出租汽车有限公司"},
{"tc_name":"BJ0003","simple_name":"银建","city_id":"131","name":"北京银建出租汽车有限公司"}])";

// A form that passes every check (empty error), so each validation row only overrides the keys
// needed to trip one rule. The Beijing area with city 131 selects the permit-number rule rather
// than the ID-number rule.
QVariantMap completeForm()
{
    return {{"phone", "13700000001"}, {"Vcode", "123456"},         {"password", "abc"},   {"againPassword", "abc"},
            {"name", "李师傅"},        {"urbanOrSuburbArea", "0"},    {"platenumber", "K1234"}, {"platenumberArea", "京B"},
            {"cityid", "131"},         {"DrivingPermitNo", "110101"}, {"taxiCode", "BJ0002"}, {"taxiCompany", "北汽出租"}};
}
} // namespace

// The registration form: its checks, its cells, the code countdown on its row, the plate-area and
// company pickers, and the request it sends, against a loopback server.
class RegisterTest : public AccountScreenTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void validation_data();
    void validation();
    void submitWithErrorsSendsNothing();
    void normalCellRows_data();
    void normalCellRows();
    void plateCellRows_data();
    void plateCellRows();
    void plateBoxTapReportsItsType_data();
    void plateBoxTapReportsItsType();
    void registerWholeForm();
    void companyRowNeedsPlateArea();
    void companyLookupReplies_data();
    void companyLookupReplies();
    void codeRowCountdownSurvivesScrolling();

private:
    // Builds a fresh window whose navigation stack is login then registration. It pushes without
    // animation so `isAppeared` holds at once, and waits until row 0's cell exists.
    void showRegist();
    template <class T>
    T *cellAt(int row)
    {
        // Returns null both when the row has no cell (scrolled away) and when the cell is of
        // another class, since `qobject_cast` yields null for either.
        return qobject_cast<T *>(regist_->theTableView()->cellForRowAtIndexPath(IndexPath(0, row)));
    }
    // The editable field of the row's cell, or null when the row is not on screen.
    TextField *fieldAt(int row);
    // Types into the row's field as a driver would, then ends editing.
    void enter(int row, const QString &text);

    // Guarded pointers, so they read null once the navigation controller deletes a screen.
    QPointer<QZUserRegistController> regist_;
    QPointer<QZBaseNavigationController> nav_;
};

void RegisterTest::init() { setUpScreenTest(); }

// Restores the default phone screen because `codeRowCountdownSurvivesScrolling` switches to a
// smaller one.
void RegisterTest::cleanup()
{
    tearDownScreenTest();
    PhoneScreen::setMain(PhoneScreen());
}

void RegisterTest::showRegist()
{
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    regist_ = new QZUserRegistController();
    nav_ = new QZBaseNavigationController(new QZUserLoginController());
    window_->setRootViewController(nav_);
    nav_->pushViewController(regist_, false);
    QVERIFY(regist_->isAppeared());
    QTRY_VERIFY(cellAt<QZUserRegistNormalCell>(0));
}

TextField *RegisterTest::fieldAt(int row)
{
    return UiTest::formField(regist_->theTableView(), row);
}

void RegisterTest::enter(int row, const QString &text)
{
    // Cells exist only for visible rows, so the row is scrolled into view first; otherwise
    // `fieldAt` returns null for the lower rows on small screens.
    regist_->theTableView()->scrollToRowAtIndexPath(IndexPath(0, row), TableView::ScrollPosition::None, false);
    TextField *field = fieldAt(row);
    QVERIFY2(field, qPrintable(QString("row %1").arg(row)));
    QVERIFY2(UiTest::typeText(field, text), qPrintable(QString("row %1").arg(row)));
    // Half a second of fake time lets the keyboard animation finish before focus is checked.
    clock().advance(0.5);
    // The keyboard is up and the row still holds the focus.
    QVERIFY2(field->hasFocus(), qPrintable(QString("row %1").arg(row)));
    // Ending editing is what makes the controller copy the field's text into its data source,
    // which later assertions read.
    regist_->dismissKeyboard();
    clock().advance(0.5);
}

void RegisterTest::validation_data()
{
    // Each row lists overrides applied to `completeForm` and the expected message; an empty
    // message means the form passes.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QString>("error");
    QTest::newRow("complete") << QVariantMap{} << "";
    QTest::newRow("bad phone") << QVariantMap{{"phone", "1370000000"}} << "请输入正确的手机号码!";
    // The literal strings "(null)" here and "<null>" in the name row are treated as empty values.
    QTest::newRow("phone (null)") << QVariantMap{{"phone", "(null)"}} << "请输入正确的手机号码!";
    QTest::newRow("no code") << QVariantMap{{"Vcode", ""}} << "请输入验证码!";
    QTest::newRow("no password") << QVariantMap{{"password", ""}, {"againPassword", ""}} << "请输入密码!";
    QTest::newRow("abc and abd") << QVariantMap{{"againPassword", "abd"}} << "两次输入的密码不一致，请重新输入!";
    // An empty repetition with a filled password is reported as a mismatch, not as a missing
    // password.
    QTest::newRow("empty repetition") << QVariantMap{{"againPassword", ""}} << "两次输入的密码不一致，请重新输入!";
    QTest::newRow("no name") << QVariantMap{{"name", "<null>"}} << "请输入姓名!";
    QTest::newRow("no plate number") << QVariantMap{{"platenumber", ""}} << "车牌号不正确!";
    // A missing area gives the same message as a missing plate number, because the plate is
    // checked as area plus number.
    QTest::newRow("no plate area") << QVariantMap{{"platenumberArea", ""}} << "车牌号不正确!";
    QTest::newRow("Beijing, no permit") << QVariantMap{{"DrivingPermitNo", ""}} << "请输入准驾证号/服务监督卡号!";
    // With a Chongqing area the empty permit field is reported with the ID-number message instead
    // of the permit message.
    QTest::newRow("Chongqing, no ID")
        << QVariantMap{{"DrivingPermitNo", ""}, {"platenumberArea", "渝A"}} << "请输入身份证号!";
    QTest::newRow("no company code") << QVariantMap{{"taxiCode", ""}} << "出租车公司代码不正确!";
    // Only the company code is required; a typed code without a chosen company name passes.
    QTest::newRow("typed code, no company") << QVariantMap{{"taxiCompany", ""}} << "";
}

void RegisterTest::validation()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QString, error);
    QVariantMap form = completeForm();
    // `insert` replaces the existing key, so each override swaps exactly one field of the complete
    // form.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        form.insert(it.key(), it.value());
    QCOMPARE(QZUserRegistController::validationError(form), error);
}

void RegisterTest::submitWithErrorsSendsNothing()
{
    showRegist();
    // Rows 2 and 3 get "abc" and "abd", so submit stops on the password mismatch before any
    // request.
    enter(0, "13700000001");
    enter(1, "123456");
    enter(2, "abc");
    enter(3, "abd");
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    QCOMPARE(message(), "两次输入的密码不一致，请重新输入!");
    // Pending events run first, so a request queued by the tap would already have reached the
    // server before the empty check.
    QCoreApplication::processEvents();
    QVERIFY(server_->requests.isEmpty());
    QCOMPARE(RequestClass::pendingRequests(), 0);
    // What was typed is in the form, the passwords shown masked.
    QCOMPARE(regist_->showRegistDataSource().value("phone").toString(), "13700000001");
    QCOMPARE(regist_->showRegistDataSource().value("againPassword").toString(), "abd");
    QVERIFY(fieldAt(2)->isSecureTextEntry());
    QVERIFY(fieldAt(3)->isSecureTextEntry());
}

// Each row names one of four static fill functions, the row index, the form, and the field state
// expected afterwards.
void RegisterTest::normalCellRows_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariantMap>("form");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("masked");
    QTest::addColumn<QString>("text");
    const QVariantMap none;
    QTest::newRow("phone") << "regist" << 0 << QVariantMap{{"phone", "137"}} << "您的手机号码" << false << "137";
    QTest::newRow("password") << "regist" << 2 << QVariantMap{{"password", "x"}} << "设置密码" << true << "x";
    QTest::newRow("again") << "regist" << 3 << none << "请再次设置密码" << true << "";
    QTest::newRow("name (null)") << "regist" << 4 << QVariantMap{{"name", "(null)"}} << "姓名" << false << "";
    // The permit row's placeholder depends on the plate area: no area or Beijing gives the permit
    // prompt, Chongqing gives the ID prompt.
    QTest::newRow("permit, no area") << "regist" << 7 << none << "准驾证号/服务监督卡号" << false << "";
    QTest::newRow("permit, Beijing") << "regist" << 7 << QVariantMap{{"platenumberArea", "京B"}}
                                     << "准驾证号/服务监督卡号" << false << "";
    QTest::newRow("permit, Chongqing") << "regist" << 7 << QVariantMap{{"platenumberArea", "渝A"}}
                                       << "身份证号末位X不填" << false << "";
    QTest::newRow("old password masked") << "modify" << 0 << QVariantMap{{"oldPassword", "old"}} << "输入旧密码"
                                         << true << "old";
    QTest::newRow("new password") << "modify" << 1 << none << "设置密码" << true << "";
    QTest::newRow("withdrawal phone") << "withdrawal" << 0 << none << "支付密码密保手机" << false << "";
    QTest::newRow("withdrawal again") << "withdrawal" << 3 << none << "请再次输入提现密码" << true << "";
    // Personal-info rows are read-only, which `normalCellRows` checks as a disabled field on a
    // grey box.
    QTest::newRow("personal permit") << "personal" << 2 << QVariantMap{{"DrivingPermitNo", "110"}}
                                     << "准驾证号/服务监督卡号" << false << "110";
    // Rows a variant does not list leave the cell as it was.
    QTest::newRow("regist row 1 untouched") << "regist" << 1 << none << "before" << false << "kept";
    QTest::newRow("regist row 8 untouched") << "regist" << 8 << none << "before" << false << "kept";
}

void RegisterTest::normalCellRows()
{
    QFETCH(QString, variant);
    QFETCH(int, row);
    QFETCH(QVariantMap, form);
    QFETCH(QString, placeholder);
    QFETCH(bool, masked);
    QFETCH(QString, text);
    // A standalone cell outside any table, so only the static function touches it.
    QZUserRegistNormalCell cell;
    // Seeded values that rows not handled by a variant must leave in place.
    cell.inputContentTextField()->setPlaceholderText("before");
    cell.inputContentTextField()->setText("kept");
    const IndexPath path(0, row);
    if (variant == "regist")
        QZUserRegistNormalCell::showUserRegistNormalCell(&cell, path, form);
    else if (variant == "modify")
        QZUserRegistNormalCell::showModifyPasswordNormalCell(&cell, path, form);
    else if (variant == "withdrawal")
        QZUserRegistNormalCell::showSetWithdrawalPasswordNormalCell(&cell, path, form);
    else
        QZUserRegistNormalCell::showPersonalInfoNormalCell(&cell, path, form);
    QCOMPARE(cell.inputContentTextField()->placeholderText(), placeholder);
    QCOMPARE(cell.inputContentTextField()->isSecureTextEntry(), masked);
    QCOMPARE(cell.inputContentTextField()->text(), text);
    if (variant == "personal") {
        QVERIFY(!cell.inputContentTextField()->isEnabled());
        // RGB 228, 228, 228 is the grey fill expected for read-only personal rows.
        QCOMPARE(cell.showContentView()->fillColor(), QColor(228, 228, 228));
    }
}

void RegisterTest::plateCellRows_data()
{
    QTest::addColumn<bool>("personal");
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariantMap>("form");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<QString>("text");
    // Row 6 is the plate-area cell and row 8 the company cell in registration; in personal info
    // the same cells are rows 1 and 3.
    QTest::newRow("area empty") << false << 6 << QVariantMap{} << "" << "车牌号" << "";
    QTest::newRow("area chosen") << false << 6 << QVariantMap{{"platenumberArea", "京B"}, {"platenumber", "K1234"}}
                                 << "京B" << "车牌号" << "K1234";
    // A company of "(null)" falls back to the default title, as an empty one does.
    QTest::newRow("company (null)") << false << 8 << QVariantMap{{"taxiCompany", "(null)"}} << "公司代码"
                                    << "出租车公司代码" << "";
    QTest::newRow("company chosen") << false << 8
                                    << QVariantMap{{"taxiCompany", "北京银建出租汽车有限公司"}, {"taxiCode", "BJ3"}}
                                    << "北京银建出租汽车有限公司" << "出租车公司代码" << "BJ3";
    QTest::newRow("personal area") << true << 1 << QVariantMap{{"platenumberArea", "桂Z"}} << "桂Z" << "车牌号" << "";
    QTest::newRow("personal company") << true << 3 << QVariantMap{} << "公司代码" << "出租车公司代码" << "";
}

void RegisterTest::plateCellRows()
{
    QFETCH(bool, personal);
    QFETCH(int, row);
    QFETCH(QVariantMap, form);
    QFETCH(QString, title);
    QFETCH(QString, placeholder);
    QFETCH(QString, text);
    QZUserRegistSelectedPlatenumberCell cell;
    // Gives the cell a real size so its layout runs and the picker box width can be measured.
    cell.resize(375, 59);
    if (personal)
        QZUserRegistSelectedPlatenumberCell::showPersonalInfoSelectedPlatenumberCell(&cell, IndexPath(0, row), form);
    else
        QZUserRegistSelectedPlatenumberCell::showUserRegistSelectedPlatenumberCell(&cell, IndexPath(0, row), form);
    QCOMPARE(cell.titleLabel()->text(), title);
    QCOMPARE(cell.inputContentTextField()->placeholderText(), placeholder);
    QCOMPARE(cell.inputContentTextField()->text(), text);
    // The picker box: the measured title plus 71 points.
    const double width = Public::calculateStringSizeWithtextstring(title, 15).width() + 71;
    QCOMPARE(cell.selectedPlatenumberViewConstraintWidth(), width);
    QCOMPARE(cell.selectedPlatenumberView()->width(), int(std::ceil(width)));
}

namespace {
// Records every type the cell reports through its delegate, in order.
class TypeRecorder : public QZUserRegistSelectedPlatenumberCellDelegate {
public:
    QList<int> types;
    void userRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *, int type) override { types << type; }
};
} // namespace

void RegisterTest::plateBoxTapReportsItsType_data()
{
    QTest::addColumn<bool>("personal");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("type");
    // Area rows report type 0 and company rows type 1. Any other row keeps the type set by the
    // earlier tap, given in the `before` column.
    QTest::newRow("registration area") << false << 6 << 1 << 0;
    QTest::newRow("registration company") << false << 8 << 0 << 1;
    QTest::newRow("registration other row keeps") << false << 3 << 1 << 1;
    QTest::newRow("personal area") << true << 1 << 1 << 0;
    QTest::newRow("personal company") << true << 3 << 0 << 1;
    QTest::newRow("personal row 6 keeps") << true << 6 << 0 << 0;
}

void RegisterTest::plateBoxTapReportsItsType()
{
    QFETCH(bool, personal);
    QFETCH(int, row);
    QFETCH(int, before);
    QFETCH(int, type);
    QZUserRegistSelectedPlatenumberCell cell;
    cell.setIsPersonalInfo(personal);
    // Set the type it had before through a tap on the row that gives it.
    cell.setTheIndepath(IndexPath(0, before == 0 ? (personal ? 1 : 6) : (personal ? 3 : 8)));
    cell.tapSelectedPlatenumberView();
    QCOMPARE(cell.selectedType(), before);
    TypeRecorder recorder;
    // The delegate is attached after the first tap, so only the second tap is recorded. Even a row
    // that keeps its type still reports it once.
    cell.setDelegate(&recorder);
    cell.setTheIndepath(IndexPath(0, row));
    cell.tapSelectedPlatenumberView();
    QCOMPARE(cell.selectedType(), type);
    QCOMPARE(recorder.types, QList<int>{type});
}

void RegisterTest::registerWholeForm()
{
    // A remembered login number is seeded so the end of the test can show registration leaves it
    // unchanged.
    UserDefaults::standard().setValue(QZUserLoginController::rememberedMobileKey(), "13800000000");
    showRegist();
    QCOMPARE(regist_->title(), "注册");
    enter(0, "13700000001");
    // The code: sent, the countdown runs on the code row's button.
    server_->reply = R"({"error":0})";
    auto *codeCell = cellAt<QZUserRegistGetVcodeCell>(1);
    QVERIFY(codeCell);
    // Tapping the code button sends `sendMsg` with the typed mobile. The button disables, focus
    // moves to the code field, and half a second later the title shows 59 seconds left.
    QVERIFY(UiTest::click(codeCell->getVcodeButton()));
    waitForReplies(1);
    QCOMPARE(server_->requests.last().path, "/taxi/index.php/Mobile/Yc/sendMsg");
    QCOMPARE(server_->requests.last().form.value("mobile"), "13700000001");
    QCOMPARE(message(), "验证码发送成功，请注意查收你的手机短信。");
    QVERIFY(!codeCell->getVcodeButton()->isEnabled());
    QVERIFY(codeCell->inputVcodeTextField()->hasFocus());
    clock().advance(0.5);
    QCOMPARE(codeCell->getVcodeButton()->titleForState(Button::Normal), "重新发送(59s)");
    QVERIFY(regist_->isBeingSentVcode());
    // The message goes (it takes the touches while it shows).
    clock().advance(2);
    QVERIFY(!StatusOverlay::shared().isShowing());
    // The code is typed straight into the code cell's own field, since that row is a code cell
    // rather than a normal cell.
    QVERIFY(UiTest::typeText(codeCell->inputVcodeTextField(), "654321"));
    regist_->dismissKeyboard();
    clock().advance(0.5);
    enter(2, "pw123");
    enter(3, "pw123");
    enter(4, "李师傅");

    // Plate area: the picker, its letter wheel turned one row (A to B).
    auto *plateCell = cellAt<QZUserRegistSelectedPlatenumberCell>(6);
    QVERIFY(UiTest::click(plateCell->selectedPlatenumberView()));
    clock().advance(0.5);
    auto *selector = window_->findChild<QZPlatenumberSelector *>();
    QVERIFY(selector);
    // Wheel 1 holds the letters. Dragging its centre up 44 points turns it one row, from A to B.
    QWidget *letters = selector->thePickerView()->wheel(1);
    const QPoint middle = letters->mapTo(window_.get(), letters->rect().center());
    UiTest::drag(window_.get(), middle, middle - QPoint(0, 44));
    clock().advance(0.5);
    QCOMPARE(selector->selectedSecond(), "B");
    QVERIFY(UiTest::click(selector->confirmButton()));
    clock().advance(0.5);
    // The selector is removed only once deferred deletes are processed; before that `findChild`
    // still finds it.
    UiTest::processDeferredDeletes();
    QVERIFY(!window_->findChild<QZPlatenumberSelector *>());
    QCOMPARE(regist_->showRegistDataSource().value("platenumberArea").toString(), "京B");
    // Choosing the Beijing area with letter B also sets city id 131 in the form.
    QCOMPARE(regist_->showRegistDataSource().value("cityid").toString(), "131");
    QCOMPARE(cellAt<QZUserRegistSelectedPlatenumberCell>(6)->titleLabel()->text(), "京B");

    // A lower-case plate is upper-cased, both in the data source and in the visible field.
    enter(6, "k1234");
    QCOMPARE(regist_->showRegistDataSource().value("platenumber").toString(), "K1234");
    QCOMPARE(fieldAt(6)->text(), "K1234");
    QCOMPARE(fieldAt(7)->placeholderText(), "准驾证号/服务监督卡号");
    enter(7, "110101198001010022");

    // The company from the city's list.
    server_->reply = kCompanies;
    // With an area chosen, tapping the company box requests the company list for that city id;
    // this is the second request of the test.
    QVERIFY(UiTest::click(cellAt<QZUserRegistSelectedPlatenumberCell>(8)->selectedPlatenumberView()));
    waitForReplies(2);
    QCOMPARE(server_->requests.last().path, "/taxi/index.php/Mobile/Tc/getCompanysByCity");
    QCOMPARE(server_->requests.last().form.value("city_id"), "131");
    // One second lets the company picker's push animation complete before it is read as the top
    // controller.
    clock().advance(1);
    auto *picker = qobject_cast<QZSelectedTaxiCompanyController *>(nav_->topViewController());
    QVERIFY(picker);
    QCOMPARE(picker->taxiCompanyList().size(), 2);
    QVERIFY(UiTest::saveScreenshot(window_.get(), "account-company-picker").size() > 0);
    auto *first = picker->tableView()->cellForRowAtIndexPath(IndexPath(0, 0));
    QVERIFY(first);
    QCOMPARE(first->textLabel()->text(), "北汽出租");
    // Choosing a row pops back to the form and fills both the company title and the code field.
    QVERIFY(UiTest::click(first));
    clock().advance(1);
    QCOMPARE(nav_->topViewController(), regist_.data());
    QCOMPARE(regist_->showRegistDataSource().value("taxiCode").toString(), "BJ0002");
    QCOMPARE(regist_->showRegistDataSource().value("taxiCompany").toString(), "北汽出租");
    QCOMPARE(cellAt<QZUserRegistSelectedPlatenumberCell>(8)->titleLabel()->text(), "北汽出租");
    QCOMPARE(fieldAt(8)->text(), "BJ0002");
    QVERIFY(UiTest::saveScreenshot(window_.get(), "account-register-form").size() > 0);

    // Submit.
    server_->reply = kRegisteredProfile;
    QVERIFY(UiTest::click(UiTest::find(window_.get(), "submitButton")));
    // The submitting message shows as soon as the tap happens, before any reply arrives.
    QCOMPARE(StatusOverlay::shared().text(), "正在提交，请稍候...");
    waitForReplies(3);
    const LoopbackHttpServer::Request &request = server_->requests.last();
    QCOMPARE(request.path, "/taxi/index.php/Mobile/Tc/fullReg1");
    // `car_num` joins area and number. `card` is empty because a Beijing area sends the permit as
    // `driving_licence`.
    const QMap<QString, QString> expected{{"mobile", "13700000001"},
                                          {"device_type", "10"},
                                          {"device_id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                                          {"vcode", "654321"},
                                          {"pop_code", ""},
                                          {"name", "李师傅"},
                                          {"tc_name", "BJ0002"},
                                          {"driving_licence", "110101198001010022"},
                                          {"card", ""},
                                          {"car_num", "京BK1234"},
                                          {"pwd", "pw123"},
                                          {"city_id", "131"}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(request.form.value(it.key()), it.value());
    // The two extra entries are `timestamp` and `sign`, which are checked separately.
    QCOMPARE(request.form.size(), expected.size() + 2);
    // The sign is the MD5 of mobile, device type, device id, code, name, company code, licence,
    // plate, timestamp and salt, joined in that order. For example, the leading "1370000000110" is
    // the mobile followed by device type "10".
    QCOMPARE(request.form.value("sign"),
             Public::md5String("1370000000110" + expected["device_id"] + "654321" + "李师傅" + "BJ0002" +
                               "110101198001010022" + "京BK1234" + request.form.value("timestamp") +
                               AppSettings::signSalt()));

    // The reply's profile becomes the current user, so its id "31" is stored.
    QCOMPARE(QZUserInformationTool::shareQZUserInformationTool().currentUserInfo()->user_id, "31");
    verifySuccessMessageOutlastsTheLoginScreen("注册成功，正在跳转...", "account-register-success-over-root");
    // Registration does not touch the remembered login number.
    QCOMPARE(UserDefaults::standard().string(QZUserLoginController::rememberedMobileKey()), "13800000000");
}

void RegisterTest::companyRowNeedsPlateArea()
{
    showRegist();
    // With no plate area chosen, the company tap only shows a message asking for the plate first.
    QVERIFY(UiTest::click(cellAt<QZUserRegistSelectedPlatenumberCell>(8)->selectedPlatenumberView()));
    QCOMPARE(message(), "请先输入车牌");
    // Pending events run so any queued request would have reached the server before the empty
    // check.
    QCoreApplication::processEvents();
    QVERIFY(server_->requests.isEmpty());
}

void RegisterTest::companyLookupReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    // An empty list and an error object both show the manual-entry message. A reply that is not
    // JSON shows nothing, so the overlay stays hidden.
    QTest::newRow("empty list") << QByteArray("[]") << "找不到公司，请手动输入公司代码";
    QTest::newRow("an object") << QByteArray(R"({"error":1,"errormsg":"x"})") << "找不到公司，请手动输入公司代码";
    QTest::newRow("not JSON") << QByteArray("<html/>") << "";
}

void RegisterTest::companyLookupReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    showRegist();
    // Calls the selector's delegate method directly, with no selector, to choose Chongqing A in
    // city 132 without driving the picker. The permit row then switches to the ID prompt.
    regist_->platenumberSelector(nullptr, {{"provinceforshort", "渝"}, {"cityCode", "A"}, {"cityID", "132"}});
    QCOMPARE(fieldAt(7)->placeholderText(), "身份证号末位X不填");
    server_->reply = reply;
    QVERIFY(UiTest::click(cellAt<QZUserRegistSelectedPlatenumberCell>(8)->selectedPlatenumberView()));
    waitForReplies(1);
    QCOMPARE(server_->requests.last().form.value("city_id"), "132");
    if (shown.isEmpty())
        QCOMPARE(StatusOverlay::shared().mode(), StatusOverlay::Mode::Hidden);
    else
        QCOMPARE(message(), shown);
    // Three seconds let any message fade. The form must still be on top, since no picker was
    // pushed.
    clock().advance(3);
    QCOMPARE(nav_->topViewController(), regist_.data());
    // The code typed by hand then passes.
    enter(8, "CQ0001");
    QCOMPARE(regist_->showRegistDataSource().value("taxiCode").toString(), "CQ0001");
}

void RegisterTest::codeRowCountdownSurvivesScrolling()
{
    // A 320×480 screen at scale 2 is too short to show rows 1 and 8 together, so scrolling to row
    // 8 takes away the code row's cell.
    PhoneScreen::setMain(PhoneScreen(QSize(320, 480), 2));
    showRegist();
    enter(0, "13700000001");
    server_->reply = R"({"error":0})";
    QVERIFY(UiTest::click(cellAt<QZUserRegistGetVcodeCell>(1)->getVcodeButton()));
    waitForReplies(1);
    clock().advance(0.5);
    regist_->dismissKeyboard();
    clock().advance(5);
    // Away: the row has no cell, the count goes on.
    regist_->theTableView()->scrollToRowAtIndexPath(IndexPath(0, 8), TableView::ScrollPosition::Bottom, false);
    // The countdown belongs to the controller (`time()`), not the cell, so it keeps running while
    // the row has no cell.
    QVERIFY(!cellAt<QZUserRegistGetVcodeCell>(1));
    clock().advance(10);
    QCOMPARE(regist_->time(), 45);
    // Back: the remaining seconds, disabled.
    regist_->theTableView()->scrollToRowAtIndexPath(IndexPath(0, 0), TableView::ScrollPosition::Top, false);
    // The re-created cell must take the remaining seconds and the disabled state from the
    // controller.
    auto *cell = cellAt<QZUserRegistGetVcodeCell>(1);
    QVERIFY(cell);
    QCOMPARE(cell->getVcodeButton()->titleForState(Button::Normal), "重新发送(45s)");
    QVERIFY(!cell->getVcodeButton()->isEnabled());
    // The count ends while the row is away; back again, the button is ready.
    regist_->theTableView()->scrollToRowAtIndexPath(IndexPath(0, 8), TableView::ScrollPosition::Bottom, false);
    // Forty-five more seconds end the count while the row is away. When the row comes back, its
    // new cell shows the initial title and is enabled.
    clock().advance(45);
    QVERIFY(!regist_->isBeingSentVcode());
    regist_->theTableView()->scrollToRowAtIndexPath(IndexPath(0, 0), TableView::ScrollPosition::Top, false);
    cell = cellAt<QZUserRegistGetVcodeCell>(1);
    QCOMPARE(cell->getVcodeButton()->titleForState(Button::Normal), "发送验证码");
    QVERIFY(cell->getVcodeButton()->isEnabled());
}

QTEST_MAIN(RegisterTest)
#include "tst_register.moc"
