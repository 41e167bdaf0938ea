// Every image the app's code asks for by name is one the app ships. The names are read from the
// sources of Classes/ and platform/, where they are looked up: the arguments of the look-up calls
// and of the few helpers that pass a name on, and the tables and members that hold names for a
// later look-up. A rule that finds nothing any more has gone stale with the code and fails too.
#include "Images.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {
struct Source {
    QString fileName;
    QString text;
};

QList<Source> readSources()
{
    QList<Source> sources;
    for (const char *folder : {"Classes", "platform"}) {
        QDirIterator it(QStringLiteral(OUXUN_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                sources.append({QFileInfo(file).fileName(), QString::fromUtf8(file.readAll())});
        }
    }
    return sources;
}

// The literals of a piece of code that can be image names (letters, digits and underscores).
QStringList nameLiterals(const QString &code)
{
    static const QRegularExpression literal(QStringLiteral(R"re("([A-Za-z0-9_]+)")re"));
    QStringList names;
    for (auto it = literal.globalMatch(code); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// The top-level arguments of the call whose "(" is at `open`.
QStringList callArguments(const QString &text, qsizetype open)
{
    QStringList args;
    QString current;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inString) {
            current += c;
            if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text.at(++i);
            else if (c == QLatin1Char('"'))
                inString = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inString = true;
            current += c;
        } else if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            if (depth++ > 0)
                current += c;
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (--depth == 0) {
                args << current;
                return args;
            }
            current += c;
        } else if (c == QLatin1Char(',') && depth == 1) {
            args << current;
            current.clear();
        } else {
            current += c;
        }
    }
    return {};
}
} // namespace

class ImagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyImageNameResolves_data();
    void everyImageNameResolves();

private:
    QList<Source> sources_;
};

void ImagesTest::initTestCase()
{
    sources_ = readSources();
    QVERIFY2(!sources_.isEmpty(), OUXUN_SOURCE_DIR);
}

void ImagesTest::everyImageNameResolves_data()
{
    // Either a call (its name and the arguments that carry an image name) or a pattern whose first
    // group holds the names; `file` limits the rule to one source file.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QList<int>>("arguments");
    QTest::addColumn<QString>("pattern");

    auto call = [](const char *row, const QString &file, const QString &function, QList<int> arguments) {
        QTest::newRow(row) << file << function << arguments << QString();
    };
    auto pattern = [](const char *row, const QString &file, const QString &re) {
        QTest::newRow(row) << file << QString() << QList<int>() << re;
    };
    call("imageNamed", {}, "imageNamed", {0});
    call("stretchable images", {}, "resizedImage", {0});
    call("left bar items", {}, "getLeftBarButtonItemWithnormalImage", {0, 1});
    call("right bar items", {}, "getOneRightBarButtonItemWithnormalImage", {0, 1});
    call("account form icons", {}, "addIconAndField", {1});
    call("pop-up icons", "QZReminderController.cpp", "makeIcon", {2});
    call("certification states", "QZCertificationController.cpp", "showStatus", {0});
    call("history stamps", "OrderHistoryViewController.cpp", "showStamp", {0});
    call("login fields", "QZUserLoginController.cpp", "makeField", {1});
    call("forgotten-password fields", "QZForgotPasswordController.cpp", "field", {1});
    pattern("image-name members", {}, R"re([A-Za-z]*[iI]mageName_?\s*=\s*([^;]+);)re");
    pattern("launch images", "QZConfigController.cpp", R"re(return (QStringLiteral\("[^"]*"\)))re");
    pattern("back image", "LookValues.h", R"re(backImageName\(\)\s*\{\s*return (QStringLiteral\("[^"]*"\)))re");
    pattern("grid menu", "QZMenuController.cpp", R"re(\{QStringLiteral\("[^"]*"\),\s*(QStringLiteral\("[^"]*"\))\})re");
    pattern("other menu", "QZOtherController.cpp",
            R"re(\{(QStringLiteral\("[^"]*"\)),\s*QStringLiteral\("[^"\x{1}-\x{7f}]+"\)\})re");
    pattern("share sheet", "QZShareSheetView.cpp", R"re(\{\d+,\s*"[^"]*",\s*("[^"]*")\})re");
    pattern("form rows", "QZUserRegistNormalCell.cpp", R"re(\{\d+,\s*("[^"]*"),)re");
}

void ImagesTest::everyImageNameResolves()
{
    QFETCH(QString, file);
    QFETCH(QString, call);
    QFETCH(QList<int>, arguments);
    QFETCH(QString, pattern);

    QSet<QString> names;
    const QRegularExpression callStart(QStringLiteral("\\b%1\\s*\\(").arg(call));
    const QRegularExpression rule(pattern);
    QVERIFY2(call.isEmpty() || callStart.isValid(), qPrintable(call));
    QVERIFY2(!call.isEmpty() || rule.isValid(), qPrintable(rule.errorString()));
    for (const Source &source : std::as_const(sources_)) {
        if (!file.isEmpty() && source.fileName != file)
            continue;
        if (!call.isEmpty()) {
            for (auto it = callStart.globalMatch(source.text); it.hasNext();) {
                const QStringList args = callArguments(source.text, it.next().capturedEnd() - 1);
                for (int index : std::as_const(arguments))
                    for (const QString &name : nameLiterals(args.value(index)))
                        names.insert(name);
            }
        } else {
            for (auto it = rule.globalMatch(source.text); it.hasNext();)
                for (const QString &name : nameLiterals(it.next().captured(1)))
                    names.insert(name);
        }
    }
    QVERIFY2(!names.isEmpty(), "the rule finds no look-up any more: bring it up to date with the code");

    QStringList missing;
    for (const QString &name : std::as_const(names))
        if (imageNamed(name).isNull())
            missing << name;
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not among the app's images: ") + missing.join(", ")));
}

QTEST_MAIN(ImagesTest)
#include "tst_images.moc"
