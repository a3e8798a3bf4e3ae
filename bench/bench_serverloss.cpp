// A sound server lost mid-song: the MP3 control plays a 20-second MP3 through PulseAudio, the
// server is killed 3 s into the song (SIGKILL, as a crash; then SIGTERM, as a shut-down whose
// old server takes a moment to end) and a new one is started at once. The new server's sink
// monitor is recorded from the first sound it plays (it lets the recorder in first), and the
// seconds of the song's 17 s left that reached it are printed, three rounds each. A private
// sound server with a null sink is used (as the tests start theirs), so nothing is heard and
// the machine's own sound setup is left alone.
//
// Needs the `pulseaudio` and `parec` programs and `lame` for the test file. Missing programs are
// named and the bench ends.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "../tests/support/audiofiles.h"
#include "soundbench.h"
#include "controls/mp3play.h"

namespace {

constexpr double kSongSeconds = 20.0;
constexpr double kLossAt = 3.0;

// Runs the events of this thread until done() or ms milliseconds have passed.
template <class Done> void runEvents(int ms, Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// One round: the seconds heard on the new server (-1 when a step failed), and where the song
// had been heard to when its server was lost.
double round(PulseDaemon& server, const QString& mp3, bool crash, double* lostAt)
{
    Mp3Play play;
    bool ended = false;
    int32_t frame = 0;
    QObject::connect(&play, &Mp3Play::ThreadEnded, [&] { ended = true; });
    QObject::connect(&play, &Mp3Play::ActFrame, [&](int32_t f) { frame = f; });
    if (play.Open(mp3, QString()) != 0)
        return -1;
    play.Play();
    runEvents(30000, [&] { return ended || double(frame) * 1152 / 44100 >= kLossAt; });
    *lostAt = double(frame) * 1152 / 44100;
    crash ? server.kill() : server.terminate();
    // The new server lets its recorder in first, so all it plays is recorded.
    if (!server.start(true))
        return -1;
    SinkRecorder rec;
    if (!rec.start(server.recorderServer()) || !server.openToClients())
        return -1;
    runEvents(60000, [&] { return ended; });
    runEvents(2500, [] { return false; }); // the recorder's own delay
    play.Stop();
    play.Close();
    return SinkRecorder::heard(rec.stop()).seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (!haveSoundPrograms("bench_serverloss", {"pulseaudio", "parec", "lame"}))
        return 0;
    QCoreApplication app(argc, argv);
    PulseDaemon server;
    if (!soundServerStarted("bench_serverloss", server))
        return 1;
    QTemporaryDir dir;
    const QString mp3 = dir.path() + QStringLiteral("/song.mp3");
    if (!testaudio::makeMp3(mp3, 44100, 2, kSongSeconds, 128)) {
        std::printf("bench_serverloss: could not make the test MP3\n");
        return 1;
    }
    const double left = kSongSeconds - kLossAt;
    std::printf("a %.0f-s song, its server lost %.0f s in and a new one started at once: seconds of the "
                "%.0f s left that the new server's monitor heard\n", kSongSeconds, kLossAt, left);
    for (const bool crash : {true, false}) {
        double worst = 1e9;
        for (int r = 1; r <= 3; ++r) {
            double lostAt = 0;
            const double heard = round(server, mp3, crash, &lostAt);
            std::printf("  %s round %d: lost at %.2f s, heard %.2f s of the %.2f s left\n", crash ? "SIGKILL" : "SIGTERM",
                        r, lostAt, heard, kSongSeconds - lostAt);
            worst = std::min(worst, heard);
        }
        std::printf("  %s worst round: heard %.2f of %.2f s\n", crash ? "SIGKILL" : "SIGTERM", worst, left);
    }
    return 0;
}
