/*
 * Tests the passenger voice clip end to end against a loopback HTTP server and a recording audio
 * player. VoiceClipCache turns a clip URL into a cache file name and a source URL, and its fetch
 * downloads each clip once and hands the cached path to callbacks later from the event loop.
 * KJVioceView bubbles play through the shared SigleAudioPlayer and animate while it plays. Each
 * test gets a fresh home, server and host widget from init, and cleanup waits until no download is
 * pending before it closes the server.
 */
#include "Clock.h"
#include "KJVioceView.h"
#include "LoopbackHttpServer.h"
#include "RecordingAudioPlayer.h"
#include "SigleAudioPlayer.h"
#include "TestHome.h"
#include "VoiceClipCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>

// The passenger voice clip: its cache file names, the download into the cache, the one clip player
// of the app and the bubble that plays and animates.
class VoiceClipTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void cacheNameStaysInTheFolder_data();
    void cacheNameStaysInTheFolder();
    void clipsSharingTheirLastPartsGetTheirOwnFiles();
    void sourceIsTheTaxiFolderOfTheApiServer();
    void successfulDownloadIsCachedOnce();
    void failedDownloadIsNotCached_data();
    void failedDownloadIsNotCached();
    void silentServerTimesOut();
    void cachedClipPlaysWithoutFetching();

    void tapFetchesPlaysAndAnimatesUntilTheEnd();
    void secondBubbleTakesOverTheClip();
    void endReachesThePlayingBubbleAfterAnotherIsSetUp();
    void driverTapStopsAndOwnerStartLeavesPlaying();
    void failedFetchStillsTheBubble();
    void laterTapWinsOverAnEarlierDownload();
    void clipPlaysWhenItsBubbleIsGone();
    void symbolCyclesOncePerSecond();

private:
    KJVioceView *bubble(const QString &soundUrl);
    QString writeCached(const QString &soundUrl, const QByteArray &bytes = "RIFF....WAVE");

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::unique_ptr<QWidget> host_;
};

void VoiceClipTest::init()
{
    home_ = std::make_unique<TestHome>();
    server_ = std::make_unique<LoopbackHttpServer>();
    server_->contentType = "audio/wav";
    // A clip's bytes may look like a JSON escape of half an emoji; they are stored as they came.
    server_->reply = "RIFF-clip-\\ud83d3-bytes";
    // Pointing the API host at the loopback server is what makes sourceUrl resolve to it, as
    // sourceIsTheTaxiFolderOfTheApiServer checks.
    qputenv("OUXUN_API_HOST", server_->hostAndPort().toUtf8());
    RecordingAudioPlayer::install();
    // With auto-finish off, a started clip keeps playing until a test calls finishAll, so tests
    // can inspect the playing state in between.
    RecordingAudioPlayer::setAutoFinish(false);
    // Every bubble is parented to this widget, so resetting it in cleanup deletes them all.
    host_ = std::make_unique<QWidget>();
}

void VoiceClipTest::cleanup()
{
    // The shared player outlives each test, so it is stopped before the bubbles go away.
    SigleAudioPlayer::sharedPlayer().stopPlay();
    host_.reset();
    // A fetch still pending would talk to the server, so the count must reach zero before the
    // server is reset.
    QTRY_COMPARE(VoiceClipCache::shared().pendingDownloads(), 0);
    RecordingAudioPlayer::uninstall();
    server_.reset();
    home_.reset();
}

// Creating a bubble makes it the shared player's delegate, as
// endReachesThePlayingBubbleAfterAnotherIsSetUp checks.
KJVioceView *VoiceClipTest::bubble(const QString &soundUrl)
{
    auto *view = new KJVioceView(host_.get());
    view->resize(view->sizeHint());
    view->settingWithAnimationItemArray(KJVioceView::standardAnimationItems());
    view->setSoundURLString(soundUrl);
    return view;
}

// Writes the bytes straight to the cache path, so a later fetch or tap finds the clip already
// cached; returns an empty string if the file can't be opened.
QString VoiceClipTest::writeCached(const QString &soundUrl, const QByteArray &bytes)
{
    QFile file(VoiceClipCache::cachePath(soundUrl));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return file.fileName();
}

