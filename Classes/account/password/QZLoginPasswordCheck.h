#pragma once

#include <QString>

// What the three login-password screens (set, change, reset) share: the check of the new password
// and its repetition, and the success text of setting one.
class QZLoginPasswordCheck {
public:
    // "请输入新密码!" when the first is empty; "两次输入的密码不一致，请重新输入!" when the repetition
    // differs in any way (an empty repetition too); "" when they may be sent. Only the first is
    // tested for emptiness.
    static QString newPasswordError(const QString &password, const QString &again);
    static QString setSuccessText() { return QStringLiteral("设置成功，下次可以用新密码登录啦"); }
};
