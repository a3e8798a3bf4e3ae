#pragma once
// A disk that fills up under a decode: while one lives, each WAV a decode writes takes `room`
// bytes of audio, then its writes fail as on a full disk.
#include <algorithm>
#include <memory>

#include "controls/wavfileout.h"

class FillingWavDisk {
public:
    explicit FillingWavDisk(qint64 room)
    {
        setWavFileOutFactory([room](const QString& path) -> std::unique_ptr<WavFileOut> {
            auto real = openRealWavFileOut(path);
            if (!real)
                return nullptr;
            return std::make_unique<Filling>(std::move(real), room);
        });
    }
    ~FillingWavDisk() { setWavFileOutFactory({}); }
    FillingWavDisk(const FillingWavDisk&) = delete;
    FillingWavDisk& operator=(const FillingWavDisk&) = delete;

private:
    class Filling : public WavFileOut {
    public:
        Filling(std::unique_ptr<WavFileOut> real, qint64 room) : m_real(std::move(real)), m_room(room) {}
        bool write(const short* samples, qint64 items) override
        {
            const qint64 fits = std::min(items, std::max<qint64>(0, m_room - m_written) / qint64(sizeof(short)));
            m_written += fits * qint64(sizeof(short));
            return m_real->write(samples, fits) && fits == items;
        }

    private:
        std::unique_ptr<WavFileOut> m_real;
        qint64 m_room;
        qint64 m_written = 0;
    };
};