// Rows with "..", a trailing slash, an extension longer than five characters, a space or a query
// keep no extension; the rest keep theirs in lower case.
void VoiceClipTest::cacheNameStaysInTheFolder_data()
{
    QTest::addColumn<QString>("soundUrl");
    QTest::addColumn<QString>("extension");
    QTest::newRow("plain") << "upload/voice/xizhan.wav" << ".wav";
    QTest::newRow("upper-case extension") << "u1/v/1.AMR" << ".amr";
    QTest::newRow("leading slash") << "/voice/1.amr" << ".amr";
    QTest::newRow("no slash") << "clip.mp3" << ".mp3";
    QTest::newRow("no extension") << "u1/v/clip" << "";
    QTest::newRow("climbs out") << "../../../../etc/passwd" << "";
    QTest::newRow("climbs out with a dot") << "a/..%2F..%2Fx/../../.bashrc" << "";
    QTest::newRow("slash in the extension") << "a/b/c.x/" << "";
    QTest::newRow("long extension") << "a/b/c.toolong" << "";
    QTest::newRow("odd extension") << "a/b/c.m p3" << "";
    QTest::newRow("query") << "a/b/c.amr?x=1" << "";
    QTest::newRow("chinese") << "上传/语音/一.amr" << ".amr";
}

void VoiceClipTest::cacheNameStaysInTheFolder()
{
    QFETCH(QString, soundUrl);
    QFETCH(QString, extension);
    const QString name = VoiceClipCache::cacheFileName(soundUrl);
    // The name must be exactly 40 lowercase hex digits, optionally followed by a dot and one to
    // five lowercase letters or digits, so no slash or ".." from the URL survives; "u1/v/1.AMR"
    // ends in ".amr".
    QVERIFY2(QRegularExpression("^[0-9a-f]{40}(\\.[a-z0-9]{1,5})?$").match(name).hasMatch(), qPrintable(name));
    // mid(40) is everything after the digits, which is empty when no extension was kept.
    QCOMPARE(name.mid(40), extension);
    const QString path = VoiceClipCache::cachePath(soundUrl);
    // The file's directory must equal the cache folder, so even "../../../../etc/passwd" stays
    // inside it.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(VoiceClipCache::folder()).absoluteFilePath());
    QCOMPARE(QFileInfo(VoiceClipCache::folder()).fileName(), QString("voiceCaches"));
    QVERIFY(VoiceClipCache::cacheFileName(QString()).isEmpty());
}

void VoiceClipTest::clipsSharingTheirLastPartsGetTheirOwnFiles()
{
    // Different full paths give different names even when their last parts match or their
    // characters join up the same way.
    QVERIFY(VoiceClipCache::cacheFileName("u1/v/1.amr") != VoiceClipCache::cacheFileName("u2/v/1.amr"));
    QVERIFY(VoiceClipCache::cacheFileName("a/b-c.amr") != VoiceClipCache::cacheFileName("a-b/c.amr"));
    // The same URL always gives the same name, which is how a fetched clip is found again.
    QCOMPARE(VoiceClipCache::cacheFileName("u1/v/1.amr"), VoiceClipCache::cacheFileName("u1/v/1.amr"));
}

void VoiceClipTest::sourceIsTheTaxiFolderOfTheApiServer()
{
    // The source is the API host, then "/taxi/", then the clip URL exactly as given.
    QCOMPARE(VoiceClipCache::sourceUrl("upload/voice/1.wav"), server_->url("/taxi/upload/voice/1.wav"));
    // A leading slash is kept, so the path gets a double slash.
    QCOMPARE(VoiceClipCache::sourceUrl("/voice/1.amr").path(), QString("/taxi//voice/1.amr"));
    // Even a URL starting with "//" stays on the API host.
    QCOMPARE(VoiceClipCache::sourceUrl("//elsewhere.example/x.amr").host(), QString("127.0.0.1"));
    QVERIFY(VoiceClipCache::sourceUrl(QString()).isEmpty());
}

