/*
 * Driver registration screen that keeps every form value in one map, showRegistDataSource_, and
 * draws the form from it as a one-section table. Each text field is tagged with its row plus 10,
 * and when editing ends that tag selects the map key the text is stored under. The row is then
 * reloaded so it shows the stored value. The SMS-code row works with a shared countdown object.
 * The plate row opens a plate selector, which fills "platenumberArea" and "cityid". The company
 * row needs that city id to fetch a company list and push a picker. Submit validates the whole map
 * in a fixed order, posts it, and on success replaces the window's root screen.
 */
#include "QZUserRegistController.h"

#include "Button.h"
#include "Clock.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZRootController.h"
#include "QZSendVcodeRequest.h"
#include "QZUserInformationTool.h"
#include "QZUserRegistNormalCell.h"
#include "QZVcodeCountdown.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "ValueText.h"
#include "ViewHelpers.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPointer>

namespace {
// Field tags are row + 10, so tag 16 is row 6; keyForTag and the keyboard scroll both undo this
// offset.
constexpr int kTagOffset = 10;
constexpr int kVcodeRow = 1;
constexpr int kAreaRow = 5;
constexpr int kPlateRow = 6;
constexpr int kCompanyRow = 8;
// Dynamic property marking a reused TextField whose signals are already connected.
const char *const kAttachedProperty = "qzRegistFormField";

bool isEmpty(const QVariant &value) { return Public::checkEmptyWithString(value); }
} // namespace

QZUserRegistController::QZUserRegistController() = default;

// Before initializeDataSource creates the countdown, this reports the countdown's full length.
int QZUserRegistController::time() const { return countdown_ ? countdown_->time() : QZVcodeCountdown::kSeconds; }

bool QZUserRegistController::isBeingSentVcode() const { return countdown_ && countdown_->isBeingSentVcode(); }

// Every key the form reads starts present as an empty string, except "urbanOrSuburbArea", which
// starts as "0".
void QZUserRegistController::initializeDataSource()
{
    const QString empty;
    showRegistDataSource_ = QVariantMap{
        {QStringLiteral("phone"), empty},           {QStringLiteral("Vcode"), empty},
        {QStringLiteral("password"), empty},        {QStringLiteral("againPassword"), empty},
        {QStringLiteral("name"), empty},            {QStringLiteral("urbanOrSuburbArea"), QStringLiteral("0")},
        {QStringLiteral("DrivingPermitNo"), empty}, {QStringLiteral("platenumber"), empty},
        {QStringLiteral("platenumberArea"), empty}, {QStringLiteral("cityid"), empty},
        {QStringLiteral("taxiCode"), empty},        {QStringLiteral("taxiCompany"), empty}};
    countdown_ =
        new QZVcodeCountdown(QZVcodeCountdown::formCountingFormat(), QZVcodeCountdown::formIdleTitle(), this);
    // Cells are reused, so the countdown asks for the currently shown code button each time
    // instead of holding one.
    countdown_->setButtonProvider([this] { return shownVcodeButton(); });
}

void QZUserRegistController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("注册"));

    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    theTableView_->configureBasicattributes();
    theTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    theTableView_->setBounces(false);
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    // A 10-point blank header puts a gap above the first row.
    auto *gap = new QWidget();
    gap->resize(width(), 10);
    theTableView_->setTableHeaderView(gap);

    bottomSubmitBackgroundView_ = new QWidget(this);
    bottomSubmitBackgroundView_->setObjectName(QStringLiteral("bottomSubmitBackgroundView"));
    View::setBackgroundColor(bottomSubmitBackgroundView_, Look::screenBackground());
    submitButton_ = new QZHighlightButton(bottomSubmitBackgroundView_);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setTitle(QStringLiteral("注册"));
    submitButton_->setBackgroundColor(Look::accentOrange());
    submitButton_->configureBasicattributes();
    connect(submitButton_, &Button::clicked, this, &QZUserRegistController::clickSubmitButton);
    // Called directly because the widgets were just created and need geometry before the first
    // layout pass.
    viewDidLayoutSubviews();
}

