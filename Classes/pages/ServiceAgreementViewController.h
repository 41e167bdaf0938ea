#pragma once

#include "QZWebPageController.h"

// "服务协议": the service agreement drivers accept, a page of the operator's.
class ServiceAgreementViewController : public QZWebPageController {
    Q_OBJECT
public:
    ServiceAgreementViewController();
    static QUrl pageURL();

protected:
    void initializeAppearance() override;
};
