/*
 * Routes each pushed message by its numeric "msg_type" into notifications, audio cues, spoken
 * sentences and stored message rows. Both entry points drop anything that is not a map, then
 * switch on the type and share two helpers: one announces order states (type 2), the other stores
 * system messages and tells the message list (type 3). The real-time entry posts every
 * notification itself and filters new orders by the run-time driver state. The remote-push entry
 * hands new orders and relogin to the caller's PushTargets callbacks, posts no refresh
 * notifications and ignores type 5.
 */
#include "ServerMessageDispatch.h"

#include "KJAudioHelper.h"
#include "Public.h"
#include "QZMessageManageTool.h"
#include "QZUserInformationTool.h"
#include "UserModelInRun.h"
#include "ValueText.h"

namespace {
void post(const char *name, const QVariantMap &userInfo = {})
{
    NotificationCenter::defaultCenter().post(QLatin1String(name), nullptr, userInfo);
}

// A null helper leaves the cue silent, while spoken sentences still play.
void cue(KJAudioHelper *helper, const char *name)
{
    if (helper)
        helper->playMp3WithName(QLatin1String(name));
}

void speak(const char *sentence) { Public::iflySpeekStartPlayTTS(QString::fromUtf8(sentence)); }

int intOf(const QVariantMap &map, const char *key) { return ValueText::intValue(map.value(QLatin1String(key))); }

// Type 2 on both channels: the driver hears what became of the order. The two channels number the
// order's taking differently (`takenState`); the other states are the same on both.
void announceOrderState(int state, int takenState, KJAudioHelper *audioHelper)
{
    // The taken state is checked first: the real-time channel passes 1 and the push channel passes
    // 3. For example, a push whose state is 1 matches none of 3, 100, 101 or 99, so it stays
    // silent.
    if (state == takenState)
        cue(audioHelper, "take_suc");
    else if (state == 100)
        cue(audioHelper, "order_complete");
    else if (state == 101)
        speak("乘客已评价");
    else if (state == 99)
        speak("乘客已取消订单");
}

// Type 3 on both channels: store when there is a text, and tell whoever lists messages.
void systemMessage(const QVariantMap &message)
{
    // The notification is still posted when storeSystemMessage returns false for lack of a driver.
    // Only empty content stops both.
    const QString content = ValueText::describe(message.value(QStringLiteral("content")));
    if (Public::checkEmptyWithString(content))
        return;
    ServerMessageDispatch::storeSystemMessage(message);
    post(ServerMessageDispatch::kReceiveNewMessage, message);
}
} // namespace

bool ServerMessageDispatch::storeSystemMessage(const QVariantMap &message)
{
    const QString content = ValueText::describe(message.value(QStringLiteral("content")));
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // A message that no driver owns could never be listed.
    if (Public::checkEmptyWithString(content) || !driver)
        return false;
    // A message whose "msg_type" describes as empty text is filed as type 3.
    QString type = ValueText::describe(message.value(QStringLiteral("msg_type")));
    if (type.isEmpty())
        type = QStringLiteral("3");
    QZMessageManageTool::instance().insertMessageToMessageListTableWithData(
        {{QStringLiteral("create_time"), Public::getCurrentTime()},
         {QStringLiteral("message_type"), type},
         {QStringLiteral("content"), content},
         {QStringLiteral("readFlag"), QStringLiteral("1")},
         {QStringLiteral("user_id"), driver->user_id}});
    return true;
}

void ServerMessageDispatch::dispatchRealTimeMessage(const QVariant &bodyValue, const QString &messageId,
                                                    KJAudioHelper *audioHelper)
{
    // A JSON array, string or number ends here without any effect.
    if (bodyValue.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap body = bodyValue.toMap();
    switch (intOf(body, "msg_type")) {
    case 1:
        // A new order goes on only while the run-time duty code is 1 or when "order_type" is 2.
        // The message id is added to a copy, so the body itself stays as it came.
        if (UserModelInRun::SharedModel().driverState() == 1 || intOf(body, "order_type") == 2) {
            QVariantMap userInfo = body;
            userInfo.insert(QStringLiteral("udp_msg_id"), messageId);
            post(kNewOrderNotification, userInfo);
        }
        break;
    case 2: {
        const int state = intOf(body, "state");
        announceOrderState(state, 1, audioHelper);
        // State 100 refreshes both the current order and the trip ending, and 99 refreshes only
        // the current order. Every type 2 message then posts the state change.
        if (state == 100) {
            post(kShouldRefreshCurrentOrder);
            post(kTripEndingShouldRefresh);
        } else if (state == 99) {
            post(kShouldRefreshCurrentOrder);
        }
        post(kOrderStateChanged, body);
        break;
    }
    case 3:
        systemMessage(body);
        break;
    case 5: {
        // Any state other than 98 or 3 posts nothing.
        const QVariantMap orderId{{QStringLiteral("order_id"), body.value(QStringLiteral("order_id"))}};
        const int state = intOf(body, "state");
        if (state == 98)
            post(kDeleteObjInAppointment, orderId);
        else if (state == 3)
            post(kOrderHasBeenSeized, orderId);
        break;
    }
    case 6:
        // The error text shows first, then the relogin notification goes out.
        Public::showErrorMessage(QString::fromUtf8(kLoggedInElsewhereText));
        post(kReloginNotification);
        break;
    default:
        break;
    }
}

void ServerMessageDispatch::dispatchRemotePush(const QVariant &payloadValue, KJAudioHelper *audioHelper,
                                               const PushTargets &targets)
{
    if (payloadValue.metaType().id() != QMetaType::QVariantMap)
        return;
    const QVariantMap payload = payloadValue.toMap();
    switch (intOf(payload, "msg_type")) {
    case 1:
        // Unlike the real-time channel, this one applies no duty-state filter and adds no
        // "udp_msg_id". Without a callback the order is dropped.
        if (targets.newOrder)
            targets.newOrder(Notification{QLatin1String(kNewOrderNotification), nullptr, payload});
        break;
    case 2:
        // No refresh notification is posted here, whatever the state.
        announceOrderState(intOf(payload, "state"), 3, audioHelper);
        post(kOrderStateChanged, payload);
        break;
    case 3:
        systemMessage(payload);
        break;
    case 6:
        Public::showErrorMessage(QString::fromUtf8(kLoggedInElsewhereText));
        // The relogin goes to the callback rather than to a notification, and is skipped when no
        // callback is set.
        if (targets.relogin)
            targets.relogin();
        break;
    default:
        break;
    }
}