void QZUserRegistController::viewWillAppear(bool animated)
{
    QZBaseBackViewController::viewWillAppear(animated);
    ka_startObservingKeyboardNotifications();
}

void QZUserRegistController::viewWillDisappear(bool animated)
{
    QZBaseBackViewController::viewWillDisappear(animated);
    ka_stopObservingKeyboardNotifications();
}

void QZUserRegistController::viewDidLayoutSubviews()
{
    // Layout can be requested before initializeAppearance has created the widgets, so it does
    // nothing until the table exists.
    if (!theTableView_)
        return;
    const int w = width();
    // bottomConstraint_ is the keyboard height, so the submit bar rides just above the keyboard
    // and the table fills the space above the bar.
    const int barTop = int(height() - kSubmitBarHeight - bottomConstraint_);
    bottomSubmitBackgroundView_->setGeometry(0, barTop, w, int(kSubmitBarHeight));
    submitButton_->setGeometry(20, 10, w - 40, 44);
    // Clamped so a keyboard taller than the view cannot produce a negative height.
    theTableView_->setGeometry(0, 0, w, std::max(0, barTop));
}

void QZUserRegistController::ka_keyboardWillShowOrHideWithHeight(double keyboardHeight, double, AnimationCurve)
{
    // A hiding keyboard reports zero here; its layout is restored by
    // ka_keyboardShowOrHideAnimationWithHeight.
    if (keyboardHeight <= 0 || !theTableView_)
        return;
    // The table takes its smaller height at once, scrolled so that the row being edited stays in
    // sight: a row that leaves the table gives its cell back, and the typing focus would go with it.
    const int tableHeight = std::max(0, int(height() - kSubmitBarHeight - keyboardHeight));
    auto *field = qobject_cast<TextField *>(QApplication::focusWidget());
    if (field && theTableView_->isAncestorOf(field)) {
        // The focused field's tag is turned back into its row to find that row's rectangle in
        // content coordinates.
        const QRectF row = theTableView_->rectForRowAtIndexPath(IndexPath(0, field->tag() - kTagOffset));
        // For example, with a table 400 high, an offset of 0 and a row whose bottom is at 520, the
        // offset becomes 120. The row's bottom edge then sits on the table's new bottom edge. A
        // row already in view leaves the offset unchanged.
        if (!row.isNull() && row.bottom() > theTableView_->contentOffset().y() + tableHeight)
            theTableView_->setContentOffset(QPointF(0, row.bottom() - tableHeight), false);
    }
    theTableView_->setGeometry(0, 0, width(), tableHeight);
}

void QZUserRegistController::ka_keyboardShowOrHideAnimationWithHeight(double height, double, AnimationCurve)
{
    // Stores the keyboard height, which is zero when hidden, and lays the screen out again.
    bottomConstraint_ = height;
    viewDidLayoutSubviews();
}

// --- the form table ------------------------------------------------------------------------------

int QZUserRegistController::numberOfRowsInSection(TableView *, int) { return kRows; }

double QZUserRegistController::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    // The area row is kept in the table but drawn at a near-zero height, so it takes no visible
    // space.
    return indexPath.row == kAreaRow ? 0.001 : kRowHeight;
}

double QZUserRegistController::heightForHeaderInSection(TableView *, int) { return 0.001; }

double QZUserRegistController::heightForFooterInSection(TableView *, int) { return 0.001; }

void QZUserRegistController::attachField(TextField *field, int row)
{
    // The tag is reset on every call because a reused field can come back on a different row.
    field->setTag(row + kTagOffset);
    // Without this check each reuse would add another set of connections, and each edit would be
    // handled several times.
    if (field->property(kAttachedProperty).toBool())
        return;
    field->setProperty(kAttachedProperty, true);
    // The guard keeps the handlers from using a field that has already been destroyed.
    QPointer<TextField> guard(field);
    connect(field, &TextField::editingDidBegin, this, [this, guard] {
        if (guard)
            textFieldDidBeginEditing(guard);
    });
    connect(field, &TextField::editingDidEnd, this, [this, guard] {
        if (guard)
            textFieldDidEndEditing(guard);
    });
    // Return ends editing on all fields, which also triggers editingDidEnd and stores the text.
    connect(field, &QLineEdit::returnPressed, this, &QZUserRegistController::dismissKeyboard);
}

