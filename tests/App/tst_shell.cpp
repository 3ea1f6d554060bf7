#include "../Persistence/FakePreferenceClient.h"
#include "../Playback/PlaybackFakes.h"
#include "../Session/SessionTesting.h"
#include "TestRegistry.h"

#include "App/AppController.h"
#include "App/AppLaunchCoordinator.h"
#include "App/DependencyContainer.h"
#include "App/LoginScreenModel.h"
#include "Networking/BackendConfiguration.h"
#include "Persistence/PlaybackPreferenceOfflineStore.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace sessiontesting;

namespace {

const QUrl backendURL(QStringLiteral("https://api.example.com"));

QString ownerKeyOf(qint64 userID)
{
    return *BackendConfiguration::ownerKey(userID, BackendConfiguration::environmentPartitionKey(backendURL));
}

QByteArray tokensFor(qint64 userID, const QString &username, const QString &accessToken)
{
    return QStringLiteral("{\"success\":true,\"data\":{\"accessToken\":\"%1\",\"expiresIn\":3600,"
                          "\"refreshToken\":\"R-%1\",\"refreshExpiresIn\":86400,"
                          "\"user\":{\"id\":%2,\"username\":\"%3\"}},\"traceId\":\"t\"}")
        .arg(accessToken)
        .arg(userID)
        .arg(username)
        .toUtf8();
}

class ManualPathSource final : public NetworkPathSource {
public:
    void start() override { }
    void report(bool satisfied) { emit pathUpdated(satisfied); }
};

// Sleeps that end only when the test says so (or when cancelled).
struct ManualSleeps {
    QList<std::shared_ptr<Gate>> gates;
    QList<std::chrono::milliseconds> durations;

    AppController::Sleep function()
    {
        return [this](std::chrono::milliseconds duration, CancellationToken token) { return sleep(duration, token); };
    }
    Task<> sleep(std::chrono::milliseconds duration, CancellationToken token)
    {
        auto gate = newGate(true);
        gates.append(gate);
        durations.append(duration);
        co_await GateAwaiter(gate, token);
        if (gate->wasCancelled)
            throw CancellationError();
    }
};

// The controller over a real session (on a loopback server), a real playback
// session over fake speech, a real preference coordinator over a scripted client,
// a launch coordinator and a monitor whose network the test switches.
struct ShellFixture {
    SessionFixture sessionFixture;
    FakePlaybackServices playback;
    FakePreferenceClient preferenceClient;
    GlobalPlaybackSession playbackSession {
        [this] { return playback.makeViewModel(); }, [](const QString &, const TTSVoice &) { return false; }};
    AppLaunchCoordinator launch;
    ManualPathSource *path = new ManualPathSource;
    ORVNetworkConnectivityMonitor connectivity {std::unique_ptr<NetworkPathSource>(path)};
    ManualSleeps sleeps;
    std::unique_ptr<AppController> controller;

    ShellFixture()
    {
        playback.baseURL = backendURL;
        controller = std::make_unique<AppController>(
            AppController::Services {*sessionFixture.session, playbackSession, launch, connectivity,
                playback.coordinator, preferenceClient, [] { return std::optional(backendURL); }},
            sleeps.function());
    }
    AppSession &session() { return *sessionFixture.session; }

    void signInAs(qint64 userID, const QString &username, const QString &accessToken)
    {
        sessionFixture.server.route("POST", AppSession::loginPath,
            ScriptedResponse::json(200, tokensFor(userID, username, accessToken)));
        awaitResult(session().authenticate(
            AppSession::loginPath, username, QStringLiteral("passw0rd"), LoginScreenModel::loginActionName));
        QCOMPARE(session().username(), username);
    }