void VoiceClipTest::successfulDownloadIsCachedOnce()
{
    const QString url = "upload/voice/guomao.wav";
    QObject context;
    QStringList paths;
    // Two callbacks and a prefetch without one, all for the same URL, share one download: one
    // pending, one request, and only the two callbacks are called.
    VoiceClipCache::shared().fetch(url, &context, [&paths](const QString &path) { paths << path; });
    VoiceClipCache::shared().fetch(url, &context, [&paths](const QString &path) { paths << path; });
    VoiceClipCache::shared().fetch(url); // the pop-up's prefetch, joining the same download
    QCOMPARE(VoiceClipCache::shared().pendingDownloads(), 1);
    QTRY_COMPARE(paths.size(), 2);
    QCOMPARE(paths, QStringList({VoiceClipCache::cachePath(url), VoiceClipCache::cachePath(url)}));
    QCOMPARE(server_->requests.size(), 1);
    QCOMPARE(server_->requests.first().path, QString("/taxi/upload/voice/guomao.wav"));
    QFile file(VoiceClipCache::cachePath(url));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("RIFF-clip-\\ud83d3-bytes"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(VoiceClipCache::folder()).entryList(QDir::Files), QStringList{VoiceClipCache::cacheFileName(url)});

    // Once cached, it is handed over without a request, and never inside the call.
    QString again;
    // The callback is not called inside fetch even when the file exists; it arrives once the event
    // loop runs.
    VoiceClipCache::shared().fetch(url, &context, [&again](const QString &path) { again = path; });
    QVERIFY(again.isEmpty());
    QTRY_COMPARE(again, VoiceClipCache::cachePath(url));
    QCOMPARE(server_->requests.size(), 1);
}

void VoiceClipTest::failedDownloadIsNotCached_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Error statuses and empty bodies, even with 200, count as failures.
    QTest::newRow("404") << 404 << QByteArray("<html>404 Not Found</html>");
    QTest::newRow("500") << 500 << QByteArray("<html>error</html>");
    QTest::newRow("204 empty") << 204 << QByteArray();
    QTest::newRow("200 empty") << 200 << QByteArray();
}

void VoiceClipTest::failedDownloadIsNotCached()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    server_->status = status;
    server_->reply = body;
    const QString url = "u1/v/missing.amr";
    QObject context;
    bool done = false;
    QString result = "unset";
    VoiceClipCache::shared().fetch(url, &context, [&](const QString &path) {
        done = true;
        result = path;
    });
    // A failed fetch reports an empty path and leaves the folder empty.
    QTRY_VERIFY(done);
    QVERIFY(result.isEmpty());
    QVERIFY(!QFile::exists(VoiceClipCache::cachePath(url)));
    QVERIFY(QDir(VoiceClipCache::folder()).entryList(QDir::Files).isEmpty());

    // The next try fetches again and, when the server has it by then, keeps it.
    server_->status = 200;
    server_->reply = "RIFF-late";
    done = false;
    VoiceClipCache::shared().fetch(url, &context, [&](const QString &path) {
        done = true;
        result = path;
    });
    QTRY_VERIFY(done);
    QCOMPARE(result, VoiceClipCache::cachePath(url));
    // The failure was not remembered: the second fetch made a fresh request.
    QCOMPARE(server_->requests.size(), 2);
}

void VoiceClipTest::silentServerTimesOut()
{
    // With the manual clock, the timeout can only happen when the test advances time.
    ScopedManualClock clock;
    server_->answers = false;
    QObject context;
    bool done = false;
    VoiceClipCache::shared().fetch("u1/v/slow.amr", &context, [&](const QString &path) {
        done = true;
        QVERIFY(path.isEmpty());
    });
    // The clock is moved only after the request has reached the server.
    QTRY_COMPARE(server_->requests.size(), 1);
    // One second short of kTimeoutSeconds the fetch is still waiting.
    clock->advance(VoiceClipCache::kTimeoutSeconds - 1);
    QCoreApplication::processEvents();
    QVERIFY(!done);
    clock->advance(1);
    // The last second ends it with an empty path, no pending download and no file.
    QTRY_VERIFY(done);
    QCOMPARE(VoiceClipCache::shared().pendingDownloads(), 0);
    QVERIFY(!QFile::exists(VoiceClipCache::cachePath("u1/v/slow.amr")));
}

