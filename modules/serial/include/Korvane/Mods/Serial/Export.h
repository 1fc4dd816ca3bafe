#pragma once

// What other libraries use of the serial module (the address class, the factory) is exported
// explicitly; the rest stays hidden.
#define KORMODSERIAL_API __attribute__((visibility("default")))
