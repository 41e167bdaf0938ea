/*
 * Stands in for the audio player in tests. install makes AudioPlayer's factory build recording
 * players, and every play from any of them appends to one shared log. A sound stays playing until
 * finish runs, either queued by started when auto-finish is on or through finishAll and failAll.
 * players() tracks the instances by weak pointer for playing().
 */
#include "RecordingAudioPlayer.h"

#include <QFile>
#include <QFileInfo>

namespace {
QList<RecordingAudioPlayer::Entry> &entries()
{
    static QList<RecordingAudioPlayer::Entry> list;
    return list;
}
QList<QPointer<RecordingAudioPlayer>> &players()
{
    static QList<QPointer<RecordingAudioPlayer>> list;
    return list;
}
bool autoFinish = true;
quint64 nextSound = 1;
} // namespace

void RecordingAudioPlayer::install()
{
    clearLog();
    autoFinish = true;
    AudioPlayer::setFactory([](QObject *parent) { return new RecordingAudioPlayer(parent); });
}

void RecordingAudioPlayer::uninstall() { AudioPlayer::setFactory({}); }

QList<RecordingAudioPlayer::Entry> RecordingAudioPlayer::log() { return entries(); }

QStringList RecordingAudioPlayer::playedCues()
{
    QStringList names;
    for (const Entry &e : std::as_const(entries())) {
        if (e.path.startsWith(QLatin1String(":/sounds/")))
            names << QFileInfo(e.path).completeBaseName();
    }
    return names;
}

int RecordingAudioPlayer::playedDataCount()
{
    // Sounds handed over as bytes are the entries whose path is empty.
    return int(std::count_if(entries().begin(), entries().end(), [](const Entry &e) { return e.path.isEmpty(); }));
}

void RecordingAudioPlayer::clearLog() { entries().clear(); }

void RecordingAudioPlayer::setAutoFinish(bool on) { autoFinish = on; }

QList<RecordingAudioPlayer *> RecordingAudioPlayer::playing()
{
    QList<RecordingAudioPlayer *> out;
    for (const auto &p : std::as_const(players())) {
        if (p && p->playing_)
            out << p.data();
    }
    return out;
}

void RecordingAudioPlayer::finishAll()
{
    // playing() returns a snapshot, so slots that start or stop sounds while finished is being
    // emitted do not disturb this loop.
    for (RecordingAudioPlayer *p : playing())
        p->finish(true);
}

void RecordingAudioPlayer::failAll()
{
    for (RecordingAudioPlayer *p : playing())
        p->finish(false);
}

RecordingAudioPlayer::~RecordingAudioPlayer()
{
    players().removeIf([this](const QPointer<RecordingAudioPlayer> &p) { return p.isNull() || p.data() == this; });
}

bool RecordingAudioPlayer::playFile(const QString &path)
{
    // A "qrc:/x.wav" URL becomes the resource path ":/x.wav", which QFile can open; the log keeps
    // that form.
    const QString file = path.startsWith(QLatin1String("qrc:/")) ? path.mid(3) : path;
    if (path.isEmpty() || !QFile::exists(file))
        return false;
    entries().append({file, {}, this});
    started();
    return true;
}

bool RecordingAudioPlayer::playData(const QByteArray &wav)
{
    if (wav.isEmpty())
        return false;
    entries().append({{}, wav, this});
    started();
    return true;
}

void RecordingAudioPlayer::started()
{
    playing_ = true;
    // Each sound gets a fresh number, so a queued auto-finish for an earlier sound finds sound_
    // changed and leaves the new sound playing.
    const quint64 sound = sound_ = nextSound++;
    if (!players().contains(this))
        players().append(this);
    if (autoFinish) {
        QPointer<RecordingAudioPlayer> self(this);
        QMetaObject::invokeMethod(
            this, [self, sound] {
                if (self && self->playing_ && self->sound_ == sound)
                    self->finish(true);
            },
            Qt::QueuedConnection);
    }
}

// Stopping ends play silently: finished is not emitted, and a later finish does nothing.
void RecordingAudioPlayer::stop() { playing_ = false; }

void RecordingAudioPlayer::finish(bool successfully)
{
    if (!playing_)
        return;
    playing_ = false;
    emit finished(successfully);
}