TableViewCell *QZUserRegistController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    switch (row) {
    case kVcodeRow: {
        auto *cell = QZUserRegistGetVcodeCell::cellForTableView(tableView);
        attachField(cell->inputVcodeTextField(), row);
        cell->setTheIndepath(indexPath);
        cell->setDelegate(this);
        QZUserRegistGetVcodeCell::showUserRegistGetVcodeCell(cell, indexPath, showRegistDataSource_);
        // Restores the countdown's title and enabled state on whichever button this reused cell
        // carries.
        countdown_->applyTo(cell->getVcodeButton());
        return cell;
    }
    case kAreaRow: {
        auto *cell = QZUserRegistSelectedRunUrbanOrSuburbAreaCell::cellForTableView(tableView);
        cell->setDelegate(this);
        // Any stored value other than "0" selects the second area; the buttons are hidden because
        // the row is not shown.
        cell->showArea(ValueText::intValue(showRegistDataSource_.value(QStringLiteral("urbanOrSuburbArea"))) != 0);
        cell->urbanAreaButton()->hide();
        cell->suburbAreaButton()->hide();
        return cell;
    }
    // Rows 6 and 8 share one cell type; the cell's own show method decides from the index path
    // what each row displays.
    case kPlateRow:
    case kCompanyRow: {
        auto *cell = QZUserRegistSelectedPlatenumberCell::cellForTableView(tableView);
        attachField(cell->inputContentTextField(), row);
        cell->setIsPersonalInfo(false);
        cell->setTheIndepath(indexPath);
        cell->setDelegate(this);
        QZUserRegistSelectedPlatenumberCell::showUserRegistSelectedPlatenumberCell(cell, indexPath,
                                                                                   showRegistDataSource_);
        return cell;
    }
    default: {
        auto *cell = QZUserRegistNormalCell::cellForTableView(tableView);
        attachField(cell->inputContentTextField(), row);
        QZUserRegistNormalCell::showUserRegistNormalCell(cell, indexPath, showRegistDataSource_);
        return cell;
    }
    }
}

// Zero insets keep reused cells free of a default separator indent.
void QZUserRegistController::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
}

void QZUserRegistController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    // Rows only hold fields, so a tap leaves no lasting selection.
    tableView->deselectRowAtIndexPath(indexPath, false);
}

void QZUserRegistController::reloadRow(int row)
{
    if (theTableView_)
        theTableView_->reloadRowsAtIndexPaths({IndexPath(0, row)});
}

Button *QZUserRegistController::shownVcodeButton() const
{
    if (!theTableView_)
        return nullptr;
    // Returns null whenever the table gives no code cell for row 1, for example when that row is
    // not currently available as a cell.
    auto *cell = qobject_cast<QZUserRegistGetVcodeCell *>(theTableView_->cellForRowAtIndexPath(IndexPath(0, kVcodeRow)));
    return cell ? cell->getVcodeButton() : nullptr;
}

// --- typing --------------------------------------------------------------------------------------

QString QZUserRegistController::keyForTag(int tag)
{
    // Tag 15, the hidden area row, has no key, and neither does any unknown tag;
    // textFieldDidEndEditing ignores both.
    switch (tag) {
    case 10: return QStringLiteral("phone");
    case 11: return QStringLiteral("Vcode");
    case 12: return QStringLiteral("password");
    case 13: return QStringLiteral("againPassword");
    case 14: return QStringLiteral("name");
    case 16: return QStringLiteral("platenumber");
    case 17: return QStringLiteral("DrivingPermitNo");
    case 18: return QStringLiteral("taxiCode");
    default: return {};
    }
}

