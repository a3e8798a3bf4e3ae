#pragma once
// What a picture shows, for tests that look at a window's pixels.
#include <QImage>
#include <QSet>

// The colours of a picture's pixels (without their alpha).
inline QSet<QRgb> ColoursOf(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xffffff);
    return colours;
}
