/*
 * Opens a pseudo-terminal pair, puts the line side in raw mode and holds both descriptors until
 * destruction.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace KorvaneTest {

PseudoTerminal::PseudoTerminal() : m_controller(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
{
    const char* name = nullptr;
    // The line can be opened only after grantpt and unlockpt, so the chain stops at the first
    // failure.
    if (m_controller < 0 || grantpt(m_controller) != 0 || unlockpt(m_controller) != 0 ||
        (name = ptsname(m_controller)) == nullptr) {
        if (m_controller >= 0)
            close(m_controller);
        throw std::runtime_error("no pseudo-terminal");
    }
    m_lineName = name;
    m_line = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (m_line < 0 || tcgetattr(m_line, &raw) != 0) {
        if (m_line >= 0)
            close(m_line);
        close(m_controller);
        throw std::runtime_error("cannot open " + m_lineName);
    }
    // Without raw mode the line would echo, hold input back until a line end and translate
    // carriage returns.
    cfmakeraw(&raw);
    tcsetattr(m_line, TCSANOW, &raw);
}

PseudoTerminal::~PseudoTerminal()
{
    close(m_line);
    close(m_controller);
}

} // namespace KorvaneTest
