#include "AudioPlayer.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

namespace {
AudioPlayer::Factory &installedFactory()
{
    static AudioPlayer::Factory factory;
    return factory;
}

QUrl urlForPath(const QString &path)
{
    if (path.startsWith(QLatin1String(":/")))
        return QUrl(QStringLiteral("qrc") + path);
    if (path.startsWith(QLatin1String("qrc:/")))
        return QUrl(path);
    return QUrl::fromLocalFile(path);
}

QString filePathOf(const QString &path)
{
    return path.startsWith(QLatin1String("qrc:/")) ? path.mid(3) : path;
}
} // namespace

AudioPlayer *AudioPlayer::create(QObject *parent)
{
    if (const auto &factory = installedFactory())
        return factory(parent);
    return new MediaAudioPlayer(parent);
}

void AudioPlayer::setFactory(Factory factory) { installedFactory() = std::move(factory); }

MediaAudioPlayer::MediaAudioPlayer(QObject *parent) : AudioPlayer(parent) {}

MediaAudioPlayer::~MediaAudioPlayer()
{
    // The media back end takes its decoder down with the source, while the player is whole: a
    // player deleted with a decoder still in place can call back into itself half destroyed.
    stop();
    delete player_;
}

// The media player is made on first use: making one starts the media backend.
void MediaAudioPlayer::ensurePlayer()
{
    if (player_)
        return;
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            end(true);
        else if (status == QMediaPlayer::InvalidMedia)
            end(false);
    });
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &) {
        if (error != QMediaPlayer::NoError)
            end(false);
    });
}

bool MediaAudioPlayer::playFile(const QString &path)
{
    if (path.isEmpty() || !QFile::exists(filePathOf(path)))
        return false;
    stop();
    ensurePlayer();
    playing_ = true;
    player_->setSource(urlForPath(path));
    player_->play();
    return true;
}

bool MediaAudioPlayer::playData(const QByteArray &wav)
{
    if (wav.isEmpty())
        return false;
    stop();
    ensurePlayer();
    buffer_ = new QBuffer(this);
    buffer_->setData(wav);
    buffer_->open(QIODevice::ReadOnly);
    playing_ = true;
    player_->setSourceDevice(buffer_, QUrl(QStringLiteral("speech.wav")));
    player_->play();
    return true;
}

void MediaAudioPlayer::stop()
{
    playing_ = false;
    if (player_) {
        player_->stop();
        player_->setSource(QUrl());
    }
    if (buffer_) {
        buffer_->deleteLater();
        buffer_ = nullptr;
    }
}

void MediaAudioPlayer::end(bool successfully)
{
    if (!playing_)
        return;
    playing_ = false;
    emit finished(successfully);
}
