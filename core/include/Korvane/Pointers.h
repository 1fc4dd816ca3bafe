#pragma once

#include <Korvane/Export.h>

#include <cstdint>
#include <utility>

namespace Korvane {

namespace Helpers {

// Shared holders: the count lives in the exported base, while the deleting code lives in the library
// that wrapped the object, so the object dies by the code that made it.
class KORVANE_API SharedPtrHolderBase
{
public:
    SharedPtrHolderBase();
    virtual ~SharedPtrHolderBase();
    virtual void Destroy() = 0;

    void AddRef();
    void RemoveRef();

private:
    SharedPtrHolderBase(const SharedPtrHolderBase&) = delete;
    SharedPtrHolderBase& operator=(const SharedPtrHolderBase&) = delete;

    volatile int32_t m_refCount;
};

// Hidden on purpose: each library keeps its own instance, which symbol interposition would merge.
template <typename T>
class KORVANE_LOCAL SharedPtrHolder : public SharedPtrHolderBase
{
public:
    explicit SharedPtrHolder(T* object) : m_object(object) {}
    ~SharedPtrHolder() override { delete m_object; }
    void Destroy() override { delete this; }

private:
    T* m_object;
};

class KORVANE_LOCAL UniquePtrHolderBase
{
public:
    virtual ~UniquePtrHolderBase() {}
    virtual void Release() = 0;
    virtual void Destroy() = 0;
};

template <typename T>
class KORVANE_LOCAL UniquePtrHolder : public UniquePtrHolderBase
{
public:
    explicit UniquePtrHolder(T* object) : m_object(object) {}
    ~UniquePtrHolder() override { delete m_object; }
    void Release() override { m_object = nullptr; }
    void Destroy() override { delete this; }

private:
    T* m_object;
};

} // namespace Helpers

// Sole ownership that may cross libraries. Move-only: passing by value hands the object over.
template <typename T>
class UniquePtr
{
public:
    UniquePtr() : m_object(nullptr), m_holder(nullptr) {}

    explicit UniquePtr(T* object) : m_object(object), m_holder(nullptr)
    {
        if (object == nullptr)
            return;
        try {
            m_holder = new Helpers::UniquePtrHolder<T>(object);
        } catch (...) {
            delete object;
            throw;
        }
    }

    UniquePtr(UniquePtr&& other) noexcept : m_object(other.m_object), m_holder(other.m_holder)
    {
        other.m_object = nullptr;
        other.m_holder = nullptr;
    }

    template <typename U>
    UniquePtr(UniquePtr<U>&& other) noexcept : m_object(other.m_object), m_holder(other.m_holder)
    {
        other.m_object = nullptr;
        other.m_holder = nullptr;
    }

    UniquePtr& operator=(UniquePtr&& other) noexcept
    {
        UniquePtr(std::move(other)).Swap(*this);
        return *this;
    }

    UniquePtr(const UniquePtr&) = delete;
    UniquePtr& operator=(const UniquePtr&) = delete;

    ~UniquePtr()
    {
        if (m_holder != nullptr)
            m_holder->Destroy();
    }

    // Forgets the object without deleting it; the caller owns the returned pointer.
    T* Release()
    {
        T* object = m_object;
        if (m_holder != nullptr) {
            m_holder->Release();
            m_holder->Destroy();
        }
        m_object = nullptr;
        m_holder = nullptr;
        return object;
    }

    void Reset() { UniquePtr().Swap(*this); }

    void Swap(UniquePtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_holder, other.m_holder);
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    bool IsEmpty() const { return m_object == nullptr; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    template <typename U>
    friend class UniquePtr;

    T* m_object;
    Helpers::UniquePtrHolderBase* m_holder;
};

// Shared ownership that may cross libraries; copies on different threads are safe, the object is not guarded.
template <typename T>
class SharedPtr
{
public:
    SharedPtr() : m_object(nullptr), m_holder(nullptr) {}

    explicit SharedPtr(T* object) : m_object(object), m_holder(nullptr)
    {
        if (object == nullptr)
            return;
        try {
            m_holder = new Helpers::SharedPtrHolder<T>(object);
        } catch (...) {
            delete object;
            throw;
        }
    }

    // Takes the object over; if the new holder cannot be made, the unique pointer keeps it.
    template <typename U>
    SharedPtr(UniquePtr<U>&& unique) : m_object(nullptr), m_holder(nullptr)
    {
        if (unique.IsEmpty())
            return;
        m_holder = new Helpers::SharedPtrHolder<U>(unique.Get());
        m_object = unique.Release();
    }

    SharedPtr(const SharedPtr& other) : m_object(other.m_object), m_holder(other.m_holder)
    {
        if (m_holder != nullptr)
            m_holder->AddRef();
    }

    template <typename U>
    SharedPtr(const SharedPtr<U>& other) : m_object(other.m_object), m_holder(other.m_holder)
    {
        if (m_holder != nullptr)
            m_holder->AddRef();
    }

    SharedPtr(SharedPtr&& other) noexcept : m_object(other.m_object), m_holder(other.m_holder)
    {
        other.m_object = nullptr;
        other.m_holder = nullptr;
    }

    ~SharedPtr()
    {
        if (m_holder != nullptr)
            m_holder->RemoveRef();
    }

    SharedPtr& operator=(const SharedPtr& other)
    {
        SharedPtr(other).Swap(*this);
        return *this;
    }

    SharedPtr& operator=(SharedPtr&& other) noexcept
    {
        SharedPtr(std::move(other)).Swap(*this);
        return *this;
    }

    template <typename U>
    SharedPtr& operator=(UniquePtr<U>&& unique)
    {
        SharedPtr(std::move(unique)).Swap(*this);
        return *this;
    }

    void Reset() { SharedPtr().Swap(*this); }

    void Swap(SharedPtr& other) noexcept
    {
        std::swap(m_object, other.m_object);
        std::swap(m_holder, other.m_holder);
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    bool IsEmpty() const { return m_object == nullptr; }
    explicit operator bool() const { return m_object != nullptr; }

    // Shares ownership of a differently typed view of the same object (dynamic_cast); empty when it fails.
    template <typename U>
    SharedPtr<U> DynamicCast() const
    {
        SharedPtr<U> result;
        if (U* object = dynamic_cast<U*>(m_object)) {
            result.m_object = object;
            result.m_holder = m_holder;
            m_holder->AddRef();
        }
        return result;
    }

private:
    template <typename U>
    friend class SharedPtr;

    T* m_object;
    Helpers::SharedPtrHolderBase* m_holder;
};

} // namespace Korvane
