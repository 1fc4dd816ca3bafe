#pragma once

// What other programs use of the UPnP module (the router client, the service and address classes, the
// factory exports) is exported explicitly; the rest stays hidden.
#define KORMODUPNP_API __attribute__((visibility("default")))
