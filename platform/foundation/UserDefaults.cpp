#include "UserDefaults.h"

#include "AppFolders.h"
#include "Clock.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace {
std::unique_ptr<UserDefaults> &instance()
{
    static std::unique_ptr<UserDefaults> defaults;
    return defaults;
}

// One writer thread, so that background writes reach the file in the order they were asked for.
QThreadPool &writer()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}
// QSettings writes itself to disk from the event loop right after every change. Those writes are
// held back here; the flush below does them off this thread.
class AutoSyncFilter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override { return event->type() == QEvent::UpdateRequest; }
};

using Entries = QList<QPair<QString, QVariant>>;

// Writes the keys and values as a whole settings file (none at all when there are no keys).
bool writeSettingsFile(const QString &path, const Entries &entries)
{
    QSettings file(path, QSettings::IniFormat);
    file.clear();
    for (const auto &[key, value] : entries)
        file.setValue(key, value);
    file.sync();
    return file.status() == QSettings::NoError;
}

// The settings class's text for the usual defaults, made here: keys of printable ASCII characters
// (no "/", which would open a group) with texts of printable ASCII characters that need no quotes or
// escapes. It writes those as "[General]" and then "key=value" lines in key order, escaping in a key
// every character but letters, digits and "_-." as "%XX". Nothing for anything else (numbers, lists,
// maps, other characters): the settings class makes that text itself.
std::optional<QByteArray> plainIniText(const Entries &entries)
{
    const auto printable = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; };
    const auto plainKey = [&](const QString &key) {
        return !key.isEmpty() && std::all_of(key.begin(), key.end(), [&](QChar c) { return printable(c) && c != u'/'; });
    };
    const auto plainValue = [&](const QVariant &value) {
        if (value.metaType().id() != QMetaType::QString)
            return false;
        const QString text = value.toString();
        const auto needsQuotesOrEscape = [](QChar c) {
            return c == u'"' || c == u'\\' || c == u',' || c == u';' || c == u'=';
        };
        return !text.startsWith(u'@') && !text.startsWith(u' ') && !text.endsWith(u' ')
            && std::all_of(text.begin(), text.end(), [&](QChar c) { return printable(c) && !needsQuotesOrEscape(c); });
    };
    if (entries.isEmpty())
        return QByteArray(); // no keys, no file: written as an empty one
    Entries sorted = entries;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QByteArray text("[General]\n");
    for (const auto &[key, value] : std::as_const(sorted)) {
        if (!plainKey(key) || !plainValue(value))
            return std::nullopt;
        for (QChar c : key) {
            const char ch = char(c.unicode());
            const bool kept = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')
                || ch == '_' || ch == '-' || ch == '.';
            text += kept ? QByteArray(1, ch) : '%' + QByteArray::number(int(ch), 16).toUpper();
        }
        text += '=' + value.toString().toLatin1() + '\n';
    }
    return text;
}

// The file's text as the settings class writes it, made in a private scratch folder in memory
// where the system has one: the settings class syncs every file it writes to the disk, which a
// file there does not pay for.
std::optional<QByteArray> iniText(const Entries &entries)
{
    static QTemporaryDir scratchFolder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                           ? QStringLiteral("/dev/shm/ouxun-defaults-XXXXXX")
                                           : QDir::tempPath() + QStringLiteral("/ouxun-defaults-XXXXXX"));
    if (!scratchFolder.isValid())
        return std::nullopt;
    const QString scratch = scratchFolder.filePath(QStringLiteral("text.ini"));
    if (!writeSettingsFile(scratch, entries))
        return std::nullopt;
    QFile text(scratch);
    if (!text.exists())
        return QByteArray();
    if (!text.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = text.readAll();
    text.close();
    text.remove();
    return bytes;
}

