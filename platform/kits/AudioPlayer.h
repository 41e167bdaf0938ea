#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

// Plays one sound at a time: a shipped resource (":/sounds/take_suc.mp3"), a file, or a WAV held in
// memory. The product plays through Qt Multimedia; tests install a factory that records instead.
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<AudioPlayer *(QObject *parent)>;

    // A new player made by the installed factory (Qt Multimedia when none is installed).
    static AudioPlayer *create(QObject *parent = nullptr);
    // Tests: every later create() uses `factory`; an empty one goes back to Qt Multimedia.
    static void setFactory(Factory factory);

    // Starts the sound, replacing whatever this player was playing. False, and nothing plays, when
    // the file or resource does not exist.
    virtual bool playFile(const QString &path) = 0;
    virtual bool playData(const QByteArray &wav) = 0;
    // Stops without a finished() report.
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

signals:
    // Once a sound has played to its end (true) or could not be decoded or played (false).
    void finished(bool successfully);

protected:
    using QObject::QObject;
};

class QMediaPlayer;
class QAudioOutput;
class QBuffer;

// The product's player over QMediaPlayer (GStreamer backend).
class MediaAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit MediaAudioPlayer(QObject *parent = nullptr);
    ~MediaAudioPlayer() override;

    bool playFile(const QString &path) override;
    bool playData(const QByteArray &wav) override;
    void stop() override;
    bool isPlaying() const override { return playing_; }

private:
    void ensurePlayer();
    void end(bool successfully);

    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
    QBuffer *buffer_ = nullptr;
    bool playing_ = false;
};
