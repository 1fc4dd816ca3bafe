#pragma once

#include <cstddef>
#include <string>

namespace KorvaneTest {

// Up to size bytes from a socket or terminal, fewer when it ends or nothing comes within the time
// (seconds, for the whole read).
std::string ReadWithin(int handle, std::size_t size, double seconds = 10);

} // namespace KorvaneTest
