/*
 * Drives the one-step driver registration form, keeping every typed or picked value as text in one
 * map keyed by form field. Table rows are drawn from that map, and each edit or pick writes back
 * into it and reloads only the rows it touches. Text fields carry the tag row + kTagOffset, so an
 * end of editing finds its key through keyForTag and its row again by subtracting the offset. The
 * SMS countdown looks up the send button through whichever code cell is shown at the moment.
 * Submitting checks the map, posts "Tc/fullReg1", stores the returned record and, once a current
 * user is set, replaces the window's root screen.
 */
#include "QZUserRegistController.h"

#include "Button.h"
#include "Clock.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZAccountRequest.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZRootController.h"
#include "QZUserInformationTool.h"
#include "QZUserRegistNormalCell.h"
#include "QZVcodeCountdown.h"
#include "QZVehicleForm.h"
#include "StatusOverlay.h"
#include "TextField.h"
#include "ValueText.h"
#include "ViewHelpers.h"

namespace {
// Rows with their own cell type and handling; rows 0, 2, 3, 4 and 7 fall to the plain text cell in
// cellForRowAtIndexPath.
constexpr int kVcodeRow = 1;
constexpr int kAreaRow = 5;
constexpr int kPlateRow = 6;
constexpr int kCompanyRow = 8;

// Every form emptiness check goes through Public::checkEmptyWithString, so a field it counts as
// empty is stored and judged as "".
bool isEmpty(const QVariant &value) { return Public::checkEmptyWithString(value); }
} // namespace

QZUserRegistController::QZUserRegistController() = default;

// Before initializeDataSource has made the countdown, the screen reports the full kSeconds, as if
// no code were being counted down.
int QZUserRegistController::time() const { return countdown_ ? countdown_->time() : QZVcodeCountdown::kSeconds; }

bool QZUserRegistController::isBeingSentVcode() const { return countdown_ && countdown_->isBeingSentVcode(); }

void QZUserRegistController::initializeDataSource()
{
    const QString empty;
    // Each key starts as an empty string so formText and validationError always find a value.
    // "urbanOrSuburbArea" starts as "0", which cellForRowAtIndexPath shows as the unselected area.
    showRegistDataSource_ = QVariantMap{
        {QStringLiteral("phone"), empty},           {QStringLiteral("Vcode"), empty},
        {QStringLiteral("password"), empty},        {QStringLiteral("againPassword"), empty},
        {QStringLiteral("name"), empty},            {QStringLiteral("urbanOrSuburbArea"), QStringLiteral("0")},
        {QStringLiteral("DrivingPermitNo"), empty}, {QStringLiteral("platenumber"), empty},
        {QStringLiteral("platenumberArea"), empty}, {QStringLiteral("cityid"), empty},
        {QStringLiteral("taxiCode"), empty},        {QStringLiteral("taxiCompany"), empty}};
    // The countdown is a child of this screen and is deleted with it. It gets a provider instead
    // of a button because the code cell can be rebuilt, so each tick asks for the button shown now
    // and may get null.
    countdown_ =
        new QZVcodeCountdown(QZVcodeCountdown::formCountingFormat(), QZVcodeCountdown::formIdleTitle(), this);
    countdown_->setButtonProvider([this] { return shownVcodeButton(); });
}

void QZUserRegistController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("注册"));
    makeFormTable();
    QZHighlightButton *submit = makeSubmitBar(QStringLiteral("submitButton"), QStringLiteral("注册"));
    connect(submit, &Button::clicked, this, &QZUserRegistController::clickSubmitButton);
    // Laid out straight away so the new table and submit bar have their geometry before the first
    // layout pass.
    viewDidLayoutSubviews();
}

// --- the form table ------------------------------------------------------------------------------

int QZUserRegistController::numberOfRowsInSection(TableView *, int) { return kRows; }

double QZUserRegistController::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    // The area row is collapsed to a near-zero height and its two buttons are hidden below, so the
    // driver sees eight of the nine rows.
    return indexPath.row == kAreaRow ? 0.001 : kRowHeight;
}