void QZUserRegistController::textFieldDidBeginEditing(TextField *field)
{
    // The range check protects against fields whose tag was never set by attachField.
    const int row = field->tag() - kTagOffset;
    if (row >= 0 && row < kRows)
        theTableView_->scrollToRowAtIndexPath(IndexPath(0, row), TableView::ScrollPosition::None, true);
}

void QZUserRegistController::textFieldDidEndEditing(TextField *field)
{
    const int tag = field->tag();
    const QString key = keyForTag(tag);
    if (key.isEmpty())
        return;
    // Text that Public::checkEmptyWithString calls empty is stored as an empty string, so later
    // empty checks see one uniform value.
    QString text = isEmpty(field->text()) ? QString() : field->text();
    // The plate field is stored in upper case; typing "ab123" stores and, after the reload, shows
    // "AB123".
    if (tag == 16)
        text = text.toUpper();
    showRegistDataSource_.insert(key, text);
    // Reloads the row so the cell shows the normalised value from the map.
    reloadRow(tag - kTagOffset);
}

void QZUserRegistController::dismissKeyboard()
{
    View::endEditing(this);
}

QString QZUserRegistController::formText(const QString &key) const
{
    return ValueText::describe(showRegistDataSource_.value(key));
}

// --- the SMS code --------------------------------------------------------------------------------

void QZUserRegistController::userRegistGetVcodeCell(QZUserRegistGetVcodeCell *, Button *, const IndexPath &)
{
    dismissKeyboard();
    const QString mobile = formText(QStringLiteral("phone"));
    if (!Public::checkPhoneNumber(mobile)) {
        Public::showErrorMessage(QStringLiteral("请输入正确的手机号码!"));
        return;
    }
    // A tap while the countdown is running sends nothing, so only one code request is in flight
    // per countdown.
    if (countdown_->isBeingSentVcode())
        return;
    QZSendVcodeRequest::sendVcodeToMobile(mobile, this, [this] {
        // Focus is queued with a zero delay so the field gets it after the current reply handling
        // finishes. The cell is looked up again because the row may have been reused meanwhile.
        after(0, this, [this] {
            if (auto *cell = qobject_cast<QZUserRegistGetVcodeCell *>(
                    theTableView_->cellForRowAtIndexPath(IndexPath(0, kVcodeRow))))
                cell->inputVcodeTextField()->setFocus(Qt::OtherFocusReason);
        });
        // The countdown starts only after the server accepted the request; a failed send leaves
        // the button ready again.
        countdown_->start();
    });
}

// --- plate area and company ----------------------------------------------------------------------

void QZUserRegistController::userRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *,
                                                               int selectedType)
{
    dismissKeyboard();
    // Type 0 comes from the plate row and opens the plate selector; any other type asks for the
    // company list.
    if (selectedType == 0) {
        QZPlatenumberSelector::initWithNib()->configPlatenumberSelectorWithDelegate(this, this);
        return;
    }
    // "cityid" is filled only by platenumberSelector, so the plate area has to be chosen before a
    // company can be looked up.
    const QString cityId = showRegistDataSource_.value(QStringLiteral("cityid")).toString();
    if (isEmpty(cityId)) {
        Public::showErrorMessage(QStringLiteral("请先输入车牌"));
        return;
    }
    getCompanysOfTaxiByCityid(cityId);
}

void QZUserRegistController::userRegistSelectedRunUrbanOrSuburbAreaCell(
    QZUserRegistSelectedRunUrbanOrSuburbAreaCell *, bool area)
{
    showRegistDataSource_.insert(QStringLiteral("urbanOrSuburbArea"), area ? QStringLiteral("1") : QStringLiteral("0"));
}

