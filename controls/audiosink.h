#pragma once
// Audio output for everything that sounds: songs, CD audio, window sounds.
// Writes block the (worker) caller until the device, or the clock for the null
// output, has room, so playback is paced by whatever plays it.
//
// Threads: one worker thread writes (and may call drain()); any thread may call
// pause(), stop(), setVolume() and playedUs() at the same time. start() is called
// before the first write and not while a write is in progress.
//
// Two outputs:
// - Device output: a stream to the sound server's default device (PulseAudio, or PipeWire
//   through its PulseAudio service), on a connection of its own made for each output. start()
//   only begins connecting (no caller waits on a server that is away or hangs); writes wait
//   until the stream is ready and then whenever the server has no room. The server holds a
//   few hundred ms and starts again by itself after running dry. Pause and stop act on the
//   stream at once; the position is the server's clock for the stream (what was heard), and
//   drain() returns when the last sound has left the device. It sits behind a guard for an
//   output that is lost (the server or the device in use went away, or the stream failed):
//   the song holds where it was heard to while the server is asked again every 50 ms, and
//   goes on from there on the output the server gives (a stream it ended, a device taken
//   away, a server restarted or crashed and started again). A server that does not answer
//   within five seconds lets the rest of the song go to the null output, so it still ends and
//   its time runs on; meanwhile the guard tries the server every second and, once it answers,
//   the rest of the song plays there. What the lost output held unheard is not skipped: it
//   plays on the output that follows.
// - Null output: no sound, paced by the clock seam (Clocks()). write() returns once
//   the clock has reached the end of the audio written so far (nothing is buffered,
//   so playedUs() follows the clock exactly); while paused the clock does not count. A
//   write that stop() ends part-way returns what the clock had passed of it.
//   Under a test's clock that moves only when told, playback moves only when the test
//   advances it.
//   The timeline starts at start(): a writer that falls behind the clock catches up
//   at once (its writes return without waiting), so the position never lags the clock
//   by more than what is still unwritten.
#include <QString>
#include <memory>

#include "controls/audiosinkbase.h"

// The server device outputs come from: the machine's (pulseoutput.h), or the one a test installed.
SoundServer& SoundServers();
// Installs a server (a test's); nullptr restores the machine's.
void setSoundServer(SoundServer* server);

// Makes the program's audio output: the guarded device output, which plays as the null one
// (paced by the clock seam) while no server answers. Tests install a factory of their own.
std::unique_ptr<AudioSink> makeAudioSink();
using AudioSinkFactory = std::unique_ptr<AudioSink> (*)();
// nullptr restores the default (the guarded device output).
void setAudioSinkFactory(AudioSinkFactory f);

// The two outputs, for factories and fall-backs.
std::unique_ptr<AudioSink> makeNullAudioSink();
// An output of SoundServers() behind the guard; nullptr when the server has none to give.
std::unique_ptr<AudioSink> makeDeviceAudioSink();
// Watches `inner` (a few times a second on the clock seam, and at every write and drain):
// once it is lost, or when it cannot start (or there is none), it is stopped and the rest
// goes to the null output (playedUs() goes on from what the lost output had played). A device
// that only stalls is waited for: it is given up only when it says it is lost. Right after a
// loss a new output of SoundServers() is asked for at once and then every 50 ms, and the writer
// waits up to five seconds (on the clock seam) for one to connect, the position standing still;
// after that, while on the null output, one is tried every second. The output that follows a
// lost one (null or new) first plays what the lost one had taken but not played (the last two
// seconds written are kept for it), and the time runs on from what was heard.
std::unique_ptr<AudioSink> makeGuardedAudioSink(std::unique_ptr<AudioSink> inner);

// The error log's word on the sound server: one record for each outage, however many songs
// fall to the null output in it. An outage begins with an output that falls silent while none
// is known, and ends with the first output that reaches a server again.
class SoundOutage {
public:
    // Where a play's sound went (Unknown is no news); true when this begins an outage, whose
    // record is then due.
    bool report(SoundReach reach);
    bool out() const { return m_out; }

private:
    bool m_out = false;
};

// What the user is told while a play goes on silently for want of a sound server.
QString NoSoundOutputText();
// The program's outage (window thread): a play tells it where its sound went, source naming
// the player; the start of each outage is written to the error log (platform/errors.h).
void TellSoundReach(SoundReach reach, const QString& source);
// Forgets the outage, as at the program's start.
void ForgetSoundOutage();