TableViewCell *QZUserRegistController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    switch (row) {
    case kVcodeRow:
        return vcodeCell(indexPath, showRegistDataSource_, countdown_, this);
    case kAreaRow: {
        auto *cell = QZUserRegistSelectedRunUrbanOrSuburbAreaCell::cellForTableView(tableView);
        cell->setDelegate(this);
        // Any non-zero stored value, such as "1" from the area delegate, shows the area as chosen.
        cell->showArea(ValueText::intValue(showRegistDataSource_.value(QStringLiteral("urbanOrSuburbArea"))) != 0);
        cell->urbanAreaButton()->hide();
        cell->suburbAreaButton()->hide();
        return cell;
    }
    case kPlateRow:
    case kCompanyRow: {
        auto *cell = QZUserRegistSelectedPlatenumberCell::cellForTableView(tableView);
        // Row 6 gets tag 16 ("platenumber") and row 8 tag 18 ("taxiCode"), so typing in these
        // cells is saved the same way as in the plain rows.
        attachField(cell->inputContentTextField(), row + kTagOffset);
        cell->setIsPersonalInfo(false);
        cell->setTheIndepath(indexPath);
        cell->setDelegate(this);
        QZUserRegistSelectedPlatenumberCell::showUserRegistSelectedPlatenumberCell(cell, indexPath,
                                                                                   showRegistDataSource_);
        return cell;
    }
    default: {
        auto *cell = QZUserRegistNormalCell::cellForTableView(tableView);
        // The plain rows take their tag the same way, for example row 2 gets 12 and is saved as
        // "password".
        attachField(cell->inputContentTextField(), row + kTagOffset);
        QZUserRegistNormalCell::showUserRegistNormalCell(cell, indexPath, showRegistDataSource_);
        return cell;
    }
    }
}

Button *QZUserRegistController::shownVcodeButton() const
{
    // Null while the code row is scrolled out or not yet built; the countdown then has no button
    // to update.
    QZUserRegistGetVcodeCell *cell = shownVcodeCell(kVcodeRow);
    return cell ? cell->getVcodeButton() : nullptr;
}

// --- typing --------------------------------------------------------------------------------------

QString QZUserRegistController::keyForTag(int tag)
{
    // Tag 15, the hidden area row, has no key, so textFieldDidEndEditing ignores it.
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

void QZUserRegistController::textFieldDidEndEditing(TextField *field)
{
    const int tag = field->tag();
    const QString key = keyForTag(tag);
    if (key.isEmpty())
        return;
    // Text that counts as empty is stored as "" rather than as what was typed.
    QString text = isEmpty(field->text()) ? QString() : field->text();
    // Only the plate is uppercased, e.g. "ab123" is stored as "AB123".
    if (tag == 16)
        text = text.toUpper();
    showRegistDataSource_.insert(key, text);
    // Redraws the edited row from the map, so it shows the stored value, including the uppercased
    // plate.
    reloadRow(tag - kTagOffset);
}

QString QZUserRegistController::formText(const QString &key) const
{
    return ValueText::describe(showRegistDataSource_.value(key));
}

// --- the SMS code --------------------------------------------------------------------------------

void QZUserRegistController::userRegistGetVcodeCell(QZUserRegistGetVcodeCell *, Button *, const IndexPath &)
{
    // The phone is read from the map at the moment of sending, so it is the number whose field
    // last ended editing.
    sendVcodeToPhone([this] { return formText(QStringLiteral("phone")); }, kVcodeRow, countdown_);
}

// --- plate area and company ----------------------------------------------------------------------

void QZUserRegistController::userRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *,
                                                               int selectedType)
{
    dismissKeyboard();
    // Type 0 is the plate-area button and opens the plate picker; any other type asks for the taxi
    // company list.
    if (selectedType == 0) {
        QZPlatenumberSelector::initWithNib()->configPlatenumberSelectorWithDelegate(this, this);
        return;
    }
    const QString cityId = showRegistDataSource_.value(QStringLiteral("cityid")).toString();
    // The company lookup is keyed by city id, so without one the driver is told to enter the plate
    // first and nothing is requested.
    if (isEmpty(cityId)) {
        Public::showErrorMessage(QStringLiteral("请先输入车牌"));
        return;
    }
    getCompanysOfTaxiByCityid(cityId);
}

