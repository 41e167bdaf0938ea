#pragma once

#include <QLabel>
#include "QZBaseViewController.h"
#include "QZHighlightButton.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

class BoxView;
class QZCertificationSubmitController;

class QZCertificationSubmitControllerDelegate {
public:
    virtual ~QZCertificationSubmitControllerDelegate() = default;
    // The page's button was tapped; the flag is the result it shows.
    virtual void certificationSubmitController(QZCertificationSubmitController *controller,
                                               bool isCertificateSuccess) = 0;
};

// The result page of the certification screen: the name and the masked ID-card number that were
// sent, and a button that ends the certification after a success ("我知道了") or leads back to
// the form after a failure ("重新提交").
class QZCertificationSubmitController : public QZBaseViewController {
    Q_OBJECT
public:
    QZCertificationSubmitController();

    void setDelegate(QZCertificationSubmitControllerDelegate *delegate) { delegate_ = delegate; }
    // The result to show: set by the certification screen before the page is shown.
    void setResult(bool isCertificateSuccess, const QVariantMap &certificateSuccessDataSource);
    bool isCertificateSuccess() const { return isCertificateSuccess_; }
    const QVariantMap &certificateSuccessDataSource() const { return certificateSuccessDataSource_; }

    // The first 3 characters of an ID-card number, ten asterisks and its last 4.
    static QString maskedIdCardNumber(const QString &idCard);

    QLabel *realNameLabel() const { return realNameLabel_; }
    QLabel *ID_cardNumberLabel() const { return ID_cardNumberLabel_; }
    QZHighlightButton *submitButton() const { return submitButton_; }

public slots:
    void clickSubmitButton();

protected:
    void initializeAppearance() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void showResult();

    WeakDelegate<QZCertificationSubmitControllerDelegate> delegate_;
    bool isCertificateSuccess_ = false;
    QVariantMap certificateSuccessDataSource_;
    QPointer<QWidget> subBackgroundView_;
    QPointer<QLabel> nameTitleLabel_;
    QPointer<QLabel> idTitleLabel_;
    QPointer<QLabel> realNameLabel_;
    QPointer<QLabel> ID_cardNumberLabel_;
    QPointer<QZHighlightButton> submitButton_;
};