void VoiceClipTest::cachedClipPlaysWithoutFetching()
{
    const QString path = writeCached("u1/v/cached.amr");
    QVERIFY(!path.isEmpty());
    KJVioceView *view = bubble("u1/v/cached.amr");
    // A cached clip starts playing inside the tap, with no request.
    view->tapAction(view);
    QCOMPARE(RecordingAudioPlayer::log().size(), 1);
    QCOMPARE(RecordingAudioPlayer::log().last().path, path);
    QVERIFY(view->isAnimating());
    QVERIFY(server_->requests.isEmpty());
}

void VoiceClipTest::tapFetchesPlaysAndAnimatesUntilTheEnd()
{
    const QString url = "upload/voice/jichang.wav";
    KJVioceView *view = bubble(url);
    // An idle bubble shows frame 2, and it returns to it when playback ends.
    QCOMPARE(view->currentFrame(), 2);
    view->tapAction(view);
    // Animation starts at the tap, before the download finishes.
    QVERIFY(view->isAnimating());
    QTRY_COMPARE(RecordingAudioPlayer::log().size(), 1);
    QCOMPARE(RecordingAudioPlayer::log().last().path, VoiceClipCache::cachePath(url));
    QVERIFY(SigleAudioPlayer::sharedPlayer().isPlaying());
    QCOMPARE(SigleAudioPlayer::sharedPlayer().lastObject(), view);
    QVERIFY(view->isAnimating());

    // Ending playback stops the bubble and the shared player.
    RecordingAudioPlayer::finishAll();
    QVERIFY(!view->isAnimating());
    QCOMPARE(view->currentFrame(), 2);
    QVERIFY(!SigleAudioPlayer::sharedPlayer().isPlaying());
}

void VoiceClipTest::secondBubbleTakesOverTheClip()
{
    KJVioceView *first = bubble("u1/v/1.amr");
    KJVioceView *second = bubble("u2/v/1.amr");
    writeCached("u1/v/1.amr", "first");
    writeCached("u2/v/1.amr", "second");
    // The two URLs share their last part "1.amr" yet are played from different files.
    first->tapAction(first);
    QVERIFY(first->isAnimating());
    second->tapAction(second);
    // The second tap stops the first bubble and leaves only one clip playing.
    QVERIFY(!first->isAnimating());
    QVERIFY(second->isAnimating());
    QCOMPARE(RecordingAudioPlayer::playing().size(), 1);
    QCOMPARE(RecordingAudioPlayer::log().last().path, VoiceClipCache::cachePath("u2/v/1.amr"));
    QVERIFY(RecordingAudioPlayer::log().first().path != RecordingAudioPlayer::log().last().path);
    RecordingAudioPlayer::finishAll();
    QVERIFY(!second->isAnimating());
}

void VoiceClipTest::endReachesThePlayingBubbleAfterAnotherIsSetUp()
{
    writeCached("u1/v/1.amr");
    KJVioceView *playing = bubble("u1/v/1.amr");
    playing->tapAction(playing);
    // A list row drawn meanwhile sets itself up as the player's delegate.
    KJVioceView *row = bubble("u3/v/2.amr");
    QCOMPARE(SigleAudioPlayer::sharedPlayer().delegate(), row);
    // The end of playback still stops the playing bubble although the row is now the delegate.
    RecordingAudioPlayer::finishAll();
    QVERIFY(!playing->isAnimating());
    QVERIFY(!row->isAnimating());
}

void VoiceClipTest::driverTapStopsAndOwnerStartLeavesPlaying()
{
    writeCached("u1/v/1.amr");
    KJVioceView *view = bubble("u1/v/1.amr");
    view->tapAction(view);
    QCOMPARE(RecordingAudioPlayer::log().size(), 1);

    // The pop-up starts the clip after its sentence: the one the driver started plays on.
    view->tapAction(nullptr);
    // A null sender does not restart the clip already playing.
    QCOMPARE(RecordingAudioPlayer::log().size(), 1);
    QVERIFY(SigleAudioPlayer::sharedPlayer().isPlaying());
    QVERIFY(view->isAnimating());

    // The driver taps the playing bubble: it stops.
    view->tapAction(view);
    QVERIFY(!SigleAudioPlayer::sharedPlayer().isPlaying());
    QVERIFY(!view->isAnimating());

    // And a tap after that plays it again from the start.
    view->tapAction(view);
    QCOMPARE(RecordingAudioPlayer::log().size(), 2);
    QVERIFY(view->isAnimating());
}

