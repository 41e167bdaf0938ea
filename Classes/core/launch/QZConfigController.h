#pragma once

#include "QZBaseViewController.h"
#include "QZUserInformationModel.h"

#include <QLabel>
#include <QPointer>
#include <optional>

class PhoneScreen;

// The launch page: the app's first screen, a full-screen launch image. One second after it is set
// up it decides once where the app goes: to the login (no driver stored), to the launch
// advertisement (due at most once a day per advertisement version, inside its time window), or to
// the root screen.
class QZConfigController : public QZBaseViewController {
    Q_OBJECT
public:
    static constexpr const char *kRecordAdvertisementInformationKey = "recordAdvertisementInformation";
    static constexpr double kDecisionDelay = 1.0;

    QZConfigController();

    // The launch image of a screen by its current mode in pixels ("iPhone5s_new" for any other).
    static QString launchImageNameForScreen(const PhoneScreen &screen);
    // The key of an advertisement shown now: "yyyy-MM-dd" of the current local time, "-", its version.
    static QString advertisementKey(const QString &currentTime, const QString &version);

    // The driver record as it stood when the page was set up.
    const std::optional<QZUserInformationModel> &user_info() const { return user_info_; }
    QLabel *theBackgroundImageView() const { return theBackgroundImageView_; }

    bool prefersStatusBarHidden() const override { return true; }

public slots:
    void checkLoginStatus();

signals:
    // Tests and the start-up benchmark: the page drew its first frame.
    void firstFramePainted();

protected:
    void initializeAppearance() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::optional<QZUserInformationModel> user_info_;
    QPointer<QLabel> theBackgroundImageView_;
    bool decided_ = false;
    bool painted_ = false;
};
