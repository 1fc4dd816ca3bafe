/*
 * Changes one environment variable for an object's lifetime and puts the earlier state back in the
 * destructor.
 */
#include "ScopedEnvironment.h"

#include <cstdlib>

namespace KorvaneTest {

ScopedEnvironment::ScopedEnvironment(const std::string& name, const char* value) : m_name(name), m_hadValue(false)
{
    if (const char* old = std::getenv(name.c_str())) {
        // Keeps a variable that was set but empty apart from one that was unset.
        m_hadValue = true;
        m_oldValue = old;
    }
    if (value != nullptr)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_hadValue)
        setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace KorvaneTest
