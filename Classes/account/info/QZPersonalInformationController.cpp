/*
 * Edits the stored driver's information as a four-row table form. initializeDataSource copies the
 * current driver record into user_info_ and turns it into form_, which is the single map that
 * cells display and that edits, pickers and submission read and write. Typed text reaches form_
 * when a field ends editing. The plate-area and company pickers call back through the delegate
 * methods. Submit validates form_ with QZVehicleForm and posts "Tc/reg"; the reply is stored and,
 * if a driver record exists afterwards, the screen closes.
 */
#include "QZPersonalInformationController.h"

#include "Button.h"
#include "NavigationItem.h"
#include "Public.h"
#include "QZAccountRequest.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZCertificationController.h"
#include "QZHighlightButton.h"
#include "QZUserInformationTool.h"
#include "QZUserRegistNormalCell.h"
#include "QZVehicleForm.h"
#include "TextField.h"
#include "ValueText.h"

namespace {
// Rows double as field tags after adding kTagOffset; keyForTag maps back from these same values.
constexpr int kNameRow = 0;
constexpr int kPlateRow = 1;
constexpr int kPermitRow = 2;
constexpr int kCompanyRow = 3;

// A record value as the form holds it: "" for what counts as empty.
QString recordText(const QString &value) { return Public::checkEmptyWithString(value) ? QString() : value; }
} // namespace

QZPersonalInformationController::QZPersonalInformationController()
{
    setObjectName(QStringLiteral("personalInformationController"));
}

QVariantMap QZPersonalInformationController::formFromRecord(const QZUserInformationModel &record)
{
    // "XA12345" gives the area "XA" and the number "12345"; a one-character plate "X" gives the
    // area "X" and an empty number.
    const QString plate = recordText(record.car_num);
    // The area is the province character and the city letter; a shorter plate is all area.
    return {{QStringLiteral("name"), recordText(record.name)},
            {QStringLiteral("DrivingPermitNo"), recordText(record.driving_licence)},
            {QStringLiteral("platenumberArea"), plate.left(2)},
            {QStringLiteral("platenumber"), plate.mid(2)},
            {QStringLiteral("cityid"), recordText(record.city_id)},
            {QStringLiteral("taxiCode"), recordText(record.tc_name)},
            {QStringLiteral("taxiCompany"), recordText(record.simple_name)}};
}

void QZPersonalInformationController::initializeDataSource()
{
    // Without a current driver, user_info_ keeps its default value and the form is filled from
    // that.
    if (const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
        user_info_ = *driver;
    form_ = formFromRecord(user_info_);
}

void QZPersonalInformationController::initializeAppearance()
{
    QZAccountFormController::initializeAppearance();
    setTitle(QStringLiteral("个人信息"));
    navigationItem()->setRightBarButtonItem(
        new BarButtonItem(QStringLiteral("实名认证"), this, [this] { clickCertificationBarButtonAction(); }));
    makeFormTable();
    QZHighlightButton *submit = makeSubmitBar(QStringLiteral("submitButton"), QStringLiteral("提交"));
    connect(submit, &Button::clicked, this, &QZPersonalInformationController::clickSubmitButton);
    // Lays out the new table and submit bar at once rather than waiting for the next layout pass.
    viewDidLayoutSubviews();
}

// --- the form --------------------------------------------------------------------------------------

int QZPersonalInformationController::numberOfRowsInSection(TableView *, int) { return kRows; }

TableViewCell *QZPersonalInformationController::cellForRowAtIndexPath(TableView *tableView,
                                                                     const IndexPath &indexPath)
{
    const int row = indexPath.row;
    // The plate and company rows use the picker cell, marked as personal info, which reports taps
    // through the delegate with its index path.
    if (row == kPlateRow || row == kCompanyRow) {
        auto *cell = QZUserRegistSelectedPlatenumberCell::cellForTableView(tableView);
        // The tag is the row plus kTagOffset; textFieldDidEndEditing uses it to find the form key.
        attachField(cell->inputContentTextField(), row + kTagOffset);
        cell->setIsPersonalInfo(true);
        cell->setTheIndepath(indexPath);
        cell->setDelegate(this);
        QZUserRegistSelectedPlatenumberCell::showPersonalInfoSelectedPlatenumberCell(cell, indexPath, form_);
        return cell;
    }
    auto *cell = QZUserRegistNormalCell::cellForTableView(tableView);
    attachField(cell->inputContentTextField(), row + kTagOffset);
    QZUserRegistNormalCell::showPersonalInfoNormalCell(cell, indexPath, form_);
    return cell;
}

QString QZPersonalInformationController::keyForTag(int tag)
{
    switch (tag - kTagOffset) {
    case kNameRow: return QStringLiteral("name");
    case kPlateRow: return QStringLiteral("platenumber");
    case kPermitRow: return QStringLiteral("DrivingPermitNo");
    case kCompanyRow: return QStringLiteral("taxiCode");
    default: return {};
    }
}

int QZPersonalInformationController::rowAfter(int row) const
{
    const int next = QZAccountTableFormController::rowAfter(row);
    // When the base order would land on the permit row, the step is taken once more, so the row
    // after it is used.
    return next == kPermitRow ? QZAccountTableFormController::rowAfter(next) : next;
}

void QZPersonalInformationController::textFieldDidEndEditing(TextField *field)
{
    const QString key = keyForTag(field->tag());
    if (key.isEmpty())
        return;
    // Texts that count as empty, such as "(null)", are stored as "".
    QString text = Public::checkEmptyWithString(field->text()) ? QString() : field->text();
    if (field->tag() - kTagOffset == kPlateRow)
        text = text.toUpper();
    form_.insert(key, text);
    // The row is reloaded so the cell shows the stored text after it has been normalized.
    reloadRow(field->tag() - kTagOffset);
}

QString QZPersonalInformationController::formText(const QString &key) const
{
    return ValueText::describe(form_.value(key));
}

// --- plate area and company ------------------------------------------------------------------------

void QZPersonalInformationController::userRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *,
                                                                       int selectedType)
{
    dismissKeyboard();
    // Type 0 opens the plate-area picker and type 1 the company lookup; any other type does
    // nothing.
    if (selectedType == 0) {
        QZPlatenumberSelector::initWithNib()->configPlatenumberSelectorWithDelegate(this, this);
        return;
    }
    if (selectedType != 1)
        return;
    const QString cityId = formText(QStringLiteral("cityid"));
    // The company list needs the city id that the plate-area choice sets; without one the driver
    // is asked to fix the plate.
    if (Public::checkEmptyWithString(cityId)) {
        Public::showErrorMessage(QStringLiteral("车牌号不正确"));
        return;
    }
    getCompanysOfTaxiByCityid(cityId);
}

