#pragma once

#include "AudioPlayer.h"

#include <QList>
#include <QPointer>

// A player for tests: plays nothing, records every sound it is asked to play in one log shared by
// all recording players, and finishes when the test says so (or at once, when set to).
class RecordingAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    struct Entry {
        QString path;        // the file or resource; empty for sound held in memory
        QByteArray data;     // the WAV bytes of sound held in memory
        QPointer<RecordingAudioPlayer> player;
    };

    // Makes every later AudioPlayer::create() a recording player and empties the log.
    static void install();
    // Back to Qt Multimedia.
    static void uninstall();

    static QList<Entry> log();
    // The resource names played, in order, for the files under ":/sounds/" without their extension.
    static QStringList playedCues();
    static int playedDataCount();
    static void clearLog();

    // With auto-finish on (the default), each sound reports its end on the next pass of the event
    // loop; with it off, sounds play until finishAll() or failAll().
    static void setAutoFinish(bool on);
    static void finishAll();
    static void failAll();
    // Players now playing.
    static QList<RecordingAudioPlayer *> playing();

    using AudioPlayer::AudioPlayer;
    ~RecordingAudioPlayer() override;

    bool playFile(const QString &path) override;
    bool playData(const QByteArray &wav) override;
    void stop() override;
    bool isPlaying() const override { return playing_; }
    void finish(bool successfully);

private:
    void started();
    bool playing_ = false;
    quint64 sound_ = 0;
};
