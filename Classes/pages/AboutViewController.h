#pragma once

#include "QZBaseBackViewController.h"

#include <QLabel>
#include <QPointer>

// "关于": the app's logo, its version and the service hotline; a tap on the hotline asks the phone
// to call it, where the device can make calls.
class AboutViewController : public QZBaseBackViewController {
    Q_OBJECT
public:
    AboutViewController();

    QLabel *logo() const { return logo_; }
    QLabel *version() const { return version_; }
    QLabel *phone() const { return phone_; }

public slots:
    void callPhoneGesture();

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutViews();

    QPointer<QLabel> logo_;
    QPointer<QLabel> name_;
    QPointer<QLabel> version_;
    QPointer<QLabel> phone_;
    QPointer<QLabel> copyright_;
};