void QZUserRegistController::userRegistSelectedRunUrbanOrSuburbAreaCell(
    QZUserRegistSelectedRunUrbanOrSuburbAreaCell *, bool area)
{
    // Kept as "1" or "0" to match the starting "0" and the intValue test in cellForRowAtIndexPath.
    showRegistDataSource_.insert(QStringLiteral("urbanOrSuburbArea"), area ? QStringLiteral("1") : QStringLiteral("0"));
}

void QZUserRegistController::platenumberSelector(QZPlatenumberSelector *, const QVariantMap &dataSource)
{
    QZVehicleForm::applyPlateArea(showRegistDataSource_, dataSource);
    // Both the plate row and row 7 are redrawn after the picked area is applied to the map.
    theTableView()->reloadRowsAtIndexPaths({IndexPath(0, kPlateRow), IndexPath(0, 7)});
}

void QZUserRegistController::getCompanysOfTaxiByCityid(const QString &cityId)
{
    QZSelectedTaxiCompanyController::lookUpCompanies(cityId, this, this);
}

void QZUserRegistController::selectedTaxiCompanyController(QZSelectedTaxiCompanyController *,
                                                           const QVariantMap &selectedResult)
{
    QZVehicleForm::applyCompany(showRegistDataSource_, selectedResult);
    reloadRow(kCompanyRow);
}

// --- submit --------------------------------------------------------------------------------------

QString QZUserRegistController::validationError(const QVariantMap &form)
{
    // Checks run in order and the first failure wins, e.g. a valid phone with an empty code gives
    // the code message even if the passwords differ too.
    auto text = [&form](const char *key) { return ValueText::describe(form.value(QLatin1String(key))); };
    if (!Public::checkPhoneNumber(text("phone")))
        return QStringLiteral("请输入正确的手机号码!");
    if (isEmpty(text("Vcode")))
        return QStringLiteral("请输入验证码!");
    if (isEmpty(text("password")))
        return QStringLiteral("请输入密码!");
    // Compared as described text, so "abc" and "abd" fail here while two empty repeats would
    // already have stopped at the empty-password check.
    if (text("againPassword") != text("password"))
        return QStringLiteral("两次输入的密码不一致，请重新输入!");
    // Once the account fields pass, the vehicle fields are checked by QZVehicleForm.
    return QZVehicleForm::validationError(form);
}

void QZUserRegistController::clickSubmitButton()
{
    dismissKeyboard();
    const QString error = validationError(showRegistDataSource_);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The plate is sent as the area prefix joined to the typed plate, e.g. "X" and "AB123" give
    // "XAB123"; the repeated password is not sent.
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
    // The device type is always the fixed string "10", and pop_code and card are always sent
    // empty.
    const QString deviceType = QStringLiteral("10");
    const QString deviceId = Public::getCurrentDeviceUUID();
    const QString popCode;
    const QString card;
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
                             {QStringLiteral("city_id"), cityid}};
    QZAccountRequest::Handlers handlers;
    // The returned record is stored in this handler, which is separate from succeeded, which
    // captures this screen.
    handlers.succeededEvenIfGone = [](const QVariantMap &reply) { Public::handingPersonalInformationSource(reply); };
    handlers.succeeded = [this](const QVariantMap &) {
        // With no current user after storing, the driver stays on this screen without a success
        // message.
        if (!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
            return;
        StatusOverlay::shared().setDefaultMask(StatusOverlay::Mask::Black);
        StatusOverlay::shared().showSuccess(QStringLiteral("注册成功，正在跳转..."));
        // The jump waits a quarter second and is tied to this screen as its context.
        after(0.25, this, [this] { jumpToRootViewController(); });
    };
    // Besides the named parameters, the request gets the values in this fixed order; password and
    // city id are only in the named map.
    QZAccountRequest::post(QStringLiteral("Tc/fullReg1"),
                           {mobile, deviceType, deviceId, vcode, popCode, name, companycode, drivingLicence, card,
                            platenumber},
                           params, QStringLiteral("正在提交，请稍候..."), this, std::move(handlers));
}

void QZUserRegistController::jumpToRootViewController()
{
    // The success message stays over the new root for its time: the overlay lies above every
    // screen of the window.
    PhoneWindow *window = phoneWindow() ? phoneWindow() : PhoneWindow::keyWindow();
    // If neither this screen's window nor the key window exists, nothing happens and the form
    // stays.
    if (window)
        window->setRootViewController(new QZRootController());
}
