#pragma once

// What other libraries use of the network module (address classes, factory exports) is exported
// explicitly; the rest stays hidden.
#define KORMODINET_API __attribute__((visibility("default")))
