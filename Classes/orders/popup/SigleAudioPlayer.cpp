/*
 * Keeps one player of clips for the whole app. Each start stops and drops the previous
 * AudioPlayer. The end of a clip is reported to clipOwner_, which is fixed when the clip starts,
 * not to whoever is the delegate later. Tickets from requestClip let a clip that had to be fetched
 * play only if no stop or newer request came in between.
 */
#include "SigleAudioPlayer.h"

#include "AudioPlayer.h"
#include "KJVioceView.h"

#include <QCoreApplication>

SingleAudioPlayerDelegate::~SingleAudioPlayerDelegate() = default;

SigleAudioPlayer::SigleAudioPlayer() : QObject(QCoreApplication::instance()) {}

SigleAudioPlayer &SigleAudioPlayer::sharedPlayer()
{
    static SigleAudioPlayer *player = new SigleAudioPlayer;
    return *player;
}

bool SigleAudioPlayer::playAudioWithFilePath(const QString &path)
{
    pendingTicket_ = 0;
    clipOwner_ = delegate_.get();
    return start(path);
}

bool SigleAudioPlayer::start(const QString &path)
{
    if (player_) {
        player_->stop();
        player_->deleteLater();
    }
    currentFile_ = path;
    player_ = AudioPlayer::create(this);
    // The lambda keeps the player it was made for, so a finished signal from a replaced player is
    // ignored and cannot end the newer clip.
    connect(player_, &AudioPlayer::finished, this, [this, player = player_.data()](bool) {
        if (player != player_)
            return;
        player->stop();
        ended();
    });
    if (player_->playFile(path))
        return true;
    // A file that will not open still reports the end, so its owner stops animating.
    ended();
    return false;
}

void SigleAudioPlayer::ended()
{
    // clipOwner_ is cleared before the callback runs. An owner that starts another clip inside the
    // callback therefore keeps the new ownership.
    SingleAudioPlayerDelegate *owner = clipOwner_.get();
    clipOwner_ = nullptr;
    if (owner)
        owner->singlePlayerDidFinishPlayAudio();
}

KJVioceView *SigleAudioPlayer::lastObject() const { return static_cast<KJVioceView *>(lastObject_.data()); }

bool SigleAudioPlayer::isPlaying() const { return player_ && player_->isPlaying(); }

void SigleAudioPlayer::stopPlay()
{
    pendingTicket_ = 0;
    clipOwner_ = nullptr;
    if (player_)
        player_->stop();
}

quint64 SigleAudioPlayer::requestClip(KJVioceView *bubble)
{
    stopPlay();
    delegate_ = bubble;
    lastObject_ = bubble;
    clipOwner_ = bubble;
    // Tickets start at 1, so 0 always means nothing is waiting. For example, two requests return 1
    // and then 2, and playRequestedClip(1, …) is refused.
    pendingTicket_ = nextTicket_++;
    return pendingTicket_;
}

bool SigleAudioPlayer::playRequestedClip(quint64 ticket, const QString &path)
{
    if (ticket == 0 || ticket != pendingTicket_)
        return false;
    pendingTicket_ = 0;
    return start(path);
}

void SigleAudioPlayer::requestedClipFailed(quint64 ticket)
{
    if (ticket == 0 || ticket != pendingTicket_)
        return;
    pendingTicket_ = 0;
    ended();
}