    // A change of the preference for `userID` waiting to be sent (due now or later).
    void stagePendingChange(qint64 userID, const QString &englishVoice, bool due)
    {
        PlaybackPreferenceLocalRecord record;
        record.confirmed = PlaybackPreference();
        PendingPlaybackPreferenceWrite pending;
        pending.operationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        pending.preference = PlaybackPreference();
        pending.preference.voiceEn = englishVoice;
        pending.changedFields = {PlaybackPreferenceField::englishVoice};
        pending.enqueuedAt = playback.clock.now();
        pending.nextAttemptAt = playback.clock.now().addSecs(due ? -1 : 3600);
        record.pending = pending;
        PlaybackPreferenceOfflineStore::saveRecord(record, ownerKeyOf(userID), playback.defaults);
    }
    bool settled()
    {
        return QTest::qWaitFor([this] { return playback.drained(); }, 5000);
    }
};

PlaybackPreference withEnglishVoice(const QString &voice)
{
    PlaybackPreference preference;
    preference.voiceEn = voice;
    preference.version = 2;
    return preference;
}

} // namespace

class AppControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rootFollowsTheSessionState()
    {
        ShellFixture f;
        QCOMPARE(f.controller->rootContent(), AppController::RootContent::Nothing);
        awaitResult(f.session().restoreSession());
        QCOMPARE(f.controller->rootContent(), AppController::RootContent::Login);
        f.signInAs(7, QStringLiteral("alice"), QStringLiteral("A1"));
        QCOMPARE(f.controller->rootContent(), AppController::RootContent::Home);
        f.session().logout();
        QCOMPARE(f.controller->rootContent(), AppController::RootContent::Login);
    }

    void aChangeOfUserResetsPlayback_data()
    {
        QTest::addColumn<std::optional<qint64>>("before");
        QTest::addColumn<std::optional<qint64>>("after");
        QTest::addColumn<bool>("reset");
        QTest::newRow("first user after none") << std::optional<qint64>() << std::optional<qint64>(7) << false;
        QTest::newRow("another user") << std::optional<qint64>(7) << std::optional<qint64>(8) << true;
        QTest::newRow("signed out") << std::optional<qint64>(7) << std::optional<qint64>() << true;
        QTest::newRow("same user") << std::optional<qint64>(7) << std::optional<qint64>(7) << false;
    }
    void aChangeOfUserResetsPlayback()
    {
        QFETCH(std::optional<qint64>, before);
        QFETCH(std::optional<qint64>, after);
        QFETCH(bool, reset);
        ShellFixture f;
        f.playbackSession.ensurePlaybackViewModel();
        f.playbackSession.setActiveUserID(before);
        f.controller->handleAuthenticatedUserChange(after);
        QCOMPARE(f.playbackSession.playbackViewModel() == nullptr, reset);
        QCOMPARE(f.playbackSession.activeUserID(), after);
        QVERIFY(f.settled());
    }

    void signingInAsAnotherUserResetsBeforeBinding()
    {
        ShellFixture f;
        f.signInAs(7, QStringLiteral("alice"), QStringLiteral("A1"));
        const QPointer<PlaybackViewModel> alices = &f.playbackSession.ensurePlaybackViewModel();
        // No logout in between: the next sign-in replaces the session directly.
        f.signInAs(8, QStringLiteral("bob"), QStringLiteral("B1"));
        QVERIFY(!alices);
        QCOMPARE(f.playbackSession.activeUserID(), std::optional<qint64>(8));
        QVERIFY(f.settled());
    }

    void aNewTokenForTheSameUserRebindsThePlayer()
    {
        ShellFixture f;
        f.signInAs(7, QStringLiteral("alice"), QStringLiteral("A1"));
        const QPointer<PlaybackViewModel> viewModel = &f.playbackSession.ensurePlaybackViewModel();
        f.sessionFixture.server.route("POST", refreshPath, ScriptedResponse::json(200, tokenAnswer("A2", "R2")));
        QCOMPARE(awaitResult(f.session().performRefresh()).kind, Kind::refreshed);
        QVERIFY(viewModel);
        QVERIFY(f.settled());
        // The rebound player reads the user's preference with the new token.
        QCOMPARE(f.playback.api.fetchTokens.last(), QStringLiteral("A2"));
    }

    void onlyTheReturnOfTheNetworkForcesASync()
    {
        ShellFixture f;
        f.signInAs(7, QStringLiteral("alice"), QStringLiteral("A1"));
        f.stagePendingChange(7, QStringLiteral("en-GB-RyanNeural"), false); // not due: only a forced sync sends
        for (int i = 0; i < 3; ++i)
            f.preferenceClient.writes.append(FakePreferenceClient::answer(withEnglishVoice(QStringLiteral("x"))));

        f.path->report(false);
        QTest::qWait(50);
        QCOMPARE(f.preferenceClient.writeCalls.size(), 0);
        f.path->report(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.preferenceClient.writeCalls.size(), 1, 5000);

        f.stagePendingChange(7, QStringLiteral("en-GB-RyanNeural"), false);
        f.path->report(false);
        f.path->report(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.preferenceClient.writeCalls.size(), 2, 5000);
        QVERIFY(f.settled());
    }

    void refreshesEveryIntervalOnlyWhileActive()
    {
        ShellFixture f;
        f.signInAs(7, QStringLiteral("alice"), QStringLiteral("A1"));
        f.controller->setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.sleeps.gates.size(), 1, 5000);
        QCOMPARE(f.sleeps.durations.first(), AppController::refreshInterval);

        f.sleeps.gates.last()->open();
        QTRY_COMPARE_WITH_TIMEOUT(f.sleeps.gates.size(), 2, 5000);

        f.controller->setActive(false);
        QTRY_VERIFY_WITH_TIMEOUT(f.sleeps.gates.last()->wasCancelled, 5000);
        QTest::qWait(50);
        QCOMPARE(f.sleeps.gates.size(), 2);

        // Becoming active again runs a pass at once, not after the interval.
        f.controller->setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(f.sleeps.gates.size(), 3, 5000);
        f.controller.reset();
        QVERIFY(f.settled());
    }

    // A sync started for one user finishes after another has signed in: its
    // preference must not reach the new user's player.
    void aSyncResultReachesOnlyTheUserItRanFor_data()
    {
        QTest::addColumn<bool>("switchUser");
        QTest::newRow("same user: applied") << false;
        QTest::newRow("another user meanwhile: dropped") << true;
    }
    void aSyncResultReachesOnlyTheUserItRanFor()
    {
        QFETCH(bool, switchUser);
        ShellFixture f;
        const QString alicesVoice = QStringLiteral("en-GB-RyanNeural");
        f.stagePendingChange(7, alicesVoice, true);
        const FakePreferenceClient::Gate sent;
        f.preferenceClient.writes.append(FakePreferenceClient::answer(withEnglishVoice(alicesVoice), sent));

        f.signInAs(7, QStringLiteral("alice"), QStringLiteral("A1")); // starts a sync, held at the server
        QTRY_COMPARE_WITH_TIMEOUT(f.preferenceClient.writeCalls.size(), 1, 5000);
        if (switchUser)
            f.signInAs(8, QStringLiteral("bob"), QStringLiteral("B1"));
        PlaybackViewModel &viewModel = f.playbackSession.ensurePlaybackViewModel();
        QVERIFY(viewModel.playbackPreference());
        QVERIFY(viewModel.playbackPreference()->voiceEn != alicesVoice);

        sent.release();
        QVERIFY(f.settled());
        QTest::qWait(50);
        QCOMPARE(viewModel.playbackPreference()->voiceEn == alicesVoice, !switchUser);
    }
};

