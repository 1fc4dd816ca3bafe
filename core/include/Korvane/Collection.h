#pragma once

#include <Korvane/Export.h>

#include <cstdint>

namespace Korvane {

// An owning list of heap elements whose storage only the core library touches. Exported for a fixed set
// of element types; copies are deep, Swap is constant time.
template <typename T>
class KORVANE_API Collection
{
public:
    typedef T ValueType;

    Collection();
    // Reserves room for that many elements; the size stays 0.
    explicit Collection(uint32_t reserved);
    Collection(const Collection& other);
    ~Collection();

    // The target is unchanged if copying fails.
    Collection& operator=(const Collection& other);

    void Append(const T& item);
    void Remove(uint32_t index);
    void SetSize(uint32_t size);
    void Reserve(uint32_t count);
    uint32_t GetSize() const;

    // Throws LogicalException for an index at or above the size.
    T& operator[](uint32_t index);
    const T& operator[](uint32_t index) const;

    void Swap(Collection& other);

private:
    class Implementation;
    Implementation* m_implementation;
};

template <typename T>
class BasicString;
extern template class KORVANE_API Collection<BasicString<wchar_t>>;

} // namespace Korvane
