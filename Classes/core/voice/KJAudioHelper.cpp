/*
 * Plays one sound at a time for each helper, replacing the previous player, and tells the delegate
 * when a sound ends successfully. Named cues are skipped unless the current driver's soundState is
 * exactly "1".
 */
#include "KJAudioHelper.h"

#include "AudioPlayer.h"
#include "ReceiveOrederSettingTool.h"

KJAudioHelperDelegate::~KJAudioHelperDelegate() = default;

KJAudioHelper::KJAudioHelper(QObject *parent) : QObject(parent) {}

QString KJAudioHelper::resourcePath(const QString &name) { return QStringLiteral(":/sounds/%1.mp3").arg(name); }

void KJAudioHelper::playMp3WithName(const QString &name)
{
    const QVariantMap settings = ReceiveOrederSettingTool::instance().currentDriverSettings();
    // A missing key, or any value other than "1" such as "0", silences the cue.
    if (settings.value(QStringLiteral("soundState")).toString() != QLatin1String("1"))
        return;
    play(resourcePath(name));
}

void KJAudioHelper::playAudioWithPath(const QString &path) { play(path); }

void KJAudioHelper::play(const QString &path)
{
    if (player_) {
        player_->stop();
        // The old player is stopped and released here. A finished signal it still sends is ignored
        // by the pointer check in the lambda below.
        player_->deleteLater();
    }
    player_ = AudioPlayer::create(this);
    connect(player_, &AudioPlayer::finished, this, [this, player = player_.data()](bool successfully) {
        // The player is captured by value so it can be compared with player_; a late report from a
        // replaced player is dropped.
        if (player != player_ || !successfully) // a sound that could not be decoded is not reported
            return;
        player->stop();
        if (delegate_)
            delegate_->playerDidFinishPlayAudio();
    });
    player_->playFile(path); // a missing file plays nothing
}

bool KJAudioHelper::isPlaying() const { return player_ && player_->isPlaying(); }

void KJAudioHelper::stop()
{
    if (player_)
        player_->stop();
}
