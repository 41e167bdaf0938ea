#pragma once

#include "NavigationManager.h"

// Counts how route plans and guidance ended, for tests that open guidance.
class GuidanceCounts : public NaviRoutePlanDelegate, public NaviUIDelegate {
public:
    int planned = 0;
    int exits = 0;
    void routePlanDidFinished(const QVariantMap &) override { ++planned; }
    void onExitNaviUI(const QVariantMap &) override { ++exits; }
};
