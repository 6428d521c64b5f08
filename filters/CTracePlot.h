#pragma once
#include <cstdint>

// Coordinates of the trace previews (time runs downward, amplitudes
// -32767.5 .. 32767.5 span the width) and the mouse picking on them.
class CTracePlot {
public:
    static int X(float value, int width);
    static int Y(int sample, int height, int samples);
    static int SampleAt(int y, int samples, int height);
    static int AmplitudeAt(int x, int width);
    static int GainX(float gain, int width);

    // DC window: press sets start = end, drags move end, release orders them.
    struct DCPick {
        int start = 0, end = 0;
        void Down(int sample) { start = end = sample; }
        void Move(int sample) { end = sample; }
        // Returns the value-picked message: (end << 16) | start.
        uint32_t Up(int samples);
    };
    // Threshold: the level follows |amplitude|, at most 32767 while dragging.
    struct ThresholdPick {
        float level = 0;
        void Down(int x, int width);
        void Move(int x, int width);
        uint32_t Up(int x, int width);
    };
};
