/*
 * Makes descriptors scarce or high-numbered for a test: one class lowers or raises the soft limit,
 * the other occupies free numbers, and both undo it when destroyed.
 */
#include "Descriptors.h"

#include <cerrno>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace KorvaneTest {

SoftDescriptorLimit::SoftDescriptorLimit(rlim_t soft) : m_saved(Current())
{
    // Only the soft value changes; the hard one stays, so the saved limit can be restored without
    // privileges.
    rlimit changed = m_saved;
    changed.rlim_cur = soft;
    if (::setrlimit(RLIMIT_NOFILE, &changed) != 0)
        throw std::runtime_error("setrlimit");
}

SoftDescriptorLimit::~SoftDescriptorLimit()
{
    ::setrlimit(RLIMIT_NOFILE, &m_saved);
}

rlimit SoftDescriptorLimit::Current()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit;
}

DescriptorFiller::DescriptorFiller(int below)
{
    for (;;) {
        const int taken = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (taken < 0) {
            m_stopError = errno;
            return;
        }
        m_taken.push_back(taken);
        // The kernel hands out the lowest free number, so reaching below - 1 or more proves that
        // none under `below` is left: 1099 ends a filling below 1100.
        if (taken >= below - 1)
            return;
    }
}

DescriptorFiller::~DescriptorFiller()
{
    for (int taken : m_taken)
        ::close(taken);
}

} // namespace KorvaneTest
