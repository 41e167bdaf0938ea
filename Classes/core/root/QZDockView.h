#pragma once

#include "Button.h"
#include "QZReceiveOederSettingModel.h"
#include "QZUserInformationModel.h"

#include <QPointer>
#include <QWidget>

class Animation;
class QLabel;

// The duty circle: a round view that carries the circle's picture and title, turns as a whole
// about its centre (the root pager turns it while the pages move) and reports a tap. It draws the
// picture and the title of its two labels itself, turned with it.
class QZDockCircleView : public QWidget {
    Q_OBJECT
public:
    explicit QZDockCircleView(QWidget *parent = nullptr);

    // The labels that hold the picture and the title, children of the circle.
    void setContent(QLabel *picture, QLabel *title);

    // Clockwise on screen, in radians.
    void setRotation(double radians);
    double rotation() const { return rotation_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double rotation_ = 0;
    bool pressed_ = false;
    QPointer<QLabel> picture_;
    QPointer<QLabel> title_;
};

// The on-duty highlight behind the circle: a band that fades and folds to its vertical centre
// line when the driver goes off duty.
class QZDockHighlightView : public QWidget {
    Q_OBJECT
public:
    explicit QZDockHighlightView(QWidget *parent = nullptr);

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    double horizontalScale() const { return horizontalScale_; }
    void setHorizontalScale(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double alpha_ = 1;
    double horizontalScale_ = 1;
};

// A round switch of the dock: its image over its caption.
class QZDockSwitchButton : public Button {
    Q_OBJECT
public:
    explicit QZDockSwitchButton(QWidget *parent = nullptr);

protected:
    QRectF imageRectForContentRect(const QRectF &content) const override;
    QRectF titleRectForContentRect(const QRectF &content) const override;
};

// The strip at the bottom of the root pager: the duty circle (a tap goes on or off duty), the
// occupied switch (selected: occupied) and the sound switch (selected: muted). Every change sets the
// duty code of the run-time state, which the real-time channel reports, and stores the driver's five
// order-receiving settings; the sound switch also tells the speech queue. Built, it shows and
// applies the stored settings.
class QZDockView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 96;
    static constexpr double kCircleAnimationDuration = 0.38;

    explicit QZDockView(const QRect &frame = QRect(), QWidget *parent = nullptr);

    // Keeps the position; the width is always the screen's and the height 96.
    void setFrame(const QRect &frame);
    QRect frame() const { return geometry(); }

    QZDockCircleView *circleBackgroundView() const { return circleBackgroundView_; }
    QLabel *circleImageView() const { return circleImageView_; }
    QLabel *circleTitleLabel() const { return circleTitleLabel_; }
    QZDockHighlightView *selectedBackgroundView() const { return selectedBackgroundView_; }
    QZDockSwitchButton *emptyCarButton() const { return emptyCarButton_; }
    QZDockSwitchButton *playSoundButton() const { return playSoundButton_; }

    bool isWork() const { return isWork_; }
    bool isEmptyCar() const { return isEmptyCar_; }
    bool isPlaySound() const { return isPlaySound_; }
    const QZUserInformationModel &user_info() const { return user_info_; }
    const QZReceiveOederSettingModel &receiveOederSettingModel() const { return receiveOederSettingModel_; }

    // The duty code of the two flags: 1 on duty and empty, 2 on duty and occupied, 3 off duty and
    // empty, 4 off duty and occupied.
    static QString driverStateCode(bool isWork, bool isEmptyCar);
    // The stored settings with every missing key filled with its default.
    static QZReceiveOederSettingModel completedSettings(const QVariantMap &stored);

public slots:
    void tapCircleViewGestureRecognizer();
    void clickEmptyCarButton();
    void clickPlaySoundButton();

public:
    void modifyReceiveOederSettingWithisWork(bool isWork, bool isEmptyCar, bool isPlaySound);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void loadInterface();
    void configShowDockView();
    void layoutControls();

    QZDockCircleView *circleBackgroundView_ = nullptr;
    QLabel *circleImageView_ = nullptr;
    QLabel *circleTitleLabel_ = nullptr;
    QZDockHighlightView *selectedBackgroundView_ = nullptr;
    QZDockSwitchButton *emptyCarButton_ = nullptr;
    QZDockSwitchButton *playSoundButton_ = nullptr;

    QZUserInformationModel user_info_;
    QZReceiveOederSettingModel receiveOederSettingModel_;
    bool isWork_ = false;
    bool isEmptyCar_ = false;
    bool isPlaySound_ = false;
    QPointer<Animation> highlightAnimation_;
};
