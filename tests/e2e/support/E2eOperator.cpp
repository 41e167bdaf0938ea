#include "E2eOperator.h"

#include "AppDelegate.h"
#include "Clock.h"
#include "PhoneWindow.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "UDPMessageManager.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QtGlobal>

namespace E2e {

std::unique_ptr<OuxunOperator::OperatorServer> startOperator(const OperatorUse &use, QString *error)
{
    auto op = std::make_unique<OuxunOperator::OperatorServer>(OuxunOperator::Options::forTests());
    if (const ManualClock *clock = use.clock)
        op->setTimeSource([clock] { return qint64(clock->now() * 1000); });
    if (!op->start(error))
        return nullptr;
    qputenv("OUXUN_API_HOST", op->apiHost().toUtf8());
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(op->locationUdpPort()));
    if (use.pushGateway) {
        qputenv("OUXUN_PUSH_HOST", "127.0.0.1");
        qputenv("OUXUN_PUSH_PORT", QByteArray::number(op->pushPort()));
    }
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
    return op;
}

void resetRunState()
{
    UserModelInRun::SharedModel().reset();
    UDPMessageManager::sharedInstance().clear();
}

std::unique_ptr<AppDelegate> showApp(PhoneWindow *window)
{
    if (!UiTest::showWindow(window))
        return nullptr;
    auto app = std::make_unique<AppDelegate>();
    app->setWindow(window);
    app->addObserversWhenApplicationDidBecomeActive();
    return app;
}

} // namespace E2e