void QZPersonalInformationController::platenumberSelector(QZPlatenumberSelector *, const QVariantMap &dataSource)
{
    QZVehicleForm::applyPlateArea(form_, dataSource);
    // The permit row's placeholder follows the area.
    theTableView()->reloadRowsAtIndexPaths({IndexPath(0, kPlateRow), IndexPath(0, kPermitRow)});
}

void QZPersonalInformationController::getCompanysOfTaxiByCityid(const QString &cityId)
{
    QZSelectedTaxiCompanyController::lookUpCompanies(cityId, this, this);
}

void QZPersonalInformationController::selectedTaxiCompanyController(QZSelectedTaxiCompanyController *,
                                                                   const QVariantMap &selectedResult)
{
    QZVehicleForm::applyCompany(form_, selectedResult);
    reloadRow(kCompanyRow);
}

// --- submit ----------------------------------------------------------------------------------------

QString QZPersonalInformationController::validationError(const QVariantMap &form)
{
    return QZVehicleForm::validationError(form);
}

void QZPersonalInformationController::clickSubmitButton()
{
    dismissKeyboard();
    const QString error = validationError(form_);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The plate is sent as its area followed by its number.
    submitPersonalInfoDataWithName(formText(QStringLiteral("name")), formText(QStringLiteral("taxiCode")),
                                   formText(QStringLiteral("DrivingPermitNo")),
                                   formText(QStringLiteral("platenumberArea")) + formText(QStringLiteral("platenumber")),
                                   formText(QStringLiteral("cityid")));
}

void QZPersonalInformationController::submitPersonalInfoDataWithName(const QString &name, const QString &companycode,
                                                                    const QString &drivingLicence,
                                                                    const QString &platenumber, const QString &cityid)
{
    const QString id = user_info_.user_id;
    // The card number is always sent empty.
    const QString card;
    QZAccountRequest::Handlers handlers;
    // Storing the reply is kept apart from the succeeded handler, which is the only one that
    // touches this screen.
    handlers.succeededEvenIfGone = [](const QVariantMap &reply) { Public::handingPersonalInformationSource(reply); };
    handlers.succeeded = [this](const QVariantMap &) {
        // If no driver record exists after storing, there is no success message and the screen
        // does not go back.
        if (!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
            return;
        Public::showSuccessMessage(QStringLiteral("提交成功"));
        clickBackBtn();
    };
    // city_id appears only in the named parameters, not in the positional list.
    QZAccountRequest::post(QStringLiteral("Tc/reg"), {id, name, companycode, drivingLicence, card, platenumber},
                           {{QStringLiteral("id"), id},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("tc_name"), companycode},
                            {QStringLiteral("driving_licence"), drivingLicence},
                            {QStringLiteral("card"), card},
                            {QStringLiteral("car_num"), platenumber},
                            {QStringLiteral("city_id"), cityid}},
                           QStringLiteral("正在提交，请稍候..."), this, std::move(handlers));
}

void QZPersonalInformationController::clickCertificationBarButtonAction()
{
    dismissKeyboard();
    // The certification screen is shown modally, animated, inside its own navigation controller.
    presentViewController(new QZBaseNavigationController(new QZCertificationController()), true);
}
