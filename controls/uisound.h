#pragma once
// Window sounds ("Whoosh.wav", "quillory.wav"): played without waiting, a new sound replacing
// the one still playing; a missing file or no sound device plays nothing. Tests replace the
// player with one of their own.
#include <QString>

namespace Snd {
constexpr int Async = 1;     // return at once
constexpr int NoDefault = 2; // no default sound when the file is missing
} // namespace Snd

class UiSound {
public:
    virtual ~UiSound() = default;
    virtual bool play(const QString& path, int flags) = 0;
};
class RealUiSound : public UiSound {
public:
    bool play(const QString& path, int flags) override;
};
UiSound& UiSounds();
// Installs a sound player (a test's recording one); nullptr restores the real one.
void setUiSound(UiSound* s);

// Plays a sound file in the original's manner (flags Snd::Async | Snd::NoDefault = 3).
bool sndPlaySoundA(const QString& path, int flags);

// The launcher sound: "Whoosh.wav" from the program folder, played without waiting.
// A missing file plays nothing and is not an error.
void PlayLauncherSound();
// Plays a sound file of the program folder the same way.
void PlayProgramSound(const QString& fileName);
