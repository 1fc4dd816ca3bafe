#pragma once

// The pipe module exports its factory only; everything else stays hidden.
#define KORMODPIPE_API __attribute__((visibility("default")))
