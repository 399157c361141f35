#include "site_operation.h"

namespace orv {

OperationStack::OperationStack(int capacity) : m_items(static_cast<std::size_t>(capacity)) {}

int OperationStack::Push(memofik* node, std::int32_t argument, std::int32_t code) {
    if (m_top + 1 >= Capacity()) {
        m_overflowed = true;
        return -1;
    }
    m_items[static_cast<std::size_t>(++m_top)] = SiteOperation{node, argument, code};
    return m_top;
}

SiteOperation OperationStack::Pop() { return m_items[static_cast<std::size_t>(m_top--)]; }

void OperationStack::Clear() {
    m_top = -1;
    m_overflowed = false;
}

}  // namespace orv