void VoiceClipTest::failedFetchStillsTheBubble()
{
    // The fetch will fail with 404.
    server_->status = 404;
    KJVioceView *view = bubble("u1/v/gone.amr");
    view->tapAction(view);
    QVERIFY(view->isAnimating());
    // The bubble animates while fetching and stops once the failure arrives, with nothing played.
    QTRY_VERIFY(!view->isAnimating());
    QVERIFY(RecordingAudioPlayer::log().isEmpty());
}

void VoiceClipTest::laterTapWinsOverAnEarlierDownload()
{
    // The server holds requests unanswered until answerHeld is called.
    server_->answers = false;
    KJVioceView *slow = bubble("u1/v/slow.amr");
    slow->tapAction(slow);
    QTRY_COMPARE(server_->requests.size(), 1);
    writeCached("u2/v/fast.amr");
    KJVioceView *fast = bubble("u2/v/fast.amr");
    // The cached clip plays at once and the slow bubble stops animating.
    fast->tapAction(fast);
    QVERIFY(!slow->isAnimating());
    QCOMPARE(RecordingAudioPlayer::log().size(), 1);

    // The earlier clip arrives afterwards: it is kept, but the one the driver chose last plays on.
    QCOMPARE(server_->answerHeld(), 1);
    // The late clip is still saved to the cache but not played.
    QTRY_VERIFY(!VoiceClipCache::cachedPath("u1/v/slow.amr").isEmpty());
    QTRY_COMPARE(VoiceClipCache::shared().pendingDownloads(), 0);
    QCOMPARE(RecordingAudioPlayer::log().size(), 1);
    QCOMPARE(RecordingAudioPlayer::log().last().path, VoiceClipCache::cachePath("u2/v/fast.amr"));
    QVERIFY(fast->isAnimating());
    QVERIFY(SigleAudioPlayer::sharedPlayer().isPlaying());
}

void VoiceClipTest::clipPlaysWhenItsBubbleIsGone()
{
    server_->answers = false;
    KJVioceView *view = bubble("u1/v/row.amr");
    view->tapAction(view);
    QTRY_COMPARE(server_->requests.size(), 1);
    // Deleting the bubble mid-download does not cancel the clip.
    delete view; // the list row scrolled away
    server_->answerHeld();
    // When the reply arrives, the clip plays without its bubble.
    QTRY_COMPARE(RecordingAudioPlayer::log().size(), 1);
    QCOMPARE(RecordingAudioPlayer::log().last().path, VoiceClipCache::cachePath("u1/v/row.amr"));
    RecordingAudioPlayer::finishAll();
    QVERIFY(!SigleAudioPlayer::sharedPlayer().isPlaying());
}

void VoiceClipTest::symbolCyclesOncePerSecond()
{
    ScopedManualClock clock;
    writeCached("u1/v/1.amr");
    KJVioceView *view = bubble("u1/v/1.amr");
    const QList<QPixmap> frames = KJVioceView::standardAnimationItems();
    // There are three frames, none of them null.
    QCOMPARE(frames.size(), 3);
    for (const QPixmap &frame : frames)
        QVERIFY(!frame.isNull());
    view->tapAction(view);
    QList<int> seen;
    // The tap starts at frame 0, and each third of kAnimationCycle moves one frame on, wrapping
    // after frame 2: 0, 1, 2, 0, 1, 2.
    for (int i = 0; i < 6; ++i) {
        seen << view->currentFrame();
        clock->advance(KJVioceView::kAnimationCycle / 3);
    }
    QCOMPARE(seen, QList<int>({0, 1, 2, 0, 1, 2}));
    // The image view shows the pixmap of the current frame.
    QCOMPARE(view->imageView()->pixmap().toImage(), frames.at(view->currentFrame()).toImage());
}

QTEST_MAIN(VoiceClipTest)
#include "tst_voiceclip.moc"
