/*
 * Reports an index outside a range and carries the index and both bounds as numbers, because
 * what() is the same fixed text for every case.
 */
#pragma once

#include <stdexcept>

namespace statemap {

// A state id outside the machine's table.
class IndexOutOfBoundsException : public std::runtime_error {
public:
    IndexOutOfBoundsException(int index, int minIndex, int maxIndex)
        : std::runtime_error("index out of bounds"), m_index(index), m_min(minIndex), m_max(maxIndex) {}

    int getIndex() const { return m_index; }
    int getMinIndex() const { return m_min; }
    int getMaxIndex() const { return m_max; }

private:
    int m_index;
    int m_min;
    int m_max;
};

}  // namespace statemap
