/*
 * A speaker bubble that plays one voice clip through the shared SigleAudioPlayer and cycles its
 * symbol through the frames while that clip plays. Owners first call
 * settingWithAnimationItemArray, which keeps the frames and makes the bubble the player's
 * delegate, then give it the clip's URL. A left press and a release that Touch::endsTapInside
 * accepts count as the driver's tap and go to tapAction. tapAction stops this bubble's clip, or
 * stills any other bubble, starts its own animation and asks the player for the clip, from the
 * cache path or after a fetch. The player's finish call stills the symbol on its last frame.
 */
#include "KJVioceView.h"

#include "BoxView.h"
#include "Clock.h"
#include "Images.h"
#include "Label.h"
#include "Touch.h"
#include "VoiceClipCache.h"

#include <QLabel>
#include <QMouseEvent>

namespace {
constexpr int kSymbolSize = 20;
constexpr int kSymbolLeft = 10;
} // namespace

KJVioceView::KJVioceView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voiceView"));
    contentView_ = new BoxView(this);
    contentView_->setObjectName(QStringLiteral("voiceContentView"));
    contentView_->setCornerRadius(5);
    // Presses pass through the box to the bubble itself, so mousePressEvent and mouseReleaseEvent
    // see every tap on it.
    contentView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    imageView_ = new Label(contentView_);
    imageView_->setObjectName(QStringLiteral("voiceImageView"));
    imageView_->setScaledContents(true);
    // The symbol is a 20×20 square; resizeEvent centres it vertically 10 px from the left, e.g. at
    // the 34 px hint height it sits at y (34 − 20) / 2 = 7.
    imageView_->resize(kSymbolSize, kSymbolSize);
    setCursor(Qt::PointingHandCursor);
}

KJVioceView::~KJVioceView() = default;

QList<QPixmap> KJVioceView::standardAnimationItems()
{
    return {imageNamed(QStringLiteral("chat_message_voice_other1")),
            imageNamed(QStringLiteral("chat_message_voice_other2")),
            imageNamed(QStringLiteral("chat_message_voice_other3"))};
}

void KJVioceView::settingWithAnimationItemArray(const QList<QPixmap> &frames)
{
    annimationArray_ = frames;
    imageView_->setPixmap(imageNamed(QStringLiteral("chat_message_voice_other3")));
    // frame_ marks the still state as the last index, or −1 for an empty list, which showFrame
    // then ignores.
    frame_ = int(frames.size()) - 1;
    SigleAudioPlayer::sharedPlayer().setDelegate(this);
}

void KJVioceView::resizeEvent(QResizeEvent *)
{
    contentView_->setGeometry(rect());
    imageView_->move(kSymbolLeft, (height() - kSymbolSize) / 2);
}

void KJVioceView::mousePressEvent(QMouseEvent *event)
{
    // Only a left-button press arms the tap; the release checks and clears this flag.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void KJVioceView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = pressed_ && Touch::endsTapInside(this, event);
    pressed_ = false;
    event->accept();
    if (tap)
        tapAction(this);
}

void KJVioceView::tapAction(QObject *sender)
{
    SigleAudioPlayer &player = SigleAudioPlayer::sharedPlayer();
    // Both the driver's stop and the owner's start return here, so a clip already playing on this
    // bubble is never requested again.
    if (player.lastObject() == this && player.isBusy()) {
        if (sender) {
            player.stopPlay();
            stopAnimating();
        }
        return;
    }
    // Without a URL nothing is requested and the symbol stays still.
    if (soundURLString_.isEmpty())
        return;
    // The other bubble is stilled here because this request takes over the single player.
    if (KJVioceView *other = player.lastObject(); other && other != this)
        other->stopAnimating();
    // Animating first: a clip that cannot be played reports its end at once, which stills the symbol.
    startAnimating();
    downloadAndPlayTheAudio();
}

void KJVioceView::downloadAndPlayTheAudio()
{
    SigleAudioPlayer &player = SigleAudioPlayer::sharedPlayer();
    // The ticket is taken before the cache lookup, so the cached path and the fetched path both
    // play under the same request.
    const quint64 ticket = player.requestClip(this);
    const QString cached = VoiceClipCache::cachedPath(soundURLString_);
    if (!cached.isEmpty()) {
        player.playRequestedClip(ticket, cached);
        return;
    }
    // The player, not the bubble, waits for the download: a clip asked for plays even when its
    // bubble has gone meanwhile, unless another clip was asked for since.
    VoiceClipCache::shared().fetch(soundURLString_, &player, [ticket](const QString &path) {
        SigleAudioPlayer &p = SigleAudioPlayer::sharedPlayer();
        if (path.isEmpty())
            p.requestedClipFailed(ticket);
        else
            p.playRequestedClip(ticket, path);
    });
}

void KJVioceView::singlePlayerDidFinishPlayAudio() { stopAnimating(); }

void KJVioceView::startAnimating()
{
    // Any running timer is invalidated first so a restart never runs two timers at once.
    if (animation_)
        animation_->invalidate();
    if (annimationArray_.isEmpty())
        return;
    showFrame(0);
    // Each frame lasts one cycle divided by the frame count, e.g. 1.0 s over 3 frames gives 1/3 s,
    // stepping 0, 1, 2, 0, and so on.
    const double step = kAnimationCycle / double(annimationArray_.size());
    animation_ = Timer::start(step, true, this, [this] { showFrame((frame_ + 1) % int(annimationArray_.size())); });
}

void KJVioceView::stopAnimating()
{
    if (!animation_)
        return;
    animation_->invalidate();
    animation_ = nullptr;
    // Stopping shows the last frame, the still symbol that currentFrame reports.
    showFrame(int(annimationArray_.size()) - 1);
}

void KJVioceView::showFrame(int frame)
{
    // Out-of-range indexes are ignored, so an empty frame list never reaches at().
    if (frame < 0 || frame >= annimationArray_.size())
        return;
    frame_ = frame;
    imageView_->setPixmap(annimationArray_.at(frame));
}
