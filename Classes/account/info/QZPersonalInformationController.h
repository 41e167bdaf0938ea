#pragma once

#include "QZAccountFormController.h"
#include "QZPlatenumberSelector.h"
#include "QZSelectedTaxiCompanyController.h"
#include "QZUserInformationModel.h"
#include "QZUserRegistSelectedPlatenumberCell.h"

#include <QVariantMap>

class QZHighlightButton;

// The driver's personal and vehicle information ("个人信息"): name, plate (area from the plate-area
// picker and the number), the driving-permit or ID-card number (read-only) and the taxi company
// (from the company picker or typed), filled from the stored driver record and sent with "Tc/reg".
// The reply replaces the stored record. Its bar button "实名认证" presents the real-name
// certification.
class QZPersonalInformationController : public QZAccountTableFormController,
                                        public QZUserRegistSelectedPlatenumberCellDelegate,
                                        public QZPlatenumberSelectorDelegate,
                                        public QZSelectedTaxiCompanyControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kRows = 4;

    QZPersonalInformationController();

    const QVariantMap &showPersonalInfoSource() const { return form_; }
    // The form a driver record fills: values the record holds as empty ("(null)", "<null>") fill
    // it empty; the plate splits into its area (up to two characters) and the rest.
    static QVariantMap formFromRecord(const QZUserInformationModel &record);
    // The first failed check of the form as its error text, or "" when it may be sent.
    static QString validationError(const QVariantMap &form);
    // "name", "platenumber", "DrivingPermitNo" or "taxiCode" for the tags 10 to 13, else "".
    static QString keyForTag(int tag);

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    void userRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *cell, int selectedType) override;
    void platenumberSelector(QZPlatenumberSelector *selector, const QVariantMap &dataSource) override;
    void selectedTaxiCompanyController(QZSelectedTaxiCompanyController *controller,
                                       const QVariantMap &selectedResult) override;

public slots:
    void clickSubmitButton();
    void clickCertificationBarButtonAction();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void textFieldDidEndEditing(TextField *field) override;
    // The permit row cannot be typed in: from the plate the driver goes on to the company.
    int rowAfter(int row) const override;

private:
    void getCompanysOfTaxiByCityid(const QString &cityId);
    void submitPersonalInfoDataWithName(const QString &name, const QString &companycode,
                                        const QString &drivingLicence, const QString &platenumber,
                                        const QString &cityid);
    QString formText(const QString &key) const;

    QZUserInformationModel user_info_;
    QVariantMap form_;
};
