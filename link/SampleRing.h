#pragma once
// The ring of 16-bit words that holds reassembled data messages back to back,
// each starting with its length word. Three positions: write (the message still
// being written), commit (end of the last complete message), read (start of the
// oldest unread message). The receive thread writes; one reader consumes.

#include <cstdint>
#include <mutex>
#include <vector>

class SampleRing {
public:
    static constexpr std::uint32_t kDefaultSize = 2000000;
    // For measuring: the storing pass and disk write-back can hold the reader
    // up; 32 MB is about 0.85 s of 32 channels x 512 samples at 1200 traces/s.
    static constexpr std::uint32_t kMeasuringSize = 16u << 20;

    explicit SampleRing(std::uint32_t size = kDefaultSize);

    // ---- reader side
    // Start of the oldest complete message; -1 none; -2 the message at the read
    // position is incomplete and wraps past the end; -3 incomplete, not wrapping.
    std::int32_t Peek() const;
    // Advances past the message at the read position: 1, or 0 when the commit
    // position was met first (the read position then stops there).
    int Skip();
    bool HasData() const;
    void Clear();
    // Word at a position (wrapping). Words between read and commit are stable
    // while the reader owns them.
    std::uint16_t word(std::uint32_t pos) const { return m_words[pos % m_size]; }
    std::uint32_t size() const { return m_size; }
    // Copies the message body (after the length word) at pos into out; returns its word count.
    std::uint32_t copyBody(std::uint32_t pos, std::uint16_t* out, std::uint32_t maxWords) const;

    // ---- writer side (receive thread)
    // Drops the incomplete message (write = commit).
    void discardPartial();
    // Makes the message written since the last commit visible. A message whose
    // length word claims more than was written is discarded; words written
    // beyond the claimed length are dropped.
    void commitPartial();
    // Appends big-endian words. False when the ring is full: the partial
    // message is then discarded.
    bool appendBigEndian(const std::uint8_t* data, std::uint32_t words);

    std::uint32_t writePos() const;
    std::uint32_t commitPos() const;
    std::uint32_t readPos() const;
    // Messages dropped because their length word disagreed with their data.
    std::uint64_t badLengthMessages() const;

    static std::uint32_t messageWords(std::uint16_t lengthWord) { return 1u + (lengthWord + 1u) / 2u; }

private:
    std::uint32_t dist(std::uint32_t from, std::uint32_t to) const { return (to + m_size - from) % m_size; }

    mutable std::mutex m_mutex;
    std::uint32_t m_size;
    std::vector<std::uint16_t> m_words;
    std::uint32_t m_write = 0;
    std::uint32_t m_commit = 0;
    std::uint32_t m_read = 0;
    std::uint64_t m_badLength = 0;
};
