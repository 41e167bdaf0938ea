#pragma once

#include <QLabel>
#include "QZBaseBackViewController.h"
#include "QZCertificationNormalController.h"
#include "QZCertificationSubmitController.h"

#include <QPointer>
#include <QVariantMap>


// Real-name certification ("实名认证"): a status picture and line above a content area that shows
// either the form or the result page. A failure's result leads back to the filled form; a
// success's result, or the back item, dismisses the presented screen. The personal-information
// screen presents it in a navigation stack.
class QZCertificationController : public QZBaseBackViewController,
                                  public QZCertificationNormalControllerDelegate,
                                  public QZCertificationSubmitControllerDelegate {
    Q_OBJECT
public:
    QZCertificationController();

    // A bank-card number to fill the form with; set before the screen loads.
    void setBank_card(const QString &bankCard) { bank_card_ = bankCard; }
    QString bank_card() const { return bank_card_; }

    bool isShowingForm() const { return showingForm_; }
    QLabel *certificationImageView() const { return certificationImageView_; }
    QLabel *warmPromptLabel() const { return warmPromptLabel_; }
    QWidget *theSubBackgroundView() const { return theSubBackgroundView_; }
    QZCertificationNormalController *normalController() const { return normalController_; }
    QZCertificationSubmitController *submitController() const { return submitController_; }
    // The name of the status picture now shown.
    QString statusImageName() const { return statusImageName_; }

    void certificationNormalController(QZCertificationNormalController *controller,
                                       const QVariantMap &certificationSource, bool isSuccess) override;
    void certificationSubmitController(QZCertificationSubmitController *controller,
                                       bool isCertificateSuccess) override;

public slots:
    void clickBackBtn() override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void setupChildControllers();
    void initShowView();
    void showStatus(const QString &imageName, const QString &text, const QColor &colour);

    QString bank_card_;
    bool showingForm_ = true;
    bool lastResult_ = false;
    QVariantMap lastResultRecord_;
    QString statusImageName_;
    QPointer<QLabel> certificationImageView_;
    QPointer<QLabel> warmPromptLabel_;
    QPointer<QWidget> theSubBackgroundView_;
    QPointer<QZCertificationNormalController> normalController_;
    QPointer<QZCertificationSubmitController> submitController_;
};
