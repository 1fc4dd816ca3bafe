#pragma once

// What other libraries use of the relay-service module (its address class, the factory export) is
// exported explicitly; the rest stays hidden.
#define KORMODROUTESEEK_API __attribute__((visibility("default")))
