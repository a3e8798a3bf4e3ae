#pragma once
// The MP3 control: opens an MP3 file, reports its frames, bit rate, length and tag,
// plays it through the audio output, decodes it into a WAV file, and writes its tag.
//
// Use it from the window thread only. Playing and decoding run on a worker thread;
// their events reach the window thread through its event queue, never inside a call:
// - ActFrame(frame): while playing, the MPEG frame just heard (elapsed seconds =
//   MsPerFrame() * frame / 1000), a few times a second (the window shows seconds);
//   while decoding, the frame just decoded (about every 20 frames). Frames of one run arrive in increasing order; at the natural end the
//   last one is FrameCount(). Events of a run that was stopped, closed or replaced
//   are dropped. Frames, FrameCount and MsPerFrame are those of the stream's first frame's
//   kind: where the rate changes inside the stream (songs joined), each frame counts for
//   the time it takes, so the elapsed seconds and frame / FrameCount hold across it.
// - ThreadEnded: once per Play and once per Stop of an open file: at the end of the
//   file (or when the run failed), or after Stop (exactly one for a Stop during
//   play). Never when nothing is open. Open and Close end a running play or decode
//   silently; a ThreadEnded already queued by Stop is still delivered. When it is
//   delivered the worker has finished, so Close, Open and Play may be called from it.
// - SilentOutput(silent): while playing, when the song's sound falls to the null output
//   because no sound server answered (true: it plays on silently, its time running), or
//   reaches a server's output (false), as the output tells it (audiosinkbase.h). A play tells
//   its first finding and every change; while its output is on its way to a server, nothing.
//   The start of each outage is written to the error log once (TellSoundReach, audiosink.h).
//
// Open(file, "") opens for playing and reading; Open(file, wav) makes the next Play
// decode into wav as PCM 44,100 Hz, 16-bit, stereo (resampled and upmixed as needed).
// Open returns 0 when the file holds decodable MPEG audio, non-zero otherwise. It opens the
// file once, read-only, and reads its head and its tail (a listing opens thousands of files):
// the frame count and length come from a Xing, Info or VBRI header whose count is believable
// (and, when a Xing or Info header tells the stream's bytes, whose bytes are the ones found);
// a variable-rate stream without one (or whose header lies) has its frames counted from their
// headers (past its first 4 MB the rest is reckoned from them); a constant-rate stream without
// one is reckoned from its size. A run counts the frames of a reckoned stream once the sound
// started, FrameCount and LengthMs then following that count; the listings keep the count of
// a long variable-rate stream they could only reckon (Mp3ListCache), while the file is the
// one Open read. A variable rate is the exact average of the stream's bits over its length.
// Tags: ID3v2 read first, then APE, then ID3v1, each text (and the genre) from the first tag
// that has it. Of an ID3v2 tag only the frames of the texts read are read, over a walk of its
// frame headers; compressed ones are inflated no further than a kept text needs, and every
// tag text is cut to kTagTextChars. WriteTag writes ID3v1.1 and ID3v2.3 in step.
#include "controls/audiosinkbase.h"
#include "controls/mp3facts.h"
#include "controls/mp3listcache.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

class Mp3Play : public QObject {
    Q_OBJECT
public:
    explicit Mp3Play(QObject* parent = nullptr);
    ~Mp3Play() override;

    // 0 = opened; 1 = the file cannot be read; 2 = no MPEG audio in it.
    int16_t Open(const QString& file, const QString& output);
    // Starts playing (or decoding) from the start and returns at once. Nothing when no file is open.
    void Play();
    // Toggles pause and resume of a running play or decode.
    void Pause();
    void Stop();
    // Releases the file. Safe to call at any time, also twice.
    void Close();
    // 0 (silent) to 1000 (full) per channel; kept across Open.
    void SetVolume(int16_t left, int16_t right);

    float MsPerFrame() const { return m_msPerFrame; }
    int32_t FrameCount() const { return m_frames; }
    int32_t BitRate() const { return m_bitRate; } // bits a second
    int32_t LengthMs() const { return m_lengthMs; }
    bool HasTag() const { return m_hasTag; }
    QString TagArtist() const { return m_tagArtist; }
    QString TagAlbum() const { return m_tagAlbum; }
    QString TagComment() const { return m_tagComment; }
    int16_t TagGenre() const { return m_tagGenre; } // ID3v1 genre number, 255 = none
    QString GenreName(int16_t genre) const;         // "" for a number without a name

