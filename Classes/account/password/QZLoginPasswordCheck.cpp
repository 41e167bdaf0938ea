/*
 * Checks a new password against its repetition and returns the first failure's text, or empty.
 */
#include "QZLoginPasswordCheck.h"

#include "Public.h"

QString QZLoginPasswordCheck::newPasswordError(const QString &password, const QString &again)
{
    if (Public::checkEmptyWithString(password))
        return QStringLiteral("请输入新密码!");
    if (again != password)
        return QStringLiteral("两次输入的密码不一致，请重新输入!");
    return {};
}
