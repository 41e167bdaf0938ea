#pragma once

#include "NotificationCenter.h"

#include <QString>
#include <QVariant>
#include <functional>

class KJAudioHelper;

// Dispatches the operator's pushed messages by their "msg_type" (1 new order, 2 order state,
// 3 system message, 4 nothing, 5 order gone from the appointment hall, 6 logged in elsewhere).
// The same message comes over two channels, with a few different rules: the real-time channel's
// JSON body, and the remote-push payload handed over while the app is inactive or in the background.
//
// Notifications posted (none carries an object: "shuoldDeleteObjInAppointMent" and
// "theOrderHasBeenSeized" carry the body's "order_id", as it came, in userInfo["order_id"]):
//   "NewOrderNotification"           userInfo: the body plus "udp_msg_id" (the message id text)
//   "theOrderStateHasBeenChanged"    userInfo: the body or payload
//   "ShouldRefreshCurrentOrder", "TripEndingShouldRefresh"
//   "ReceiveNewMessage"              userInfo: the body or payload
//   "shuoldDeleteObjInAppointMent", "theOrderHasBeenSeized"
//   "Your account has been in the other equipment login, please login again"
class ServerMessageDispatch {
public:
    static constexpr const char *kNewOrderNotification = "NewOrderNotification";
    static constexpr const char *kOrderStateChanged = "theOrderStateHasBeenChanged";
    static constexpr const char *kShouldRefreshCurrentOrder = "ShouldRefreshCurrentOrder";
    static constexpr const char *kTripEndingShouldRefresh = "TripEndingShouldRefresh";
    static constexpr const char *kReceiveNewMessage = "ReceiveNewMessage";
    static constexpr const char *kDeleteObjInAppointment = "shuoldDeleteObjInAppointMent";
    static constexpr const char *kOrderHasBeenSeized = "theOrderHasBeenSeized";
    static constexpr const char *kAddObjInAppointment = "shuoldAddObjInAppointMent";
    static constexpr const char *kReloginNotification =
        "Your account has been in the other equipment login, please login again";
    static constexpr const char *kLoggedInElsewhereText = "您的账号已在其他设备登录，请重新登录";

    // The real-time channel: the parsed body (anything but a JSON object leads to nothing) and the
    // message id text. Cues play through the channel's own cue player.
    static void dispatchRealTimeMessage(const QVariant &body, const QString &messageId, KJAudioHelper *audioHelper);

    // What the push dispatcher hands on to the application object.
    struct PushTargets {
        std::function<void(const Notification &)> newOrder; // the new-order intake
        std::function<void()> relogin;                      // the relogin handler
    };
    static void dispatchRemotePush(const QVariant &payload, KJAudioHelper *audioHelper, const PushTargets &targets);

    // Stores a type 3 message for the stored driver as an unread row; false when it was not stored
    // (empty content, or no driver to own it).
    static bool storeSystemMessage(const QVariantMap &message);
};
