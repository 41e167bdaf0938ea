#pragma once

#include "QZAccountFormController.h"

#include <QVariantMap>

class QZHighlightButton;

// Changes the login password given the old one ("Tc/changePwd"): three masked rows over a submit
// bar. The menu "其他" pushes it; a success replaces the stored driver record with the reply and
// pops it.
class QZModifyPasswordController : public QZAccountTableFormController {
    Q_OBJECT
public:
    static constexpr int kRows = 3;

    QZModifyPasswordController();

    const QVariantMap &showModifyPwdSource() const { return showModifyPwdSource_; }
    // The first failed check of the form as its error text, or "" when it may be sent.
    static QString validationError(const QVariantMap &form);
    // "oldPassword", "newPassword" or "againPassword" for the tags 10 to 12, else "".
    static QString keyForTag(int tag);

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

public slots:
    void clickSubmitButton();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void textFieldDidEndEditing(TextField *field) override;

private:
    void submitModifyPwdDataWithOldpwd(const QString &oldpwd, const QString &newpwd);

    QVariantMap showModifyPwdSource_;
};
