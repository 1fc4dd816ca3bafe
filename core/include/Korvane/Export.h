#pragma once

// Everything that crosses a library boundary is exported explicitly; the rest stays hidden.
#define KORVANE_API __attribute__((visibility("default")))
#define KORVANE_LOCAL __attribute__((visibility("hidden")))