// How a call started before the app went away ended: 0 still suspended, 1 with a
// value, 2 cancelled, 3 with another error.
static Task<> observe(Task<QList<PublicLexiconSummary>> call, std::shared_ptr<int> outcome)
{
    try {
        co_await std::move(call);
        *outcome = 1;
    } catch (const CancellationError &) {
        *outcome = 2;
    } catch (...) {
        *outcome = 3;
    }
}

class DependencyContainerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A screen's request whose first step, a response-cache read, is still queued on
    // the cache's worker when the app goes away. Its caller resumes on the main
    // thread; after the container that would be inside services already destroyed.
    void workQueuedWhenTheAppGoesAwayEndsBeforeItsServices()
    {
        QTemporaryDir data;
        TestHttpServer server;
        QVERIFY(server.listen());
        server.route("GET", QStringLiteral("/api/v1/public/lexicons"),
            ScriptedResponse::json(200, "{\"success\":true,\"data\":[],\"traceId\":\"t\"}"));
        AppEnvironment environment;
        const QUrl base = server.baseUrl();
        environment.backendBaseURL = [base] { return std::optional(base); };
        environment.directories = AppDirectories::under(data.path());
        environment.settingsFile = data.filePath(QStringLiteral("settings.ini"));
        environment.secureItems = [] { return std::make_shared<MemorySecureItemStore>(); };
        environment.networkPath = [] { return std::make_unique<ManualPathSource>(); };
        auto container = std::make_unique<DependencyContainer>(std::move(environment));

        auto outcome = std::make_shared<int>(0);
        observe(container->apiClient().fetchPublicLexicons(), outcome);
        QCOMPARE(*outcome, 0);
        container.reset();
        QCOMPARE(*outcome, 2);
        QTest::qWait(50);
        QVERIFY(server.requests().isEmpty());
    }
};

