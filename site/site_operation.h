#pragma once
// The operation stack that carries work from the site model to the transfer engine.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

class memofik;

// Operation codes produced by the tree; the transfer engine defines the rest.
inline constexpr std::int32_t OP_CREATE_FOLDER = 1;
inline constexpr std::int32_t OP_REMOVE_FOLDER = 2;
inline constexpr std::int32_t OP_ERASE_FILE = 6;
inline constexpr std::int32_t OP_COPY_FILE = 22;
// Codes of the document's run commands and of the engine's own work.
inline constexpr std::int32_t OP_COPY_FILE_ALIAS = 5;
inline constexpr std::int32_t OP_RENAME = 40;
inline constexpr std::int32_t OP_END_OF_STACK = 46;
inline constexpr std::int32_t OP_LIST_FOLDER = 47;
inline constexpr std::int32_t OP_INFO = 49;
inline constexpr std::int32_t OP_LINK_INFO = 50;
inline constexpr std::int32_t OP_ANCESTOR_INFO = 65585;
inline constexpr std::int32_t OP_ANCESTOR_LINK_INFO = 65586;
// Side of a state-derived operation, carried in the argument word.
inline constexpr std::int32_t SIDE_FAR = 0;
inline constexpr std::int32_t SIDE_HERE = 1;

struct SiteOperation {
    memofik* node = nullptr;  // null = cancelled entry, skipped by the engine
    std::int32_t argument = 0;
    std::int32_t code = 0;
};

// The operations of one command, executed from the top down (last pushed runs first). The stack
// grows with its operations, so one command of any size runs as a whole; its memory is given back
// by Clear(). A push fails only when no memory can be had for it, or past `limit` (which stands
// for that in tests), and then latches Overflowed(): a command whose list could not be made
// whole must report it and run nothing rather than run a truncated list.
class OperationStack {
public:
    // Entries are addressed by an int index; the index type is the only bound.
    static constexpr std::size_t kNoLimit = 0x7FFFFFFE;

    explicit OperationStack(std::size_t limit = kNoLimit);

    // Index of the pushed entry, or -1 when it could not be stored.
    int Push(memofik* node, std::int32_t argument, std::int32_t code);
    // Removes and returns the top entry; the stack must not be empty.
    SiteOperation Pop();
    // top := -1, overflow flag cleared, memory given back; the limit stays.
    void Clear();

    int Top() const { return static_cast<int>(m_items.size()) - 1; }
    bool Empty() const { return m_items.empty(); }
    std::size_t Size() const { return m_items.size(); }
    bool Overflowed() const { return m_overflowed; }
    SiteOperation& At(int index) { return m_items[static_cast<std::size_t>(index)]; }
    const SiteOperation& At(int index) const { return m_items[static_cast<std::size_t>(index)]; }

private:
    std::vector<SiteOperation> m_items;
    std::size_t m_limit = kNoLimit;
    bool m_overflowed = false;
};

}  // namespace orv
