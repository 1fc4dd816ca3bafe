#pragma once

#include <string>

namespace KorvaneTest {

// A pseudo-terminal in raw mode: the program under test opens the line by its name, the test reads and
// writes the controlling side. The line stays open too until destruction: with no line side open,
// reading the controlling side fails at once. Throws std::runtime_error when none can be made.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // "/dev/pts/<n>".
    const std::string& LineName() const { return m_lineName; }
    int Controller() const { return m_controller; }

private:
    int m_controller;
    int m_line = -1;
    std::string m_lineName;
};

} // namespace KorvaneTest
