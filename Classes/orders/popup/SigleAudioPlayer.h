#pragma once

#include "AudioPlayer.h"
#include "WeakDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>

class KJVioceView;

// Told when the clip it started has ended. Optional.
class SingleAudioPlayerDelegate {
public:
    virtual ~SingleAudioPlayerDelegate();
    virtual void singlePlayerDidFinishPlayAudio() {}
};

// The one player of passenger voice clips in the whole app: starting a clip ends the one before.
//
// The end of a clip is told to the delegate that started it (the bubble that is playing), even when
// another bubble has made itself the delegate meanwhile; a clip that cannot be played ends at once
// and is told the same way, so a bubble never keeps animating for a clip that is not playing.
class SigleAudioPlayer : public QObject {
    Q_OBJECT
public:
    static SigleAudioPlayer &sharedPlayer();

    // Ends the current clip and plays the file once for the current delegate. False when the file
    // cannot be opened (nothing plays; the delegate hears the end).
    bool playAudioWithFilePath(const QString &path);
    bool isPlaying() const;
    // Stops the current clip, without an end report, and drops a clip that was on its way.
    void stopPlay();

    void setDelegate(SingleAudioPlayerDelegate *delegate) { delegate_ = delegate; }
    SingleAudioPlayerDelegate *delegate() const { return delegate_.get(); }
    // The bubble that started the current (or last) clip.
    KJVioceView *lastObject() const;

    // A bubble's clip that must be fetched first: the current clip ends, the bubble becomes the
    // delegate and the last object, and the returned ticket later plays the clip only while no
    // other clip was asked for since.
    quint64 requestClip(KJVioceView *bubble);
    bool playRequestedClip(quint64 ticket, const QString &path);
    // The fetch failed: the bubble that asked hears the end, when its request is still the latest.
    void requestedClipFailed(quint64 ticket);
    // Playing, or a requested clip on its way.
    bool isBusy() const { return isPlaying() || pendingTicket_ != 0; }

    // The file player of the current clip (tests).
    AudioPlayer *player() const { return player_; }
    QString currentFile() const { return currentFile_; }

private:
    SigleAudioPlayer();
    bool start(const QString &path);
    void ended();

    QPointer<AudioPlayer> player_;
    QPointer<QObject> lastObject_;   // a KJVioceView
    WeakDelegate<SingleAudioPlayerDelegate> delegate_;
    WeakDelegate<SingleAudioPlayerDelegate> clipOwner_;   // who hears the end of the current clip
    QString currentFile_;
    quint64 nextTicket_ = 1;
    quint64 pendingTicket_ = 0;
};
