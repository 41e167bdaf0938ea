/*
 * Keeps the text of three masked password rows in a map that starts with three empty entries and
 * is updated as each field ends editing. Each cell's field carries a tag made of its row plus
 * kTagOffset, and keyForTag maps that tag back to a map key. The submit button validates the map:
 * old password first, then the shared new-password check. It then posts the old password and the
 * repetition to "Tc/changePwd" with the current user's id.
 */
#include "QZModifyPasswordController.h"

#include "Button.h"
#include "Public.h"
#include "QZAccountRequest.h"
#include "QZHighlightButton.h"
#include "QZLoginPasswordCheck.h"
#include "QZUserInformationTool.h"
#include "QZUserRegistNormalCell.h"
#include "TextField.h"
#include "ValueText.h"

QZModifyPasswordController::QZModifyPasswordController()
{
    setObjectName(QStringLiteral("modifyPasswordController"));
}

void QZModifyPasswordController::initializeDataSource()
{
    // Every key is present from the start, so the cells and the validation read an empty text
    // rather than a missing value.
    showModifyPwdSource_ = {{QStringLiteral("oldPassword"), QString()},
                            {QStringLiteral("newPassword"), QString()},
                            {QStringLiteral("againPassword"), QString()}};
}

void QZModifyPasswordController::initializeAppearance()
{
    QZAccountFormController::initializeAppearance();
    setTitle(QStringLiteral("修改密码"));
    makeFormTable();
    QZHighlightButton *submit = makeSubmitBar(QStringLiteral("submitButton"), QStringLiteral("提交"));
    connect(submit, &Button::clicked, this, &QZModifyPasswordController::clickSubmitButton);
    // Lays the form out once, now that the table and the submit bar both exist.
    viewDidLayoutSubviews();
}

int QZModifyPasswordController::numberOfRowsInSection(TableView *, int) { return kRows; }

TableViewCell *QZModifyPasswordController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = QZUserRegistNormalCell::cellForTableView(tableView);
    // Row 0 gets the tag keyForTag maps to "oldPassword". textFieldDidEndEditing subtracts
    // kTagOffset to find the row to reload.
    attachField(cell->inputContentTextField(), indexPath.row + kTagOffset);
    // Fills the cell from the map, so a redrawn row shows what was stored for it.
    QZUserRegistNormalCell::showModifyPasswordNormalCell(cell, indexPath, showModifyPwdSource_);
    return cell;
}

QString QZModifyPasswordController::keyForTag(int tag)
{
    switch (tag) {
    case 10: return QStringLiteral("oldPassword");
    case 11: return QStringLiteral("newPassword");
    case 12: return QStringLiteral("againPassword");
    default: return {};
    }
}

void QZModifyPasswordController::textFieldDidEndEditing(TextField *field)
{
    const QString key = keyForTag(field->tag());
    // A field whose tag keyForTag does not know is ignored, so the map keeps exactly its three
    // keys.
    if (key.isEmpty())
        return;
    // A text that checkEmptyWithString calls empty is stored as the empty text, so validation
    // treats it as missing. The row is then redrawn from the map.
    showModifyPwdSource_.insert(key, Public::checkEmptyWithString(field->text()) ? QString() : field->text());
    reloadRow(field->tag() - kTagOffset);
}

QString QZModifyPasswordController::validationError(const QVariantMap &form)
{
    auto text = [&form](const char *key) { return ValueText::describe(form.value(QLatin1String(key))); };
    // The old password is checked first, so an all-empty form reports the old-password error.
    if (Public::checkEmptyWithString(text("oldPassword")))
        return QStringLiteral("请输入旧密码!");
    return QZLoginPasswordCheck::newPasswordError(text("newPassword"), text("againPassword"));
}

void QZModifyPasswordController::clickSubmitButton()
{
    // Text reaches the map only in textFieldDidEndEditing, so editing is ended before the map is
    // read.
    dismissKeyboard();
    const QString error = validationError(showModifyPwdSource_);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The repetition is sent as the new password; validation has just proved it equals
    // "newPassword".
    submitModifyPwdDataWithOldpwd(ValueText::describe(showModifyPwdSource_.value(QStringLiteral("oldPassword"))),
                                  ValueText::describe(showModifyPwdSource_.value(QStringLiteral("againPassword"))));
}

void QZModifyPasswordController::submitModifyPwdDataWithOldpwd(const QString &oldpwd, const QString &newpwd)
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // With no current user the id is empty and the request is still sent.
    const QString id = driver ? driver->user_id : QString();
    QZAccountRequest::Handlers handlers;
    // Stores the reply through Public::handingPersonalInformationSource. This handler captures
    // nothing from the controller.
    handlers.succeededEvenIfGone = [](const QVariantMap &reply) { Public::handingPersonalInformationSource(reply); };
    handlers.succeeded = [this](const QVariantMap &) {
        // When no user is current any more, the success shows nothing and the screen stays.
        if (!QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
            return;
        Public::showSuccessMessage(QStringLiteral("修改成功，下次可以用新密码登录啦"));
        QZAccountFormController::clickBackBtn();
    };
    QZAccountRequest::post(QStringLiteral("Tc/changePwd"), {id, oldpwd, newpwd},
                           {{QStringLiteral("id"), id}, {QStringLiteral("oldpwd"), oldpwd}, {QStringLiteral("newpwd"), newpwd}},
                           QStringLiteral("正在提交，请稍候..."), this, std::move(handlers));
}
