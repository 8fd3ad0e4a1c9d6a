// Helpers shared by the window tests: a clock moved by hand, a one-colour
// picture and a step that runs the window calls posted so far.
#pragma once

#include <QApplication>
#include <QImage>

#include <atomic>
#include <cstdint>

#include "core/imagelib.h"
#include "core/systclock.h"

namespace shelltest {

// A clock the test moves by hand (counts milliseconds).
class ManualClock : public SystClock {
public:
    ManualClock() : SystClock(1000) { Start(0); }
    void Advance(int64_t ms) { m_ms += ms; }

protected:
    int64_t ReadCounter() const override { return m_ms; }

private:
    std::atomic<int64_t> m_ms{0};
};

inline Picture Solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Runs the window calls posted so far.
inline void Deliver()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

}  // namespace shelltest