class AppLaunchCoordinatorTest : public QObject {
    Q_OBJECT

private:
    static Task<> heldRestore(int *runs, std::shared_ptr<Gate> gate)
    {
        ++*runs;
        co_await GateAwaiter(gate, {});
    }

private Q_SLOTS:
    void callersJoinOneRestoreAndThePhaseChangesOnce()
    {
        AppLaunchCoordinator launch;
        QSignalSpy phases(&launch, &AppLaunchCoordinator::phaseChanged);
        int runs = 0;
        auto gate = newGate(true);
        auto restore = [&runs, gate] { return heldRestore(&runs, gate); };
        Task<> first = launch.run(restore);
        Task<> second = launch.run(restore);
        QCOMPARE(runs, 1);
        QCOMPARE(launch.phase(), AppLaunchCoordinator::Phase::RestoringSession);
        gate->open();
        awaitResult(std::move(first));
        awaitResult(std::move(second));
        QCOMPARE(launch.phase(), AppLaunchCoordinator::Phase::ContentReady);
        QCOMPARE(phases.size(), 1);

        awaitResult(launch.run(restore)); // once ready, nothing runs again
        QCOMPARE(runs, 1);
    }

    void aCallerThatLeavesKeepsTheCoverUntilAnotherFinishes()
    {
        AppLaunchCoordinator launch;
        int runs = 0;
        auto gate = newGate(true);
        auto restore = [&runs, gate] { return heldRestore(&runs, gate); };
        CancellationSource leave;
        Task<> leaving = launch.run(restore, leave.token());
        leave.cancel();
        awaitResult(std::move(leaving));
        QCOMPARE(launch.phase(), AppLaunchCoordinator::Phase::RestoringSession);

        Task<> staying = launch.run(restore);
        gate->open();
        awaitResult(std::move(staying));
        QCOMPARE(runs, 1);
        QCOMPARE(launch.phase(), AppLaunchCoordinator::Phase::ContentReady);
    }
};

class LoginScreenModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void canSubmitOnlyWithANameAndAPassword_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("canSubmit");
        QTest::newRow("both") << "alice" << "passw0rd" << true;
        QTest::newRow("name of spaces") << " \n " << "passw0rd" << false;
        QTest::newRow("password of one space") << "alice" << " " << true;
        QTest::newRow("no password") << "alice" << "" << false;
    }
    void canSubmitOnlyWithANameAndAPassword()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        SessionFixture f;
        LoginScreenModel model(*f.session);
        model.setUsername(username);
        model.setPassword(password);
        QTEST(model.canSubmit(), "canSubmit");
    }

    void submitsByModeWithTheTrimmedName_data()
    {
        QTest::addColumn<bool>("registering");
        QTest::addColumn<QString>("path");
        QTest::newRow("signing in") << false << AppSession::loginPath;
        QTest::newRow("registering") << true << AppSession::registerPath;
    }
    void submitsByModeWithTheTrimmedName()
    {
        QFETCH(bool, registering);
        QFETCH(QString, path);
        SessionFixture f;
        f.server.route("POST", path, ScriptedResponse::json(401, errorAnswer("AUTH_INVALID_CREDENTIALS", "不对")));
        LoginScreenModel model(*f.session);
        if (registering) {
            model.toggleMode();
            QTRY_VERIFY(model.isRegistering());
        }
        model.setUsername(QStringLiteral("  alice \n"));
        model.setPassword(QStringLiteral(" passw0rd1 "));

        model.submit();
        QVERIFY(model.isSubmitting());
        QVERIFY(!model.canSubmit());
        model.submit(); // a second press while the first request runs
        QTRY_VERIFY_WITH_TIMEOUT(!model.isSubmitting(), 5000);

        QCOMPARE(f.requestsTo(path), 1);
        const QJsonObject body = bodyOf(f.sentTo(path).first());
        QCOMPARE(body.value(QStringLiteral("username")).toString(), QStringLiteral("alice"));
        QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral(" passw0rd1 "));
        const QString action = registering ? LoginScreenModel::registerActionName : LoginScreenModel::loginActionName;
        QVERIFY2(model.errorMessage().startsWith(action + QStringLiteral("失败：")), qPrintable(model.errorMessage()));
        QVERIFY(model.canSubmit()); // the fields keep their text
    }

    void switchingModeClearsThePasswordAndTheMessage()
    {
        SessionFixture f;
        LoginScreenModel model(*f.session);
        model.setUsername(QStringLiteral("alice"));
        model.setPassword(QStringLiteral("x"));
        model.submit(); // too short to register but fine to sign in: the server is unrouted
        QTRY_VERIFY_WITH_TIMEOUT(!model.errorMessage().isEmpty(), 5000);

        model.toggleMode();
        QVERIFY(model.isModeTransitioning());
        QVERIFY(!model.canSubmit());
        model.toggleMode(); // a second tap before the switch happens does nothing
        QTRY_VERIFY(!model.isModeTransitioning());
        QVERIFY(model.isRegistering());
        QCOMPARE(model.password(), QString());
        QCOMPARE(model.errorMessage(), QString());
        QCOMPARE(model.username(), QStringLiteral("alice"));
    }
};

// The app's own command line, run as a user would run the program.
class LaunchOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An address the app would not accept from its build configuration is not
    // taken from the command line either: above all no plain http, which would
    // send passwords and tokens in the clear. The app stops before any window.
    void refusesABackendURLItWouldNotBeBuiltWith_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("plain http") << QStringLiteral("http://127.0.0.1:8443");
        QTest::newRow("no scheme") << QStringLiteral("127.0.0.1:8443");
        QTest::newRow("no host") << QStringLiteral("https://");
        QTest::newRow("user and password") << QStringLiteral("https://me:secret@127.0.0.1:8443");
        QTest::newRow("query") << QStringLiteral("https://127.0.0.1:8443/?token=x");
        QTest::newRow("blank in the path") << QStringLiteral("https://127.0.0.1:8443/a b");
        QTest::newRow("empty") << QString();
    }
    void refusesABackendURLItWouldNotBeBuiltWith()
    {
        QFETCH(QString, url);
        QProcess app;
        app.start(QStringLiteral(TALVORO_APP_EXECUTABLE), {QStringLiteral("--backend-url"), url});
        QVERIFY(app.waitForFinished(30000));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 1);
        // A release build knows no such option and says so; a development build
        // names the option it refused.
        QVERIFY2(app.readAllStandardError().contains("backend-url"), "no word of the refused option");
    }
};

TALVORO_TEST(AppControllerTest)
TALVORO_TEST(LaunchOptionsTest)
TALVORO_TEST(DependencyContainerTest)
TALVORO_TEST(AppLaunchCoordinatorTest)
TALVORO_TEST(LoginScreenModelTest)
#include "tst_shell.moc"
