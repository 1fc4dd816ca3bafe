/*
 * Counts references atomically, starting at 1 for the creator. The decrement returns the new
 * value, so just one caller sees zero and calls Destroy.
 */
#include <Korvane/Pointers.h>

#include <Korvane/Sync.h>

namespace Korvane {
namespace Helpers {

SharedPtrHolderBase::SharedPtrHolderBase() : m_refCount(1)
{
}

SharedPtrHolderBase::~SharedPtrHolderBase()
{
}

void SharedPtrHolderBase::AddRef()
{
    Interlocked::Increment(&m_refCount);
}

void SharedPtrHolderBase::RemoveRef()
{
    if (Interlocked::Decrement(&m_refCount) == 0)
        Destroy();
}

} // namespace Helpers
} // namespace Korvane