void QZUserRegistController::platenumberSelector(QZPlatenumberSelector *, const QVariantMap &dataSource)
{
    // The area is the province short form followed by the city code, both as text. For example,
    // "A" and "B" store "AB".
    showRegistDataSource_.insert(QStringLiteral("platenumberArea"),
                                 ValueText::describe(dataSource.value(QStringLiteral("provinceforshort"))) +
                                     ValueText::describe(dataSource.value(QStringLiteral("cityCode"))));
    showRegistDataSource_.insert(QStringLiteral("cityid"), ValueText::describe(dataSource.value(QStringLiteral("cityID"))));
    // Row 7 is reloaded as well because the permit field's placeholder depends on
    // "platenumberArea".
    theTableView_->reloadRowsAtIndexPaths({IndexPath(0, kPlateRow), IndexPath(0, 7)});
}

void QZUserRegistController::getCompanysOfTaxiByCityid(const QString &cityId)
{
    const QString sign = Public::getSign({cityId});
    const QVariantMap params{{QStringLiteral("city_id"), cityId},
                             {QStringLiteral("timestamp"), Public::getTimestamp()},
                             {QStringLiteral("sign"), sign}};
    QPointer<QZUserRegistController> self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Tc/getCompanysByCity")), params,
        [self](const QByteArray &body, const HttpResponse &) {
            // The screen may have been closed while the request ran.
            if (!self)
                return;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(body, &error);
            // A body that does not parse is dropped without a message.
            if (error.error != QJsonParseError::NoError)
                return;
            // A reply that parses but is not an array counts as an empty list and gets the same
            // message as no companies.
            const QVariantList companies = document.isArray() ? document.toVariant().toList() : QVariantList();
            if (companies.isEmpty()) {
                Public::showErrorMessage(QStringLiteral("找不到公司，请手动输入公司代码"));
                return;
            }
            // The picker is created without a parent. It is deleted below when there is no
            // navigation controller to take it.
            auto *picker = new QZSelectedTaxiCompanyController();
            picker->setDelegate(self);
            picker->setTaxiCompanyList(companies);
            if (NavigationController *nav = self->navigationController())
                nav->pushViewController(picker, true);
            else
                delete picker;
        },
        [](const RequestError &, const HttpResponse &) {}, true, QStringLiteral("正在查询，请稍候..."));
}

void QZUserRegistController::selectedTaxiCompanyController(QZSelectedTaxiCompanyController *,
                                                           const QVariantMap &selectedResult)
{
    // The code field holds the picker's "tc_name", which is sent as "tc_name" at submit;
    // "taxiCompany" is only kept in the map.
    showRegistDataSource_.insert(QStringLiteral("taxiCode"),
                                 ValueText::describe(selectedResult.value(QStringLiteral("tc_name"))));
    showRegistDataSource_.insert(QStringLiteral("taxiCompany"),
                                 ValueText::describe(selectedResult.value(QStringLiteral("simple_name"))));
    reloadRow(kCompanyRow);
}

// --- submit --------------------------------------------------------------------------------------

QString QZUserRegistController::validationError(const QVariantMap &form)
{
    // Each key is read as text, so a missing key reads as an empty string.
    auto text = [&form](const char *key) { return ValueText::describe(form.value(QLatin1String(key))); };
    if (!Public::checkPhoneNumber(text("phone")))
        return QStringLiteral("请输入正确的手机号码!");
    if (isEmpty(text("Vcode")))
        return QStringLiteral("请输入验证码!");
    if (isEmpty(text("password")))
        return QStringLiteral("请输入密码!");
    // The two passwords must match exactly; "abc" and "abc " differ.
    if (text("againPassword") != text("password"))
        return QStringLiteral("两次输入的密码不一致，请重新输入!");
    if (isEmpty(text("name")))
        return QStringLiteral("请输入姓名!");
    if (isEmpty(text("platenumber")) || isEmpty(text("platenumberArea")))
        return QStringLiteral("车牌号不正确!");
    // Which message asks for the permit depends on whether the plate area starts with 京, the same
    // test used for the field's placeholder.
    if (isEmpty(text("DrivingPermitNo")))
        return text("platenumberArea").startsWith(QStringLiteral("京")) ? QStringLiteral("请输入准驾证号/服务监督卡号!")
                                                                        : QStringLiteral("请输入身份证号!");
    if (isEmpty(text("taxiCode")))
        return QStringLiteral("出租车公司代码不正确!");
    // An empty string means the form passed every check.
    return {};
}

