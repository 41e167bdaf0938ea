#pragma once

#include "Button.h"
#include "Clock.h"
#include "QZAdvertisementDetailControllerDelegate.h"
#include "ViewController.h"

#include <QLabel>
#include <QPointer>


// The launch advertisement: the stored advertisement's image over the whole screen for its
// duration, a skip button once the image fetch has ended, its web page on a tap. Then the root
// screen takes over.
class QZAdvertisementController : public ViewController, public QZAdvertisementDetailControllerDelegate {
    Q_OBJECT
public:
    // Without a stored duration the countdown runs from this.
    static constexpr int kDefaultCountdown = 4;
    static constexpr double kTickInterval = 1.0;

    QZAdvertisementController();

    // The countdown counter, one for the whole process.
    static int countdown();
    // "http://<api host>/taxi_admin/<pic_url>".
    static QString imageAddress(const QString &picUrl);

    QLabel *theBannerImage() const { return theBannerImage_; }
    Button *jumpButton() const { return jumpButton_; }
    bool isAutomaticDismissLodingBanner() const { return isAutomaticDismissLodingBanner_; }
    bool isCountingDown() const { return countdownTimer_ != nullptr; }

    bool prefersStatusBarHidden() const override { return true; }

    // Back from the web page: the countdown starts again in full.
    void advertisementDetailController(QZAdvertisementDetailController *page, QAbstractButton *button) override;

public slots:
    void automaticDismissSelf();
    void automaticDismissLodingBanner();
    void tapBanner();
    void clickJumpButton();
    void dismissAdvertisementController();

protected:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initializeAppearance();
    void stopCountdown();
    void layoutViews();

    QPointer<QLabel> theBannerImage_;
    QPointer<Button> jumpButton_;
    QPointer<Timer> countdownTimer_;
    QPointer<Timer> firstTick_;
    bool isAutomaticDismissLodingBanner_ = false;
    bool pressedOnBanner_ = false;
    bool ended_ = false;
};
