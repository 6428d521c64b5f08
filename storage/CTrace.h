#pragma once
// One trace in memory: `samples` signed 16-bit samples and the stamps the
// acquisition thread attaches.

#include <cstdint>
#include <memory>

class CTrace {
public:
    explicit CTrace(int samples = 0);
    CTrace(const CTrace& other);
    CTrace& operator=(const CTrace& other);
    CTrace(CTrace&&) noexcept = default;
    CTrace& operator=(CTrace&&) noexcept = default;

    std::int16_t* data() { return m_data.get(); }
    const std::int16_t* data() const { return m_data.get(); }
    // Copies `samples` samples from `src` (sizes agree by construction).
    void assignSamples(const std::int16_t* src);

    std::int32_t samples = 0;
    std::int32_t traceNumber = 0;
    std::int32_t positionA = 0;
    std::int32_t positionB = 0;
    std::int16_t positionValid = 0;

private:
    // Left uninitialised: every slot is overwritten before it is read.
    std::unique_ptr<std::int16_t[]> m_data;
};
