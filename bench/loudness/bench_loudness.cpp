// Even loudness as heard: plays on the sound server's null sink (run under
// scripts/with-sound.sh), records its monitor and measures the recording with
// libebur128. Prints
//  - the two local voices and a cloud-like recording, levelled for one volume;
//  - two tracks made at -30 and -12 LUFS, played at one music volume;
//  - the music lowered under an announcement by a set depth;
//  - the time to measure a 4-minute MP3, on one core.
#include "audio/LoudnessMeter.h"
#include "common/AppPaths.h"
#include "common/StopRequest.h"
#include "core/AppSettings.h"
#include "music/LoudnessScanner.h"
#include "music/MusicController.h"
#include "music/MusicPlayer.h"
#include "music/TrackLoudness.h"
#include "speech/PlayWav.h"
#include "speech/SpeechLoudness.h"
#include "speech/TTS.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAll().constData());
        return false;
    }
    return true;
}

// The null sink's monitor, recorded as 48 kHz stereo while the event loop runs.
class Recorder : public QObject
{
public:
    bool start()
    {
        const QString sink = qEnvironmentVariable("OSTREVAN_TEST_SINK", QStringLiteral("ci"));
        connect(&m_parec, &QProcess::readyReadStandardOutput, this, [this] { collect(); });
        m_parec.start("parec", {"-d", sink + ".monitor", "--format=s16le", "--rate=" + QString::number(kRate),
                                "--channels=2", "--latency-msec=20"});
        if (!m_parec.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (m_samples.empty() && t.elapsed() < 5000)
            wait(20);
        return !m_samples.empty();
    }
    ~Recorder() override
    {
        m_parec.terminate();
        m_parec.waitForFinished(3000);
    }
    // What the sink plays during the next `ms` (or while `busy` holds).
    std::vector<int16_t> record(int ms)
    {
        collect();
        m_samples.clear();
        wait(ms);
        collect();
        return m_samples;
    }
    void clear()
    {
        collect();
        m_samples.clear();
    }
    std::vector<int16_t> take()
    {
        collect();
        return std::move(m_samples);
    }

private:
    void collect()
    {
        m_partial += m_parec.readAllStandardOutput();
        const qsizetype whole = m_partial.size() / 2;
        const size_t old = m_samples.size();
        m_samples.resize(old + size_t(whole));
        std::memcpy(m_samples.data() + old, m_partial.constData(), size_t(whole) * 2);
        m_partial.remove(0, whole * 2);
    }
    QProcess m_parec;
    QByteArray m_partial;
    std::vector<int16_t> m_samples;
};

double lufs(const std::vector<int16_t> &stereo)
{
    LoudnessMeter meter(2, kRate);
    meter.addFrames(stereo.data(), stereo.size() / 2);
    return meter.integratedLufs();
}

// As heard: a mono file from both speakers, as the player and the sink play it.
double fileLufs(const QString &path)
{
    const auto m = TrackLoudness::measure(path);
    return m ? m->lufs : -999;
}

// What PlayWav makes heard of `path`, measured on the sink.
double heardSpeech(Recorder &recorder, const QString &path)
{
    recorder.clear();
    std::atomic<bool> done{false};
    const StopRequest neverStopped;
    std::thread player([&] {
        PlayWav(path.toLocal8Bit().constData(), neverStopped);
        done = true;
    });
    while (!done)
        wait(10);
    player.join();
    return lufs(recorder.take());
}

// A track of pink noise at `target` LUFS: made, measured, corrected once.
bool trackAt(const QString &path, double target, double seconds)
{
    const QString raw = path + ".raw.wav";
    if (!run("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", raw, "synth", QString::number(seconds),
                     "pinknoise", "vol", "0.1"}))
        return false;
    const double gain = target - fileLufs(raw);
    return run("sox", {raw, path, "gain", QString::number(gain, 'f', 2)});
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppPaths::setDataDir(dir.path() + "/data");
    AppPaths::setCacheDir(dir.path() + "/cache/");
    AppSettings &settings = AppSettings::instance();
    settings.resetToDefaults();

    Recorder recorder;
    if (!recorder.start()) {
        std::printf("no sound server to record from: run under scripts/with-sound.sh\n");
        return 1;
    }