// Writes the given keys and values as the whole file, on the writer thread. Settings objects of one
// file share their pending changes, so the writer uses a file of its own beside it and moves that
// into place in one step. A durable write syncs the file to the disk before the move; a quick one
// is in the file system once moved (an app that crashes next keeps it) and is made durable by the
// flush that follows it. A quick write is on the way of a new order (its pop-up waits for the
// repeat guard to be written), so its text is made without the settings class's file work where
// it can be.
std::shared_future<bool> writeInBackground(const QString &path, const Entries &entries, bool durable)
{
    auto done = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> result = done->get_future().share();
    writer().start([done, path, entries, durable] {
        const QString next = path + QStringLiteral(".next");
        bool ok = false;
        if (durable) {
            ok = writeSettingsFile(next, entries);
            if (ok && !QFile::exists(next)) {
                // With no keys left the settings object writes no file; an empty one stands for it.
                QFile empty(next);
                ok = empty.open(QIODevice::WriteOnly);
            }
        } else {
            std::optional<QByteArray> text = plainIniText(entries);
            if (!text)
                text = iniText(entries);
            if (text) {
                QFile file(next);
                ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(*text) == text->size();
                file.close();
                ok = ok && file.error() == QFileDevice::NoError;
            }
        }
        QFile::setPermissions(next, QFile::ReadOwner | QFile::WriteOwner);
        ok = ok && std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
        done->set_value(ok);
    });
    return result;
}
} // namespace

UserDefaults::UserDefaults()
{
    const QString path = AppFolders::ensure(AppFolders::library() + QStringLiteral("/Preferences"))
        + QStringLiteral("/userDefaults.ini");
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    autoSyncFilter_ = std::make_unique<AutoSyncFilter>();
    settings_->installEventFilter(autoSyncFilter_.get());
}

UserDefaults::~UserDefaults()
{
    // What is still on its way to the disk gets there; the settings object then writes the rest.
    if (lastWrite_.valid())
        lastWrite_.wait();
}

void UserDefaults::scheduleFlush()
{
    if (flushScheduled_)
        return;
    flushScheduled_ = true;
    after(1.0, settings_.get(), [this] {
        flushScheduled_ = false;
        lastWrite_ = writeInBackground(settings_->fileName(), snapshot(), true);
    });
}

QList<QPair<QString, QVariant>> UserDefaults::snapshot() const
{
    QList<QPair<QString, QVariant>> entries;
    for (const QString &key : settings_->allKeys())
        entries.append({key, settings_->value(key)});
    return entries;
}

UserDefaults &UserDefaults::standard()
{
    auto &d = instance();
    if (!d)
        d.reset(new UserDefaults());
    return *d;
}

void UserDefaults::reopen()
{
    auto &d = instance();
    if (d)
        d->settings_->sync();
    d.reset(new UserDefaults());
}

QVariant UserDefaults::value(const QString &key) const { return settings_->value(key); }

QString UserDefaults::string(const QString &key) const
{
    const QVariant v = settings_->value(key);
    return v.isValid() ? v.toString() : QString();
}

bool UserDefaults::contains(const QString &key) const { return settings_->contains(key); }

void UserDefaults::setValue(const QString &key, const QVariant &value)
{
    settings_->setValue(key, value);
    scheduleFlush();
}

void UserDefaults::remove(const QString &key)
{
    settings_->remove(key);
    scheduleFlush();
}

bool UserDefaults::synchronize()
{
    // A background write asked for earlier must not land on top of this one.
    if (lastWrite_.valid())
        lastWrite_.wait();
    settings_->sync();
    QFile::setPermissions(settings_->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return settings_->status() == QSettings::NoError;
}

std::shared_future<bool> UserDefaults::storeInBackground(const QString &key, const QVariant &value)
{
    settings_->setValue(key, value);
    lastWrite_ = writeInBackground(settings_->fileName(), snapshot(), false);
    const std::shared_future<bool> quick = lastWrite_;
    scheduleFlush();
    return quick;
}

QString UserDefaults::filePath() const { return settings_->fileName(); }