void QZUserRegistController::clickSubmitButton()
{
    dismissKeyboard();
    const QString error = validationError(showRegistDataSource_);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The car number sent is area then plate, for example "AB" and "12345" give "AB12345".
    submitRegistDataWithMobile(formText(QStringLiteral("phone")), formText(QStringLiteral("Vcode")),
                               formText(QStringLiteral("name")), formText(QStringLiteral("taxiCode")),
                               formText(QStringLiteral("DrivingPermitNo")),
                               formText(QStringLiteral("platenumberArea")) + formText(QStringLiteral("platenumber")),
                               formText(QStringLiteral("password")), formText(QStringLiteral("cityid")));
}

void QZUserRegistController::submitRegistDataWithMobile(const QString &mobile, const QString &vcode,
                                                        const QString &name, const QString &companycode,
                                                        const QString &drivingLicence, const QString &platenumber,
                                                        const QString &pwd, const QString &cityid)
{
    // Device type is the constant "10"; the referral code and card fields are sent as empty
    // strings.
    const QString deviceType = QStringLiteral("10");
    const QString deviceId = Public::getCurrentDeviceUUID();
    const QString popCode;
    const QString card;
    // The sign covers these ten values in this order; pwd, city_id and timestamp are sent but not
    // signed.
    const QString sign =
        Public::getSign({mobile, deviceType, deviceId, vcode, popCode, name, companycode, drivingLicence, card, platenumber});
    const QVariantMap params{{QStringLiteral("mobile"), mobile},
                             {QStringLiteral("device_type"), deviceType},
                             {QStringLiteral("device_id"), deviceId},
                             {QStringLiteral("vcode"), vcode},
                             {QStringLiteral("pop_code"), popCode},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("tc_name"), companycode},
                             {QStringLiteral("driving_licence"), drivingLicence},
                             {QStringLiteral("card"), card},
                             {QStringLiteral("car_num"), platenumber},
                             {QStringLiteral("pwd"), pwd},
                             {QStringLiteral("city_id"), cityid},
                             {QStringLiteral("timestamp"), Public::getTimestamp()},
                             {QStringLiteral("sign"), sign}};
    QPointer<QZUserRegistController> self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Tc/fullReg1")), params,
        [self](const QByteArray &body, const HttpResponse &) {
            if (!self)
                return;
            // The code-request parser is reused; a non-object reply is dropped without a message.
            const auto reply = QZSendVcodeRequest::replyObject(body);
            if (!reply)
                return;
            if (ValueText::intValue(reply->value(QStringLiteral("error"))) != 0) {
                Public::showErrorMessage(ValueText::describe(*reply, QStringLiteral("errormsg")));
                return;
            }
            // The reply is handed on as the new user's profile. If no current user exists
            // afterwards, the screen stays put and shows nothing.
            Public::handingPersonalInformationSource(*reply);
            if (!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
                return;
            StatusOverlay::shared().setDefaultMask(StatusOverlay::Mask::Black);
            StatusOverlay::shared().showSuccess(QStringLiteral("注册成功，正在跳转..."));
            QZUserRegistController *screen = self.data();
            // A short delay lets the success overlay show before the root screen is replaced.
            after(0.25, screen, [screen] { screen->jumpToRootViewController(); });
        },
        [](const RequestError &, const HttpResponse &) {}, true, QStringLiteral("正在提交，请稍候..."));
}

void QZUserRegistController::jumpToRootViewController()
{
    StatusOverlay::shared().dismiss();
    // Falls back to the key window when this screen is no longer attached to one.
    PhoneWindow *window = phoneWindow() ? phoneWindow() : PhoneWindow::keyWindow();
    if (window)
        window->setRootViewController(new QZRootController());
}
