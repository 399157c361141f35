/*
 * Keeps the operations of a command in a vector used as a stack, where a push that cannot be
 * stored leaves the entries alone and only sets the overflow flag.
 */
#include "site_operation.h"

#include <algorithm>
#include <new>

namespace orv {

OperationStack::OperationStack(std::size_t limit) : m_limit(std::min(limit, kNoLimit)) {}

int OperationStack::Push(memofik* node, std::int32_t argument, std::int32_t code) {
    if (m_items.size() >= m_limit) {
        m_overflowed = true;
        return -1;
    }
    try {
        m_items.push_back(SiteOperation{node, argument, code});
    } catch (const std::bad_alloc&) {
        m_overflowed = true;
        return -1;
    }
    return Top();
}

SiteOperation OperationStack::Pop() {
    const SiteOperation top = m_items.back();
    m_items.pop_back();
    return top;
}

void OperationStack::Clear() {
    // clear() alone could keep the capacity; swapping with an empty vector releases it.
    std::vector<SiteOperation>().swap(m_items);
    m_overflowed = false;
}

}  // namespace orv
