#include "QZMessageModel.h"

#include "Clock.h"
#include "DateHelpers.h"
#include "ValueText.h"

QZMessageModel QZMessageModel::fromRow(const QVariantMap &row)
{
    auto text = [&row](const char *key) {
        const QVariant value = row.value(QLatin1String(key));
        return value.isValid() && !value.isNull() ? value.toString() : QString();
    };
    QZMessageModel model;
    model.message_id = text("message_id");
    model.content = text("content");
    model.message_type = text("message_type");
    model.user_id = text("user_id");
    model.readFlag = text("readFlag");
    model.create_time_ = text("create_time");
    return model;
}

QString QZMessageModel::create_time() const { return displayTime(create_time_); }

QString QZMessageModel::displayTime(const QString &stored)
{
    const QDateTime date = DateHelpers::dateByString(stored);
    // The app writes every stored time itself; a row that is not such a time shows what it holds.
    if (!date.isValid())
        return stored;
    const double elapsed = Clock::nowSeconds() - double(date.toSecsSinceEpoch());
    if (elapsed < 60)
        return QStringLiteral("刚刚");
    if (elapsed < 3600)
        return ValueText::fixedText(elapsed / 60.0, 0) + QStringLiteral("分钟前");
    QString day = DateHelpers::convertDateToString(date, 2);
    if (day.startsWith(QStringLiteral("今天")))
        day = day.mid(3); // "今天 " with its blank: today shows only the time
    return day;
}
