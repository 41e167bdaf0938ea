#pragma once

#include "AudioPlayer.h"

#include <QObject>
#include <QPointer>
#include <QString>

class KJAudioHelperDelegate {
public:
    virtual ~KJAudioHelperDelegate();
    virtual void playerDidFinishPlayAudio() {}
};

// Plays the app's short sound cues (shipped as ":/sounds/<name>.mp3"), only while the stored
// driver's sound switch is on. Each owner has its own; a new cue replaces this owner's last one.
class KJAudioHelper : public QObject {
    Q_OBJECT
public:
    explicit KJAudioHelper(QObject *parent = nullptr);

    // "take_suc", "order_complete", "new_now_order", "new_reserva_order".
    void playMp3WithName(const QString &name);
    // A sound file by its path, whatever the sound switch says.
    void playAudioWithPath(const QString &path);
    bool isPlaying() const;
    void stop();

    void setDelegate(KJAudioHelperDelegate *delegate) { delegate_ = delegate; }
    KJAudioHelperDelegate *delegate() const { return delegate_; }
    AudioPlayer *player() const { return player_; }

    static QString resourcePath(const QString &name);

private:
    void play(const QString &path);

    QPointer<AudioPlayer> player_;
    KJAudioHelperDelegate *delegate_ = nullptr; // not owned
};
