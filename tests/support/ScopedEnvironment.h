#pragma once

#include <string>

namespace KorvaneTest {

// Sets (or, with a null value, unsets) one environment variable and restores the old state.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const std::string& name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    bool m_hadValue;
    std::string m_oldValue;
};

} // namespace KorvaneTest
