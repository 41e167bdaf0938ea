#pragma once

#include "Clock.h"
#include "SigleAudioPlayer.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class BoxView;
class QLabel;

// The passenger's voice message: a bubble with a speaker symbol. A tap plays the clip through the
// one clip player of the app (fetching it into the cache first when it is not there) and animates
// the symbol until the clip ends; starting one bubble stops any other.
//
// Owners set it up with the three frames (standardAnimationItems()) and the order's "sound_url",
// colour contentView() to suit their screen, and may start it themselves with tapAction().
class KJVioceView : public QWidget, public SingleAudioPlayerDelegate {
    Q_OBJECT
public:
    static constexpr double kAnimationCycle = 1.0;   // seconds for one pass over the frames

    explicit KJVioceView(QWidget *parent = nullptr);
    ~KJVioceView() override;

    // "chat_message_voice_other1", "chat_message_voice_other2", "chat_message_voice_other3".
    static QList<QPixmap> standardAnimationItems();

    // Keeps the frames, shows the still symbol and makes the bubble the clip player's delegate.
    void settingWithAnimationItemArray(const QList<QPixmap> &frames);
    void setSoundURLString(const QString &soundUrl) { soundURLString_ = soundUrl; }
    QString soundURLString() const { return soundURLString_; }

    // Plays the clip. `sender` is the driver's tap (any non-null object) or nullptr when the owner
    // starts the clip itself. On the bubble whose clip is playing, the driver's tap stops it, and the
    // owner's start leaves it playing.
    void tapAction(QObject *sender = nullptr);

    BoxView *contentView() const { return contentView_; }
    QLabel *imageView() const { return imageView_; }
    bool isAnimating() const { return animation_ != nullptr; }
    // The frame now shown (0-based); the last frame when still.
    int currentFrame() const { return frame_; }

    void singlePlayerDidFinishPlayAudio() override;

    QSize sizeHint() const override { return QSize(90, 34); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void downloadAndPlayTheAudio();
    void startAnimating();
    void stopAnimating();
    void showFrame(int frame);

    BoxView *contentView_ = nullptr;
    QLabel *imageView_ = nullptr;
    QList<QPixmap> annimationArray_;
    QString soundURLString_;
    QPointer<Timer> animation_;
    int frame_ = 0;
    bool pressed_ = false;
};
