#pragma once

#include "QZWebPageController.h"

// "常见问题": the operator's frequently asked questions. Back steps back through the pages the
// driver followed inside it, and leaves only from the first one.
class QuestionAndAnswer : public QZWebPageController {
    Q_OBJECT
public:
    QuestionAndAnswer();
    static QUrl pageURL();

public slots:
    void clickBackBtn() override;

protected:
    void initializeAppearance() override;
};
