#pragma once

#include "QZAccountFormController.h"
#include "QZPlatenumberSelector.h"
#include "QZSelectedTaxiCompanyController.h"
#include "QZUserRegistGetVcodeCell.h"
#include "QZUserRegistSelectedPlatenumberCell.h"
#include "QZUserRegistSelectedRunUrbanOrSuburbAreaCell.h"

#include <QPointer>
#include <QVariantMap>

class Button;
class QZVcodeCountdown;
class TextField;

// Registration of a new driver in one step ("Tc/fullReg1", which also logs in): a form of nine
// rows (phone, SMS code, password twice, name, a hidden area row, plate, permit or ID number, taxi
// company) over a submit bar that rides on the keyboard.
class QZUserRegistController : public QZAccountTableFormController,
                               public QZUserRegistGetVcodeCellDelegate,
                               public QZUserRegistSelectedPlatenumberCellDelegate,
                               public QZUserRegistSelectedRunUrbanOrSuburbAreaCellDelegate,
                               public QZPlatenumberSelectorDelegate,
                               public QZSelectedTaxiCompanyControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kRows = 9;

    QZUserRegistController();

    const QVariantMap &showRegistDataSource() const { return showRegistDataSource_; }
    int time() const;
    bool isBeingSentVcode() const;

    // The first failed check of the form as its error text, or "" when the form may be sent.
    static QString validationError(const QVariantMap &form);
    // The form key of a text field's tag (row + 10), or "" for none.
    static QString keyForTag(int tag);

    // TableViewDataSource / TableViewDelegate
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    // Cells and pickers.
    void userRegistGetVcodeCell(QZUserRegistGetVcodeCell *cell, Button *getVcodeButton,
                                const IndexPath &indexPath) override;
    void userRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *cell, int selectedType) override;
    void userRegistSelectedRunUrbanOrSuburbAreaCell(QZUserRegistSelectedRunUrbanOrSuburbAreaCell *cell,
                                                    bool area) override;
    void platenumberSelector(QZPlatenumberSelector *selector, const QVariantMap &dataSource) override;
    void selectedTaxiCompanyController(QZSelectedTaxiCompanyController *controller,
                                       const QVariantMap &selectedResult) override;

public slots:
    void clickSubmitButton();
    void jumpToRootViewController();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void textFieldDidEndEditing(TextField *field) override;

private:
    void getCompanysOfTaxiByCityid(const QString &cityId);
    void submitRegistDataWithMobile(const QString &mobile, const QString &vcode, const QString &name,
                                    const QString &companycode, const QString &drivingLicence,
                                    const QString &platenumber, const QString &pwd, const QString &cityid);
    QString formText(const QString &key) const;
    Button *shownVcodeButton() const;

    QVariantMap showRegistDataSource_;
    QZVcodeCountdown *countdown_ = nullptr;
};