    // Fields for the next WriteTag; Open forgets them.
    void SetTagTitle(const QString& v) { m_setTitle = v; }
    void SetTagArtist(const QString& v) { m_setArtist = v; }
    void SetTagAlbum(const QString& v) { m_setAlbum = v; }
    void SetTagComment(const QString& v) { m_setComment = v; }
    void SetTagGenre(uint8_t v) { m_setGenre = v; }
    // Writes the fields set since the last Open into the file that Open last opened
    // successfully, also after Close. Throws AppError when there is none or it cannot
    // be written.
    void WriteTag();

    // Besides the original members: the bytes of MPEG audio in the file (its size less
    // ID3v2, ID3v1 and APE tags), whether a file is open, whether a run is going on.
    qint64 AudioBytes() const { return m_audioBytes; }
    bool IsOpen() const { return m_open; }
    bool IsRunning() const { return m_runActive; }
    // Whether the last decode ended because its WAV file could not be made or written whole (a
    // full disk, a folder that takes no file): the file is then cut short, whatever its header
    // says. Known from its ThreadEnded on; Open and Play clear it.
    bool WriteFailed() const { return m_writeFailed; }
    // Whether that write failed because the WAV held all a standard WAV file's header can tell
    // (wavfileout.h), the song being longer than that.
    bool WavFull() const { return m_wavFull; }
    // The stereo frames a decode of the open file gives at 44,100 Hz, from its frame count (the
    // encoder's delay and padding not taken off); 0 when no file is open.
    qint64 CdFrames() const;
    // Whether the last decode ended without any sound because the decoder could not read the
    // stream (a file that only looks like MPEG audio). Known from its ThreadEnded on; Open
    // and Play clear it.
    bool Undecodable() const { return m_undecodable; }
    // Where the last play or decode ended because the stream turned to bytes the decoder could
    // not read before the file's end (the stream is damaged there): the time of the sound given
    // before it, in ms; -1 when it was not. What came before is played, or kept in the WAV.
    // Known from its ThreadEnded on; Open and Play clear it.
    qint64 DamagedAtMs() const { return m_damagedAtMs; }
    // The bytes other than zeros the last play or decode passed over because they held no
    // MPEG audio (junk before, between or after the frames), where and how many: "20,480 bytes
    // at byte 0; 1,024 bytes at byte 123,456"; "" for none. Known from its ThreadEnded on.
    QString JunkPassedOver() const { return m_junk; }

signals:
    void ActFrame(int32_t frame);
    void ThreadEnded();
    void SilentOutput(bool silent);

private:
    struct Run;
    void halt();
    void resetInfo();
    void onFrame(quint64 runId, int32_t frame);
    void onPositionTick();
    void onReach(quint64 runId, SoundReach reach);
    void onFinished(quint64 runId);
    void onFrameCount(quint64 runId, int32_t frames, int32_t lengthMs);
    static void countFrames(Mp3Play* self, Run& run);
    static void work(Mp3Play* self, std::shared_ptr<Run> run);

    bool m_open = false;
    QString m_path;
    QString m_output;
    QString m_lastOpened;
    int m_nativeRate = 0;
    float m_msPerFrame = 0;
    int m_spf = 0;                 // samples a frame
    int32_t m_frames = 0;
    bool m_framesEstimated = false; // reckoned from the size; a run counts them exactly
    Mp3FileFacts m_facts;           // what Open read
    Mp3FileStamp m_stamp;           // of the file as it was then
    int32_t m_bitRate = 0;
    int32_t m_lengthMs = 0;
    bool m_hasTag = false;
    QString m_tagArtist, m_tagAlbum, m_tagComment;
    int16_t m_tagGenre = 255;
    qint64 m_audioBytes = 0;
    bool m_writeFailed = false;
    bool m_wavFull = false;
    bool m_undecodable = false;
    qint64 m_damagedAtMs = -1;
    QString m_junk;

    std::optional<QString> m_setTitle, m_setArtist, m_setAlbum, m_setComment;
    std::optional<uint8_t> m_setGenre;

    std::atomic<double> m_gainLeft{1.0};
    std::atomic<double> m_gainRight{1.0};

    quint64 m_runId = 0;
    bool m_runActive = false;
    bool m_paused = false;
    std::shared_ptr<Run> m_run;
    std::unique_ptr<AudioSink> m_sink;
    std::thread m_worker;
    // While playing, the window thread reads the output's position on this timer.
    QTimer m_positionTimer;
    int32_t m_lastFrame = 0;
    SoundReach m_reach = SoundReach::Unknown; // where the run's sound went, as last told
};
