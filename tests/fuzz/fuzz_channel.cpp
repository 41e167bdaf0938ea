// The channel's receive path as the socket feeds it: a datagram from the location server is parsed,
// checked against the ids seen, acknowledged, decoded as JSON and dispatched by its message type
// (notifications, sound cues, speech, the message store, the logged-out overlay).
#include "Clock.h"
#include "AppSupport.h"
#include "KJIFlySpeekerHelper.h"
#include "MessageUdpSocket.h"
#include "QZUserInformationTool.h"
#include "UDPMessageManager.h"
#include "UserModelInRun.h"

namespace {
const QHostAddress kServer(QHostAddress::LocalHost);
const quint16 kServerPort = 9; // discard: the acknowledgements go nowhere
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(kServerPort));
    Fuzz::setUpApp();
    QZUserInformationModel driver;
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QStringLiteral("1"));
    driver.user_id = QStringLiteral("12345");
    driver.city_id = QStringLiteral("131");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    UserModelInRun::SharedModel().setDriverState(1);
    MessageUdpSocket::defaultUdpSocket();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static quint64 runs = 0;
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    channel.receiveDatagram(Fuzz::bytes(data, size), kServer, kServerPort);
    UDPMessageManager::sharedInstance().clear();
    Fuzz::drain();
    // Now and then let the overlays and the speech queue run out, so that nothing piles up.
    if (++runs % 4096 == 0) {
        Fuzz::clock().advance(30);
        KJIFlySpeekerHelper::resetSharedInstance();
        Fuzz::drain();
    }
    return 0;
}
