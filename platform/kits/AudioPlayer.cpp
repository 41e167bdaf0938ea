#include "AudioPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

Q_LOGGING_CATEGORY(lcAudio, "ouxun.audio", QtInfoMsg)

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

QLoggingCategory::CategoryFilter previousFilter = nullptr;

void withoutPlayerWarnings(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "qt.multimedia.player") == 0)
        category->setEnabled(QtWarningMsg, false);
}

QtMessageHandler outerHandler = nullptr;

// The sound server's client says once that it found no server; the line below says what that means.
void withoutSoundServerNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("PulseAudioService:")))
        return;
    outerHandler(type, context, message); // never null: Qt hands back its default handler
}

// Without an audio output the media back end still plays each sound to its end (so the speech
// queue goes on), but warns twice for every one that it found no sink: one line says so instead.
void noteMissingOutputOnce()
{
    // Asked once, at the first sound: asking starts the sound server's client.
    static const bool checked = [] {
        outerHandler = qInstallMessageHandler(withoutSoundServerNotice);
        const bool none = QMediaDevices::audioOutputs().isEmpty();
        qInstallMessageHandler(outerHandler);
        if (none) {
            qCInfo(lcAudio) << "no audio output: sounds play silently";
            previousFilter = QLoggingCategory::installFilter(withoutPlayerWarnings);
        }
        return true;
    }();
    Q_UNUSED(checked);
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
    noteMissingOutputOnce();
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
    // The back end feeds a device from queued calls: closed first, it has nothing left to push into
    // the stream that stopping takes down (else it pushes anyway and warns that the state is wrong).
    if (buffer_)
        buffer_->close();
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
