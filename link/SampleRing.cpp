/*
 * Stores reassembled messages in a fixed ring of 16-bit words guarded by one mutex. The writer
 * appends words at the write position, then either commits the message or drops it. The reader
 * peeks at and skips whole messages between the read and commit positions, so it never sees a
 * half-written message. One slot always stays unused, so equal read and write positions mean an
 * empty ring.
 */
#include "SampleRing.h"

#include <algorithm>

// A ring needs at least two words, since one slot is always left unused.
SampleRing::SampleRing(std::uint32_t size) : m_size(std::max<std::uint32_t>(size, 2)), m_words(m_size, 0) {}

std::int32_t SampleRing::Peek() const
{
    std::lock_guard lock(m_mutex);
    if (m_read == m_commit)
        return -1;
    const std::uint32_t need = messageWords(m_words[m_read]);
    if (need <= dist(m_read, m_commit))
        return std::int32_t(m_read);
    // There are too few committed words for the claimed length; for example, size 10, read 8 and
    // need 4 give 12 > 10, so the result is -2.
    return (std::uint64_t(m_read) + need > m_size) ? -2 : -3;
}

int SampleRing::Skip()
{
    std::lock_guard lock(m_mutex);
    if (m_read == m_commit)
        return 0;
    const std::uint32_t need = messageWords(m_words[m_read]);
    // An incomplete message cannot be skipped, so the read position jumps to commit instead.
    if (need > dist(m_read, m_commit)) {
        m_read = m_commit;
        return 0;
    }
    m_read = (m_read + need) % m_size;
    return 1;
}

bool SampleRing::HasData() const
{
    std::lock_guard lock(m_mutex);
    return m_read != m_commit;
}

void SampleRing::Clear()
{
    std::lock_guard lock(m_mutex);
    m_write = m_commit = m_read = 0;
}

std::uint32_t SampleRing::copyBody(std::uint32_t pos, std::uint16_t* out, std::uint32_t maxWords) const
{
    // A length word of 5 gives 4 message words, so a body of 3. With size 10 and pos 8 the body
    // starts at 9, so 1 word comes from the end and 2 from the start.
    const std::uint32_t n = std::min<std::uint32_t>(messageWords(word(pos)) - 1, maxWords);
    std::uint32_t p = (pos + 1) % m_size;
    const std::uint32_t first = std::min(n, m_size - p);
    std::copy_n(m_words.data() + p, first, out);
    std::copy_n(m_words.data(), n - first, out + first);
    return n;
}

void SampleRing::discardPartial()
{
    std::lock_guard lock(m_mutex);
    m_write = m_commit;
}

void SampleRing::commitPartial()
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t written = dist(m_commit, m_write);
    if (written == 0)
        return;
    const std::uint32_t need = messageWords(m_words[m_commit]);
    if (need > written) {
        // The length word promises data that never came: the reader would
        // stall on it or run into the next message.
        ++m_badLength;
        m_write = m_commit;
        return;
    }
    // For example, with 4 words claimed and 6 written, the write position moves back to commit + 4
    // and the two extra words are dropped.
    if (need < written)
        m_write = (m_commit + need) % m_size;
    m_commit = m_write;
}

bool SampleRing::appendBigEndian(const std::uint8_t* data, std::uint32_t words)
{
    std::lock_guard lock(m_mutex);
    // The write position may not reach the read position.
    const std::uint32_t room = dist(m_write, m_read + m_size - 1);
    if (words > room) {
        m_write = m_commit;
        return false;
    }
    std::uint32_t p = m_write;
    for (std::uint32_t i = 0; i < words; ++i) {
        m_words[p] = std::uint16_t((data[2 * i] << 8) | data[2 * i + 1]);
        if (++p == m_size)
            p = 0;
    }
    m_write = p;
    return true;
}

std::uint32_t SampleRing::writePos() const
{
    std::lock_guard lock(m_mutex);
    return m_write;
}
std::uint32_t SampleRing::commitPos() const
{
    std::lock_guard lock(m_mutex);
    return m_commit;
}
std::uint32_t SampleRing::readPos() const
{
    std::lock_guard lock(m_mutex);
    return m_read;
}
std::uint64_t SampleRing::badLengthMessages() const
{
    std::lock_guard lock(m_mutex);
    return m_badLength;
}
