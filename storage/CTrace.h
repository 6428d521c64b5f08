#pragma once
// One trace in memory: `samples` signed 16-bit samples and the stamps the
// acquisition thread attaches. A trace owns its samples, or (a trace ring's
// slot) views samples its ring owns.

#include <cstdint>
#include <memory>

class CTrace {
public:
    explicit CTrace(int samples = 0);
    // A view of `samples` samples at `storage`, owned by someone else.
    CTrace(std::int16_t* storage, int samples);
    // Copies always own their samples.
    CTrace(const CTrace& other);
    // Copies samples and stamps; a view keeps viewing its own storage when
    // the sizes agree.
    CTrace& operator=(const CTrace& other);
    CTrace(CTrace&&) noexcept = default;
    CTrace& operator=(CTrace&&) noexcept = default;

    std::int16_t* data() { return m_data.get(); }
    const std::int16_t* data() const { return m_data.get(); }
    // Copies `samples` samples from `src` (sizes agree by construction).
    void assignSamples(const std::int16_t* src);
    // Stamps back to those of a trace nothing is known about.
    void clearStamps()
    {
        traceNumber = positionA = positionB = 0;
        positionValid = 0;
    }

    std::int32_t samples = 0;
    std::int32_t traceNumber = 0;
    std::int32_t positionA = 0;
    std::int32_t positionB = 0;
    std::int16_t positionValid = 0;

private:
    struct Release {
        bool owned = true;
        void operator()(std::int16_t* p) const
        {
            if (owned)
                delete[] p;
        }
    };
    // Left uninitialised: every slot is overwritten before it is read.
    std::unique_ptr<std::int16_t[], Release> m_data;
};
