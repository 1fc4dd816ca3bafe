/*
 * Implements Collection as a vector of pointers to separately allocated elements that it owns.
 * Copying a collection copies its elements, and growing the vector moves only pointers, so
 * references to elements stay valid until the element is removed. A new element stays in a
 * unique_ptr until its pointer is in the vector, so a throwing push_back does not leak it. Nothing
 * here locks.
 */
#pragma once

// Member definitions of Collection, included only by the core files that instantiate it for one element type.

#include <Korvane/Collection.h>
#include <Korvane/Exceptions.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace Korvane {

template <typename T>
class Collection<T>::Implementation
{
public:
    std::vector<T*> items;

    // Since the pointers are owned, an Implementation must not be copied: both copies would delete
    // the same elements.
    ~Implementation()
    {
        for (T* item : items)
            delete item;
    }
};

namespace CollectionDetail {

// The 32-bit limit of the original vector of pointers, kept so behaviour does not depend on the word size.
const uint32_t kMaxElements = 1073741823u;

// The limit itself passes: 1073741823 is accepted and 1073741824 throws.
inline void CheckReserve(uint32_t count)
{
    if (count > kMaxElements)
        throw std::length_error("Collection cannot hold that many elements");
}

[[noreturn]] inline void ThrowOutOfBounds()
{
    throw LogicalException(L"Could not extract item from the collection (index is not in the array bound).");
}

} // namespace CollectionDetail

template <typename T>
Collection<T>::Collection() : m_implementation(new Implementation())
{
}

template <typename T>
Collection<T>::Collection(uint32_t reserved) : m_implementation(nullptr)
{
    CollectionDetail::CheckReserve(reserved);
    // A constructor that throws does not run ~Collection, so the unique_ptr frees the storage if
    // reserve fails.
    std::unique_ptr<Implementation> implementation(new Implementation());
    implementation->items.reserve(reserved);
    m_implementation = implementation.release();
}

template <typename T>
Collection<T>::Collection(const Collection& other) : m_implementation(nullptr)
{
    // If copying an element throws, this pointer's destructor deletes the elements copied so far.
    std::unique_ptr<Implementation> implementation(new Implementation());
    implementation->items.reserve(other.m_implementation->items.size());
    for (const T* item : other.m_implementation->items) {
        std::unique_ptr<T> copy(new T(*item));
        implementation->items.push_back(copy.get());
        copy.release();
    }
    m_implementation = implementation.release();
}

template <typename T>
Collection<T>::~Collection()
{
    delete m_implementation;
}

template <typename T>
Collection<T>& Collection<T>::operator=(const Collection& other)
{
    if (this != &other) {
        // The copy is complete before the swap, so a throwing copy leaves this collection
        // unchanged. The former elements are deleted with `copy`.
        Collection copy(other);
        Swap(copy);
    }
    return *this;
}

template <typename T>
void Collection<T>::Append(const T& item)
{
    std::unique_ptr<T> copy(new T(item));
    m_implementation->items.push_back(copy.get());
    copy.release();
}

template <typename T>
void Collection<T>::Remove(uint32_t index)
{
    std::vector<T*>& items = m_implementation->items;
    if (index >= items.size())
        CollectionDetail::ThrowOutOfBounds();
    delete items[index];
    // Later elements move down by one: after removing index 1 of three, the former index 2 is
    // found at 1.
    items.erase(items.begin() + index);
}

template <typename T>
void Collection<T>::SetSize(uint32_t size)
{
    std::vector<T*>& items = m_implementation->items;
    // At most one of the two loops runs. Going from 5 to 3 deletes the last two elements; going
    // from 3 to 5 appends two default-constructed ones.
    while (items.size() > size) {
        delete items.back();
        items.pop_back();
    }
    while (items.size() < size) {
        std::unique_ptr<T> item(new T());
        items.push_back(item.get());
        item.release();
    }
}

template <typename T>
void Collection<T>::Reserve(uint32_t count)
{
    CollectionDetail::CheckReserve(count);
    m_implementation->items.reserve(count);
}

template <typename T>
uint32_t Collection<T>::GetSize() const
{
    return static_cast<uint32_t>(m_implementation->items.size());
}

template <typename T>
T& Collection<T>::operator[](uint32_t index)
{
    if (index >= m_implementation->items.size())
        CollectionDetail::ThrowOutOfBounds();
    return *m_implementation->items[index];
}

template <typename T>
const T& Collection<T>::operator[](uint32_t index) const
{
    if (index >= m_implementation->items.size())
        CollectionDetail::ThrowOutOfBounds();
    return *m_implementation->items[index];
}

template <typename T>
void Collection<T>::Swap(Collection& other)
{
    // Only the pointers change hands, so no element is copied and references to elements stay
    // valid, now belonging to the other collection.
    std::swap(m_implementation, other.m_implementation);
}

} // namespace Korvane