    // --- speech -------------------------------------------------------------
    const int volume = 6;
    const double target = SpeechLoudness::targetLufs(volume);
    settings.volume = volume;
    TTS::Init();
    const char *text = "欢迎光临本店，今天鸡蛋特价，每斤三块五，数量有限，欲购从速。";
    const QString female = dir.path() + "/female.wav";
    const QString male = dir.path() + "/male.wav";
    const QString cloud = dir.path() + "/cloud.wav";
    TTS::TextToSpeech(text, "xiaoyan", female.toLocal8Bit().constData());
    TTS::TextToSpeech(text, "xiaoyu", male.toLocal8Bit().constData());
    // A cloud-like recording: another voice colour, made hot (peaks at -0.5 dBFS).
    run("sox", {female, cloud, "pitch", "250", "gain", "-n", "-0.5"});
    std::printf("speech at volume %d (target %.1f LUFS, recorded on the sink)\n", volume, target);
    std::printf("  %-10s %10s %10s %10s\n", "voice", "as made", "levelled", "heard");
    double lowest = 1e9, highest = -1e9;
    for (const auto &[name, path] : {std::pair{"female", female}, {"male", male}, {"cloud", cloud}}) {
        const double made = fileLufs(path);
        SpeechLoudness::levelFile(path, target);
        const double heard = heardSpeech(recorder, path);
        lowest = std::min(lowest, heard);
        highest = std::max(highest, heard);
        std::printf("  %-10s %10.2f %10.2f %10.2f LUFS\n", name, made, fileLufs(path), heard);
    }
    std::printf("  spread of the three as heard: %.2f LU (goal <= 1)\n\n", highest - lowest);

    // --- music ----------------------------------------------------------------
    const QString quiet = dir.path() + "/quiet.flac";
    const QString loud = dir.path() + "/loud.flac";
    trackAt(quiet, -30, 60);
    trackAt(loud, -12, 60);
    settings.musicVol = 50;
    settings.musicList = {quiet, loud};
    settings.musicPlayType = 1; // repeat one: the bench chooses the track
    MusicPlayer player;
    QTimer poll;
    MusicController controller(&player, &poll);
    LoudnessScanner scanner(dir.path() + "/data/loudness.xml");
    controller.setLoudness(&scanner);
    scanner.request(settings.musicList);
    QElapsedTimer waited;
    waited.start();
    while (scanner.pending() > 0 && waited.elapsed() < 20000)
        wait(20);

    std::printf("music at musicVol %d (full level %.1f LUFS, measured in the background first)\n",
                settings.musicVol.load(), MusicLevel::kFullLevelLufs);
    double heard[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        player.close();
        controller.setCurrentIndex(i);
        controller.PlayMusic();
        wait(1200);
        heard[i] = lufs(recorder.record(3000));
        std::printf("  %-6s made at %6.2f LUFS, gain %6.2f dB, heard %6.2f LUFS\n", i ? "loud" : "quiet",
                    fileLufs(i ? loud : quiet), controller.trackGainDb(settings.musicList[i]), heard[i]);
    }
    std::printf("  difference as heard: %.2f LU (goal <= 1; made 18 LU apart)\n\n",
                std::fabs(heard[0] - heard[1]));

    // --- ducking --------------------------------------------------------------
    for (int depth : {6, 15, 25}) {
        settings.musicDuckDb = depth;
        const double normal = lufs(recorder.record(2000));
        controller.MusicSmaller();
        wait(700); // the output's queue and the fade
        const double ducked = lufs(recorder.record(2000));
        controller.MusicNormal();
        wait(700);
        std::printf("duck depth set %2d dB: music %.2f -> %.2f LUFS, lowered by %.2f dB (goal %d +- 1)\n",
                    depth, normal, ducked, normal - ducked, depth);
    }
    settings.musicDuckDb = 0;
    {
        settings.volume = 10;
        const double normal = lufs(recorder.record(2000));
        controller.MusicSmaller();
        wait(700);
        const double ducked = lufs(recorder.record(2000));
        controller.MusicNormal();
        std::printf("duck depth unset (old rule, speech volume 10, musicVol 50): lowered by %.2f dB; "
                    "speech at volume 10 is %.1f LUFS, %.1f LU above the lowered music\n\n",
                    normal - ducked, SpeechLoudness::targetLufs(10), SpeechLoudness::targetLufs(10) - ducked);
    }
    controller.PauseMusic();

    // --- measuring time -------------------------------------------------------
    const QString song = dir.path() + "/song.mp3";
    run("sox", {"-n", "-r", "44100", "-c", "2", song, "synth", "240", "pinknoise", "vol", "0.2"});
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const auto m = TrackLoudness::measure(song);
    const double cpu = threadCpuSeconds() - cpu0;
    std::printf("measuring a 4-minute MP3 (44.1 kHz stereo): %.3f s of CPU on one thread, %.3f s wall, "
                "%.2f LUFS (goal <= 1 s)\n",
                cpu, double(wall.elapsed()) / 1000.0, m ? m->lufs : -999.0);
    return 0;
}
