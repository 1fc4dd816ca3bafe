#pragma once

#include <sys/resource.h>

#include <climits>
#include <vector>

namespace KorvaneTest {

// The process's soft descriptor limit, set for the object's life.
class SoftDescriptorLimit
{
public:
    explicit SoftDescriptorLimit(rlim_t soft);
    ~SoftDescriptorLimit();
    SoftDescriptorLimit(const SoftDescriptorLimit&) = delete;
    SoftDescriptorLimit& operator=(const SoftDescriptorLimit&) = delete;

    static rlimit Current();

private:
    rlimit m_saved;
};

// Takes every free descriptor numbered below `below` (all up to the limit by default) with /dev/null,
// so that the next descriptors opened get higher numbers, or none; gives them back at the end.
class DescriptorFiller
{
public:
    explicit DescriptorFiller(int below = INT_MAX);
    ~DescriptorFiller();
    DescriptorFiller(const DescriptorFiller&) = delete;
    DescriptorFiller& operator=(const DescriptorFiller&) = delete;

    // The errno of the open that stopped the filling, 0 when `below` was reached.
    int GetStopError() const { return m_stopError; }

private:
    std::vector<int> m_taken;
    int m_stopError = 0;
};

} // namespace KorvaneTest
