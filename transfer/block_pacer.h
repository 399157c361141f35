#pragma once
// The size of the next block a file copy reads and moves. Large at wire speed, so that the work
// done once per block (a system call each way, the progress report, the stop check) costs
// nothing beside the bytes; small on a slow link, so that one block never takes long and the
// progress and a stop request are still seen several times a second.

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace orv {

class BlockPacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kFirstBytes = std::size_t{16} * 1024;
    static constexpr std::size_t kLargestBytes = std::size_t{1024} * 1024;
    static constexpr Clock::duration kQuick = std::chrono::milliseconds(20);  // quicker: doubles
    static constexpr Clock::duration kSlow = std::chrono::milliseconds(80);   // slower: shrinks
    static constexpr Clock::duration kAim = std::chrono::milliseconds(40);    // ... to take this long

    // Every block is a whole number of `unit` bytes (the chunk the progress counts), one at least.
    explicit BlockPacer(std::size_t unit)
        : m_unit(std::max<std::size_t>(unit, 1)),
          m_largest(std::max(m_unit, kLargestBytes / m_unit * m_unit)),
          m_block(std::clamp(kFirstBytes / m_unit * m_unit, m_unit, m_largest)) {}

    std::size_t Next() const { return m_block; }
    // The last block of Next() bytes took `took`, from its read to its write. A quick block
    // doubles the size, but never beyond what the file's average speed so far moves in kAim: a
    // send queue with room for a few quick blocks must not make the next one long. A slow block
    // sets the size to what would have taken kAim at its own speed.
    void Took(Clock::duration took) {
        m_moved += static_cast<double>(m_block);
        m_spent += static_cast<double>(std::max<Clock::rep>(took.count(), 1));
        if (took < kQuick) {
            const double average = m_moved / m_spent * static_cast<double>(kAimTicks);
            m_block = std::min({m_largest, m_block * 2, std::max(m_block, Whole(average))});
        } else if (took > kSlow) {
            m_block = Whole(static_cast<double>(m_block) * static_cast<double>(kAimTicks) /
                            static_cast<double>(took.count()));
        }
    }

private:
    static constexpr Clock::rep kAimTicks = std::chrono::duration_cast<Clock::duration>(kAim).count();

    // `bytes` rounded down to whole units, one at least, the largest at most.
    std::size_t Whole(double bytes) const {
        const double units =
            std::clamp(bytes / static_cast<double>(m_unit), 1.0, static_cast<double>(m_largest / m_unit));
        return static_cast<std::size_t>(units) * m_unit;
    }

    std::size_t m_unit;
    std::size_t m_largest;
    std::size_t m_block;
    double m_moved = 0;  // bytes of the blocks so far
    double m_spent = 0;  // their time, in clock ticks
};

}  // namespace orv
