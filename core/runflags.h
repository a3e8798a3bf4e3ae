#pragma once
// The program-wide run flags: ConversionRunning (1 while a rip and encode, a WAV-to-MP3 or
// MP3-to-WAV conversion or a burn runs, else 0), ProgressPercent (0 to 100 of the decode or
// of the burned track in hand) and the abort flags RipAbort, EncodeAbort, DecodeAbort and
// BurnAbort (0, or -1 to stop the run of their kind). None is kept here: each reads what the
// registry of live runs (jobs/runs.h) knows, the one truth of which runs live. An abort flag
// or the percent written goes to the live run of its kind there; with none live, to what
// the registry keeps of the last one until the next starts (an aborted run's flag stays -1,
// the percent stays where the last run left it). ConversionRunning is read only.
#include <cstdint>

// The kinds of run the flags tell apart; Other (moving music files) sets no flag.
enum class RunKind { Other, Rip, Encode, Decode, Burn };

// What the registry answers for the flags; it installs itself with SetRunFlagSource.
class RunFlagSource {
public:
    // Whether a run of a kind other than Other is live.
    virtual bool conversionRunning() const = 0;
    virtual int16_t progressPercent() const = 0;
    virtual void setProgressPercent(int16_t percent) = 0;
    virtual int16_t abortFlag(RunKind kind) const = 0;
    virtual void setAbortFlag(RunKind kind, int16_t value) = 0;

protected:
    ~RunFlagSource() = default;
};
// Until a source is installed (a program part without runs) every flag reads 0 and a write
// is lost.
void SetRunFlagSource(RunFlagSource* source);

class RunningFlag {
public:
    operator int16_t() const;
};
class PercentFlag {
public:
    operator int16_t() const;
    const PercentFlag& operator=(int16_t percent) const;
};
class AbortFlag {
public:
    explicit constexpr AbortFlag(RunKind kind) : m_kind(kind) {}
    operator int16_t() const;
    const AbortFlag& operator=(int16_t value) const;

private:
    RunKind m_kind;
};

inline constexpr RunningFlag ConversionRunning{};
inline constexpr PercentFlag ProgressPercent{};
inline constexpr AbortFlag RipAbort{RunKind::Rip};
inline constexpr AbortFlag DecodeAbort{RunKind::Decode};
inline constexpr AbortFlag EncodeAbort{RunKind::Encode};
inline constexpr AbortFlag BurnAbort{RunKind::Burn};
